#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Main/Model/CategoryPageModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Screens/PagedList.h"

#include <array>
#include <memory>
#include <string>

namespace kit {
class ImageView;
class PatternView;
} // namespace kit

namespace mirel {

// The grid of the categories screen: one section per category, headed by an icon, the
// category's name and a thin line, with the category's labels as cover tiles four to a row. A
// tap on a tile opens that label's page. Below the last section hangs a cord of three pieces
// that stretches while the grid is pulled up past its end.
//
// The pull-to-refresh header belongs to the grid itself, just above its content, from creation
// on: a grid with no sections (an empty or failed first load) can still be pulled to retry.
class CategoryCoverCollectionView : public kit::CollectionView,
                                    public kit::CollectionViewDataSource,
                                    public kit::CollectionViewDelegateFlowLayout,
                                    public RefreshingList<CategoryCoverCollectionView> {
public:
    static constexpr std::int64_t iconTag = 120, lineTag = 121, nameTag = 122;

    CategoryCoverCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "CategoryCoverCollectionView"; }

    void backTopAction();
    void clearDataSource();

    ModelList<CategoryPageModel>& dataList() { return m_dataList; }
    const std::array<std::string, 4>& imgArrs() const { return m_imgArrs; }
    const std::shared_ptr<kit::ImageView>& startImgView() const { return m_startImgView; }
    const std::shared_ptr<kit::ImageView>& endImgView() const { return m_endImgView; }
    const std::shared_ptr<kit::PatternView>& lineImgView() const { return m_lineImgView; }

    std::size_t numberOfSectionsInCollectionView(kit::CollectionView&) override;
    using kit::CollectionView::numberOfItemsInSection; // the count the grid shows, next to the data source answer
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t section) override;
    using kit::CollectionView::cellForItemAtIndexPath; // the cell shown at a path, next to the data source answer
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElementOfKind(kit::CollectionView&, const std::string& kind,
        const kit::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

private:
    void initViews();
    void fillHeader(kit::View& header, std::size_t section);
    void buildCord(kit::View& footer);
    void stretchCord();

    ModelList<CategoryPageModel> m_dataList;
    std::array<std::string, 4> m_imgArrs;
    std::shared_ptr<kit::ImageView> m_startImgView;
    std::shared_ptr<kit::ImageView> m_endImgView;
    std::shared_ptr<kit::PatternView> m_lineImgView;
};

} // namespace mirel
