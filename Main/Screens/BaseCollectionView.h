#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Main/Screens/PagedList.h"

namespace mirel {

// A paged grid of one section: the items of `dataList`, the pull-to-refresh header inside the
// section header and the footer inside the section footer (both made when the grid first asks
// for them), and a load-more trigger when a drag ends past the end of the content. A subclass
// registers the cell class under "homeCollectionViewCell" and plain reusable views under
// "collectionHeadViewHeader" and "collectionHeadViewFooter".
class BaseCollectionView : public kit::CollectionView,
                           public kit::CollectionViewDataSource,
                           public kit::CollectionViewDelegateFlowLayout,
                           public PagedList<BaseCollectionView>,
                           public RefreshingList<BaseCollectionView> {
public:
    using Block = std::function<void(BaseCollectionView&)>;

    BaseCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    ~BaseCollectionView() override;
    const char* className() const override { return "BaseCollectionView"; }

    void awakeFromNib() override;
    // Runs from the constructor; a subclass sets itself up in its own constructor, after this.
    void initViews();

    void backTopAction();
    // The end of a load after which nothing more comes (an empty page, a refusal, no network):
    // the header's reload ends, the footer says "没有更多内容了", and both gestures are armed again.
    void endWithNoMoreContent();

    using kit::CollectionView::numberOfItemsInSection; // the count the list shows, next to the data source answer
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t section) override;
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElementOfKind(kit::CollectionView&, const std::string& kind,
        const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

    void setPullingBlock(Block block) { m_pullingBlock = std::move(block); }
    const std::shared_ptr<kit::CollectionReusableView>& headView() const { return m_headView; }
    const std::shared_ptr<kit::CollectionReusableView>& footView() const { return m_footView; }

private:
    std::shared_ptr<kit::CollectionReusableView> m_headView;
    std::shared_ptr<kit::CollectionReusableView> m_footView;
    Block m_pullingBlock;
};

} // namespace mirel
