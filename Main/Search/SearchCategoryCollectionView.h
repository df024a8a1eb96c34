/*
 * Declares a grid view that is its own data source and delegate, so the answers to the layout's
 * questions come from its own list and from the screen width. The owner fills the list through
 * dataList(), reloads, and can then read the full height from the layout.
 */
#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Main/Model/CategoryPageModel.h"
#include "Main/Model/ModelList.h"

#include <array>
#include <memory>

namespace mirel {

// The category grid of the search screen: one section per category, headed by its name with one
// of four icons in turn, and its labels as text tiles, four to a row.
class SearchCategoryCollectionView : public kit::CollectionView,
                                     public kit::CollectionViewDataSource,
                                     public kit::CollectionViewDelegateFlowLayout {
public:
    // The three tags have to differ from each other, since a reused header is cleared by looking
    // each one up.
    static constexpr std::int64_t headerIconTag = 120, headerLineTag = 121, headerTitleTag = 122;
    static const std::array<const char*, 4> imgArrs;

    SearchCategoryCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "SearchCategoryCollectionView"; }

    // Changing the list through this reference does not redraw anything by itself; reloadData has
    // to follow.
    ModelList<CategoryPageModel>& dataList() { return m_dataList; }

    using kit::CollectionView::numberOfItemsInSection;
    using kit::CollectionView::numberOfSections;
    using kit::CollectionView::cellForItemAtIndexPath;
    std::size_t numberOfSectionsInCollectionView(kit::CollectionView&) override { return m_dataList.size(); }
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t section) override;
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElementOfKind(kit::CollectionView&, const std::string& kind,
        const kit::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    // No gap between rows, so the tiles' bottom lines lie exactly one tile height apart.
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override
    {
        return 0;
    }
    // Has to stay 0: sizeForItemAtIndexPath makes a tile a quarter of the screen wide, and a gap
    // would leave no room for the fourth in the row.
    std::optional<double> minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override
    {
        return 0;
    }
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;

private:
    // Neither the categories nor their labels may be null: didSelectItemAtIndexPath dereferences
    // both after an index check alone.
    ModelList<CategoryPageModel> m_dataList;
};

} // namespace mirel
