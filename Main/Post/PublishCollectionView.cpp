/*
 * Serves as its own data source and delegate, building tiles from dataList and forwarding tile and
 * badge taps to the screen through a weak delegate. Whoever changes dataList must call
 * reloadData() afterwards, as the cells keep the model and index path they were given.
 */
#include "Main/Post/PublishCollectionView.h"

#include "Kit/Core/Weak.h"
#include "Main/Support/Common.h"

namespace mirel {

// Equals the screen's gridTileSide(), which sizes the decoded pictures and the grid's height, so
// the two must change together: a width of 375 gives (345 - 33) / 4 = 78.
double PublishCollectionView::itemSide() { return ((screenWidth() - 30) - 33) / 4; }

PublishCollectionView::PublishCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    // The static cast in cellForItemAtIndexPath relies on this class being registered under this
    // identifier.
    registerClass<PublishCollectionViewCell>(PublishCollectionViewCell::reuseIdentifier);
    setBackgroundColor(kit::Color::clear());
}

std::shared_ptr<kit::CollectionViewCell> PublishCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& indexPath)
{
    auto cell = std::static_pointer_cast<PublishCollectionViewCell>(cv.dequeueReusableCell(PublishCollectionViewCell::reuseIdentifier, indexPath));
    cell->delegate = std::weak_ptr<PublishCollectionViewCellDelegate>(kit::weakFrom(this));
    cell->cellIndexPath = indexPath;
    // A row past the end of dataList gets a null model, which also replaces whatever a reused cell
    // held before.
    cell->pictureContentModel = indexPath.row < dataList.size() ? dataList[indexPath.row] : nullptr;
    cell->setNeedsLayout();
    return cell;
}

std::optional<kit::Size> PublishCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    return kit::Size {itemSide(), itemSide()};
}

void PublishCollectionView::didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath)
{
    if (auto screen = publishDelegate.lock())
        screen->publishCollectionViewCurrentSelectedItemAtIndexPath(indexPath);
}

void PublishCollectionView::collectionViewCellDidSelectItemAtIndexPath(const kit::IndexPath& indexPath)
{
    if (auto screen = publishDelegate.lock())
        screen->publishCollectionViewSelectedDeleteItemAtIndexPath(indexPath);
}

} // namespace mirel
