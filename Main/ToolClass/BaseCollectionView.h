#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/CollectionView.h"
#include "Kit/UI/RefreshHeaderView.h"
#include "Main/ToolClass/DataList.h"

#include <functional>
#include <memory>

namespace mirel {

// A paged grid of one section: the items of `dataList`, the pull-to-refresh header inside the
// section header and the footer inside the section footer (both made when the grid first asks
// for them), and a load-more trigger when a drag ends past the end of the content. A subclass
// registers the cell class under "homeCollectionViewCell" and plain reusable views under
// "collectionHeadViewHeader" and "collectionHeadViewFooter".
class BaseCollectionView : public kit::CollectionView,
                           public kit::CollectionViewDataSource,
                           public kit::CollectionViewDelegateFlowLayout,
                           public kit::RefreshHeaderViewDelegate {
public:
    using Block = std::function<void(BaseCollectionView&)>;

    BaseCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    ~BaseCollectionView() override;
    const char* className() const override { return "BaseCollectionView"; }

    void awakeFromNib() override;
    // Runs from the constructor; a subclass sets itself up in its own constructor, after this.
    void initViews();

    void loadMoreAction();
    void startLoading();
    void stopLoading();
    void showNoMoreContent();

    void lanuchRefreshing();
    void resetState();
    void reloadTableViewDataSource();
    void doneLoadingTableViewData();
    void refreshHeaderDidTriggerRefresh(kit::RefreshHeaderView&) override;
    bool refreshHeaderDataSourceIsLoading(kit::RefreshHeaderView&) override;
    double refreshHeaderDataSourceLastUpdated(kit::RefreshHeaderView&) override;

    void backTopAction();
    void clearDataSource();

    using kit::CollectionView::numberOfItemsInSection; // the count the list shows, next to the data source answer
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t section) override;
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElementOfKind(kit::CollectionView&, const std::string& kind,
        const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

    const DataListPtr& dataList() const { return m_dataList; }
    void setDataList(DataListPtr list) { m_dataList = list ? std::move(list) : std::make_shared<DataList>(); }
    bool isMore() const { return m_isMore; }
    void setIsMore(bool more) { m_isMore = more; }
    bool isPullUpComplete() const { return m_isPullUpComplete; }
    void setIsPullUpComplete(bool complete) { m_isPullUpComplete = complete; }
    bool isPullDownComplete() const { return m_isPullDownComplete; }
    void setIsPullDownComplete(bool complete) { m_isPullDownComplete = complete; }
    bool reloading() const { return m_reloading; }
    void setPullDownBlock(Block block) { m_pullDownBlock = std::move(block); }
    void setPullUpBlock(Block block) { m_pullUpBlock = std::move(block); }
    void setPullingBlock(Block block) { m_pullingBlock = std::move(block); }
    const std::shared_ptr<kit::RefreshHeaderView>& refreshHeaderView() const { return m_refreshHeaderView; }
    const std::shared_ptr<kit::Button>& moreButton() const { return m_moreButton; }
    const std::shared_ptr<kit::CollectionReusableView>& headView() const { return m_headView; }
    const std::shared_ptr<kit::CollectionReusableView>& footView() const { return m_footView; }

private:
    void runBlock(const Block& block);

    std::shared_ptr<kit::RefreshHeaderView> m_refreshHeaderView;
    bool m_reloading = false;
    std::shared_ptr<kit::Button> m_moreButton;
    std::shared_ptr<kit::CollectionReusableView> m_headView;
    std::shared_ptr<kit::CollectionReusableView> m_footView;
    bool m_isMore = false;
    bool m_isPullUpComplete = false;
    bool m_isPullDownComplete = false;
    DataListPtr m_dataList = std::make_shared<DataList>();
    Block m_pullDownBlock;
    Block m_pullUpBlock;
    Block m_pullingBlock;
};

} // namespace mirel
