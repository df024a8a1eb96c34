#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Main/Screens/PagedList.h"

#include <memory>

namespace mirel {

class CategoryDetailCollectionView;

// Told of every scroll of a label page's grid (the page moves its top bar with it).
class CategoryDetailCollectionViewDelegate {
public:
    virtual ~CategoryDetailCollectionViewDelegate() = default;
    virtual void categoryScrollViewDidScroll(CategoryDetailCollectionView& scrollView) = 0;
};

// The template grid of a label's page: templates three to a row with their use counts, a free
// header as tall as the owner's top bar plus 17 points, and the load-more footer. A drag that
// ends past the end of the content, or a tap on the footer, asks the owner for more; a template
// tap reports the click to the server and opens the caption maker.
class CategoryDetailCollectionView : public kit::CollectionView,
                                     public kit::CollectionViewDataSource,
                                     public kit::CollectionViewDelegateFlowLayout,
                                     public PagedList<CategoryDetailCollectionView> {
public:
    CategoryDetailCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "CategoryDetailCollectionView"; }

    void backTopAction();

    double topHeight() const { return m_topHeight; }
    void setTopHeight(double height) { m_topHeight = height; }
    void setScrollViewDelegate(std::weak_ptr<CategoryDetailCollectionViewDelegate> delegate) { m_scrollViewDelegate = std::move(delegate); }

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
    double m_topHeight = 0;
    std::weak_ptr<CategoryDetailCollectionViewDelegate> m_scrollViewDelegate;
};

} // namespace mirel
