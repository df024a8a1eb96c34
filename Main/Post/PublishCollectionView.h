#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Kit/UI/Lists/CollectionViewDelegate.h"
#include "Main/Model/PictureContentModel.h"
#include "Main/Post/PublishCollectionViewCell.h"

#include <memory>
#include <vector>

namespace mirel {

// What the new-post screen hears from its picture grid: a tile tapped, a delete badge tapped.
class PublishCollectionViewSelectDelegate {
public:
    virtual ~PublishCollectionViewSelectDelegate() = default;
    virtual void publishCollectionViewCurrentSelectedItemAtIndexPath(const kit::IndexPath& indexPath) = 0;
    virtual void publishCollectionViewSelectedDeleteItemAtIndexPath(const kit::IndexPath& indexPath) = 0;
};

// The new-post screen's picture grid: square tiles four to a row, one per `dataList` entry (the
// chosen pictures, then the add tile while there is room).
class PublishCollectionView : public kit::CollectionView,
                              public kit::CollectionViewDataSource,
                              public kit::CollectionViewDelegateFlowLayout,
                              public PublishCollectionViewCellDelegate {
public:
    PublishCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "PublishCollectionView"; }

    // The side of a tile on this screen: ((W − 30) − 33) / 4.
    static double itemSide();

    std::vector<std::shared_ptr<PictureContentModel>> dataList;
    std::weak_ptr<PublishCollectionViewSelectDelegate> publishDelegate;

    using kit::CollectionView::numberOfItemsInSection;
    using kit::CollectionView::cellForItemAtIndexPath;
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t) override { return dataList.size(); }
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override { return 15; }
    void didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    void collectionViewCellDidSelectItemAtIndexPath(const kit::IndexPath& indexPath) override;
};

} // namespace mirel
