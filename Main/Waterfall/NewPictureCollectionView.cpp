/*
 * Fills a grid with picture cells and reports their taps and long presses outward. Dequeuing gives
 * a cell its model and delegate and marks it for layout; the load itself starts in the cell's
 * layoutSubviews, where the bounds are set. A gesture travels from image view to cell, to grid, to
 * owner, and since both delegate hops lock a weak pointer, it is dropped when the receiver is
 * gone. New pages are written into the list behind dataList(), and a reload follows each change.
 */
#include "Main/Waterfall/NewPictureCollectionView.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/LongPressGestureRecognizer.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"

#include <cmath>

namespace mirel {

namespace {
const char* const kNewPictureCell = "homeCollectionViewCell"; // the name the base grid dequeues under
const char* const kNewPictureHeader = "collectionHeadViewHeader";
const char* const kNewPictureFooter = "collectionHeadViewFooter";
} // namespace

double waterfallItemHeight(const DataList& list, std::size_t row, double itemWidth)
{
    auto model = dataListItem<NewPictureModel>(list, row);
    if (!model || model->picSize.width <= 0 || itemWidth <= 0)
        return 100;
    // A 400 by 600 picture in a column 100 wide gives 600 / (400 / 100) = 150.
    const double h = model->picSize.height / (model->picSize.width / itemWidth);
    // A height of zero or less becomes 100 here, and so does NaN, because the comparison is then
    // false.
    return h > 0 ? h : 100;
}

void NewPictureCollectionView::showFirstPage(const ModelList<NewPictureModel>& page)
{
    // The size tested is that of the items about to be replaced, so this has to come before the
    // assign.
    if (dataList()->size() >= 50) {
        setIsMore(true);
        stopLoading();
    }
    // The contents change inside the same list object, so a holder of that list sees the new page
    // too.
    dataList()->assign(page.begin(), page.end());
    reloadData();
    doneLoadingTableViewData();
}

void NewPictureCollectionView::appendPage(const ModelList<NewPictureModel>& page)
{
    setIsMore(true);
    dataList()->insert(dataList()->end(), page.begin(), page.end());
    reloadData();
    stopLoading();
}

NewPictureCollectionViewCell::NewPictureCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    // The grid builds its cells with an empty rect, so this frame is provisional until
    // layoutSubviews sets it to the bounds.
    m_picImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, frame.width(), frame.height()});
    m_picImgView->setCornerRadius(3);
    // Aspect fill lets a picture spill past the view's edges; clipping cuts it to the rounded
    // frame.
    m_picImgView->setClipsToBounds(true);
    m_picImgView->setImage(kit::Image::named("example.png"));
    m_picImgView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_picImgView->setUserInteractionEnabled(true);
    contentView()->addSubview(m_picImgView);
    // Both handlers capture a raw this, which holds as long as the image view and its recognizers
    // do not outlive the cell.
    m_picImgView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { tapClick(); }));
    auto press = std::make_shared<kit::LongPressGestureRecognizer>([this](kit::GestureRecognizer& g) { longGestureAction(g); });
    press->setMinimumPressDuration(0.5);
    m_picImgView->addGestureRecognizer(press);
}

void NewPictureCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    contentView()->setFrame(bounds());
    m_picImgView->setFrame(bounds());
    if (!m_picModel)
        return;
    // A pass that shows the same address again does not start the load over.
    const std::string address = pictureAddress(m_picModel->url, PictureHosts::PictureHostOnly);
    if (address == m_loadedAddress)
        return;
    // Recorded before the load starts, because the completion compares its own address with this
    // one.
    m_loadedAddress = address;
    // Forgets the former picture, so that picture() falls back to what the image view shows
    // instead of answering with another model's image.
    m_picture.reset();
    std::weak_ptr<NewPictureCollectionViewCell> weak = kit::weakFrom(this);
    m_picImgView->setDecodesForItsSize(true);
    m_picImgView->setImageWithUrl(address, kit::Image::named("loading.png"), [weak, address](const kit::ImageDownloadResult& result) {
        if (result.cancelled)
            return;
        auto self = weak.lock();
        // A cell reused while its load is out has moved on: if A was asked for and the cell now
        // shows B, A's answer finds B here and is ignored.
        if (!self || self->m_loadedAddress != address)
            return;
        if (!result.succeeded()) {
            self->m_picImgView->setImage(kit::Image::named("loading2.png"));
            self->m_loadedAddress.clear(); // the next pass tries again
            return;
        }
        // The view shows what its load gave (and plays a GIF over its budget from the file). The
        // file's bytes (`result.bytes`) are not kept: an act reads them again by the address.
        if (result.image)
            self->m_picture = result.image;
    });
}

kit::ImagePtr NewPictureCollectionViewCell::picture() const { return m_picture ? m_picture : m_picImgView->image(); }

// A tap before the picture has arrived hands over whatever the image view holds, such as the
// loading placeholder, together with the model.
void NewPictureCollectionViewCell::tapClick()
{
    if (auto delegate = m_cellDelegate.lock())
        delegate->whenPictureSelectedCell(picture(), m_picModel);
}

void NewPictureCollectionViewCell::longGestureAction(kit::GestureRecognizer& gesture)
{
    auto delegate = m_cellDelegate.lock();
    if (gesture.state() == kit::GestureState::Began && delegate)
        delegate->longGestureActionWithCell(*this);
}

NewPictureCollectionView::NewPictureCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : BaseCollectionView(frame, std::move(layout))
{
    setAlwaysBounceVertical(true);
    registerClass(kNewPictureCell, [] { return std::make_shared<NewPictureCollectionViewCell>(kit::Rect {}); });
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionHeader, kNewPictureHeader);
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionFooter, kNewPictureFooter);
    setBackgroundColor(kit::Color::clear());
}

std::shared_ptr<kit::CollectionViewCell> NewPictureCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    // The static cast relies on the constructor having registered this cell class under the same
    // name.
    auto cell = std::static_pointer_cast<NewPictureCollectionViewCell>(cv.dequeueReusableCell(kNewPictureCell, ip));
    cell->setPicModel(dataListItem<NewPictureModel>(*dataList(), ip.row));
    // The grid holds its cells, so a weak pointer back to it avoids an ownership cycle.
    cell->setCellDelegate(kit::weakFrom(this));
    // The load begins in layoutSubviews, so a reused cell of unchanged size could otherwise go on
    // showing its former picture.
    cell->setNeedsLayout();
    return cell;
}

std::optional<double> NewPictureCollectionView::minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return 1;
}

std::optional<kit::Size> NewPictureCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // On a screen 362 wide this is (362 - 62) / 3 = 100, a size of 100 by 115.
    // NewPictureFlowLayout gives items frames from its own placement, so under that layout this
    // size does not position them.
    const double w = (screenWidth() - 30 - 32) / 3;
    return kit::Size {w, w + 15};
}

std::optional<kit::Size> NewPictureCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 0.1};
}

std::optional<kit::Size> NewPictureCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    // The height equals WaterfallMetrics::bottomSpacing, the room the layout's content size leaves
    // below the columns. A taller footer would reach past the end of the content unless both
    // change together.
    return kit::Size {screenWidth(), 60};
}

void NewPictureCollectionView::whenPictureSelectedCell(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model)
{
    if (auto owner = m_madeDelegate.lock())
        owner->whenPictureSelected(std::move(shown), model);
}

void NewPictureCollectionView::longGestureActionWithCell(NewPictureCollectionViewCell& cell)
{
    if (auto owner = m_madeDelegate.lock())
        owner->longGestureActionWithCell(cell);
}

} // namespace mirel
