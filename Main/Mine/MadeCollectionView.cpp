#include "Main/Mine/MadeCollectionView.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/ImageCatalog.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/LongPressGestureRecognizer.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/CollectionReusableView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Support/Common.h"

#include <atomic>

namespace mirel {

namespace {
constexpr double kDeleteMarkSide = 27;
constexpr int kCountLabelTag = 7301;
std::atomic<long> g_stillCopies {0};
} // namespace

// MARK: The cell

MadeCollectionViewCell::MadeCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    setBackgroundColor(kit::Color::white());
    const double w = frame.width(), h = frame.height();
    m_showImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, w, w});
    m_showImgView->setUserInteractionEnabled(true);
    m_showImgView->setImage(kit::Image::named("example.png"));
    m_showImgView->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    contentView()->addSubview(m_showImgView);
    contentView()->setBorderWidth(1);
    contentView()->setBorderColor(kit::Color::rgb255(212, 212, 212));

    m_maskView = std::make_shared<kit::View>(kit::Rect {0, 0, w, w});
    m_maskView->setBackgroundColor(kit::Color::black());
    m_maskView->setAlpha(0.6);
    m_maskView->setUserInteractionEnabled(true);
    m_maskView->setHidden(true);
    contentView()->addSubview(m_maskView);
    m_deleteFlagImgView = std::make_shared<kit::ImageView>(
        kit::Rect {(w - kDeleteMarkSide) / 2, (h - kDeleteMarkSide) / 2, kDeleteMarkSide, kDeleteMarkSide});
    m_deleteFlagImgView->setImage(kit::Image::named("cha.png"));
    m_maskView->addSubview(m_deleteFlagImgView);

    // The recogniser belongs to the cell, so it never outlives what it calls.
    addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { tapClick(); }));
}

void MadeCollectionViewCell::setLocalSaveModelPicModel(std::shared_ptr<LocalSaveModelPicModel> row)
{
    m_row = std::move(row);
    m_needsLoad = true;
    setNeedsLayout();
}

void MadeCollectionViewCell::prepareForReuse()
{
    kit::CollectionViewCell::prepareForReuse();
    m_showImgView->cancelImageLoad();
}

long MadeCollectionViewCell::stillCopyCount() { return g_stillCopies.load(); }

kit::ImagePtr MadeCollectionViewCell::makeStill(const kit::ImagePtr& picture, double cellPixels)
{
    if (!picture || picture->frames().empty())
        return picture;
    ++g_stillCopies;
    // Made the least that covers the cell's square first, as every picture read for a view is
    // (a GIF's first frame arrives so already): a photo's 1/8 step is more than the cell shows.
    const kit::ImagePtr frame = cellPixels > 0 ? kit::ImageDecoder::fitToView(picture, cellPixels, kit::ImageDecoder::Fit::Fill) : picture;
    if (auto jpeg = kit::JpegCodec::encode(frame->bitmap(), 0.5)) {
        kit::DecodeOptions options;
        options.scale = frame->scale();
        if (auto decoded = kit::JpegCodec::decode(*jpeg, options))
            return *decoded;
    }
    return frame;
}

void MadeCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    m_maskView->setFrame(contentView()->bounds());
    m_deleteFlagImgView->setFrame({(width() - kDeleteMarkSide) / 2, (height() - kDeleteMarkSide) / 2, kDeleteMarkSide, kDeleteMarkSide});
    m_maskView->setHidden(!isShowDelete);
    if (!m_needsLoad || !m_row)
        return;
    m_needsLoad = false;
    const std::string key = m_row->imageUrl;
    // A still already made for the key shows at once, without loading or encoding anything.
    if (auto still = kit::ImageCache::shared().imageFromMemory(stillKey(key)); still && m_row->img) {
        m_showImgView->cancelImageLoad();
        m_showImgView->setImage(still);
        fitPicture(*still);
        return;
    }
    m_showImgView->setFrame({0, 0, width(), width()});
    std::weak_ptr<MadeCollectionViewCell> weakSelf = kit::weakFrom(this);
    auto row = m_row;
    m_showImgView->setDecodesForItsSize(true);
    m_showImgView->setImageWithUrl(key, kit::Image::named("loading.png"), [weakSelf, row](const kit::ImageDownloadResult& result) {
        auto self = weakSelf.lock();
        if (!self || !result.image || self->m_row != row)
            return;
        self->pictureArrived(result.image);
    });
}

void MadeCollectionViewCell::pictureArrived(const kit::ImagePtr& picture)
{
    m_row->img = picture;
    const std::string key = m_row->imageUrl;
    if (auto kept = kit::ImageCache::shared().imageFromMemory(stillKey(key))) {
        m_row->img = kept;
        showStill(kept);
        return;
    }
    // Encoding takes longer than a frame for a large picture: the still is made on the worker
    // pool, and the cell shows the picture's first frame until then (never the animation).
    showStill(picture->frames().size() > 1 ? kit::Image::make(picture->bitmap(), picture->scale()) : picture);
    std::weak_ptr<MadeCollectionViewCell> weakSelf = kit::weakFrom(this);
    auto row = m_row;
    const double cellPixels = width() * kit::ImageCatalog::shared().defaultScale();
    kit::dispatchGlobalAsync(kit::QueuePriority::Default, [weakSelf, row, key, picture, cellPixels] {
        auto still = makeStill(picture, cellPixels);
        kit::dispatchMainAsync([weakSelf, row, key, picture, made = std::move(still)] {
            auto& cache = kit::ImageCache::shared();
            auto still = cache.imageFromMemory(stillKey(key));
            if (!still) {
                still = made;
                cache.storeImage(still, {}, stillKey(key));
            }
            // The row keeps what its cell shows, not a second picture beside it: the still is
            // the picture's first frame at its size, so it fits and stands in as the picture did.
            if (row->img == picture)
                row->img = still;
            auto self = weakSelf.lock();
            if (self && self->m_row == row)
                self->showStill(still);
        });
    });
}

void MadeCollectionViewCell::showStill(const kit::ImagePtr& still)
{
    m_showImgView->setImage(still);
    if (m_row && m_row->img)
        fitPicture(*m_row->img);
}

void MadeCollectionViewCell::fitPicture(const kit::Image& picture)
{
    const double c = width();
    const double pw = picture.size().width, ph = picture.size().height;
    if (pw <= 0 || ph <= 0) {
        m_showImgView->setFrame({0, 0, c, c});
        return;
    }
    const double r = ph / pw;
    if (r > 1)
        m_showImgView->setFrame({(c - c / r) / 2, 0, c / r, c});
    else
        m_showImgView->setFrame({0, (c - r * c) / 2, c, r * c});
}

void MadeCollectionViewCell::tapClick()
{
    if (auto grid = madeCellDelegate.lock())
        grid->madeCollectionViewCurrentSelectedItemAtIndexPath(index, *this);
}

// MARK: The grid

MadeCollectionView::MadeCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    registerClass<MadeCollectionViewCell>(MadeCollectionViewCell::reuseIdentifier);
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionFooter, footerIdentifier);
    registerClassForSupplementaryView<kit::CollectionReusableView>(kit::CollectionViewFlowLayout::elementKindSectionHeader, "madeCollectionViewHeader");
    setBackgroundColor(kit::Color::clear());
    auto press = std::make_shared<kit::LongPressGestureRecognizer>([this](kit::GestureRecognizer& g) { handleLongPress(g); });
    press->setMinimumPressDuration(0.5);
    addGestureRecognizer(press);
}

void MadeCollectionView::clearSelection()
{
    selectImage.reset();
    selectImageName.clear();
    selectImageUrl.clear();
}

std::string MadeCollectionView::countLine(std::int32_t kind, std::size_t count)
{
    const auto n = static_cast<std::int64_t>(count);
    switch (kind) {
    case 0: return kit::format("—— 最近使用了%ld个表情 ——", n);
    case 1: return kit::format("—— 共收藏了%ld个表情 ——", n);
    case 2: return kit::format("—— 共制作了%ld个表情 ——", n);
    default: return "";
    }
}

std::shared_ptr<kit::CollectionViewCell> MadeCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::dynamic_pointer_cast<MadeCollectionViewCell>(cv.dequeueReusableCell(MadeCollectionViewCell::reuseIdentifier, ip));
    cell->isShowDelete = isShowDelete;
    cell->madeCellDelegate = std::weak_ptr<MadeCollectionView>(kit::weakFrom(this));
    cell->index = ip;
    cell->setLocalSaveModelPicModel(ip.item() < dataList.size() ? dataList[ip.item()] : nullptr);
    return cell;
}

std::shared_ptr<kit::CollectionReusableView> MadeCollectionView::viewForSupplementaryElementOfKind(kit::CollectionView& cv,
    const std::string& kind, const kit::IndexPath& ip)
{
    if (kind != kit::CollectionViewFlowLayout::elementKindSectionFooter)
        return cv.dequeueReusableSupplementaryView(kind, "madeCollectionViewHeader", ip);
    auto footer = cv.dequeueReusableSupplementaryView(kind, footerIdentifier, ip);
    if (auto old = footer->viewWithTag(kCountLabelTag))
        old->removeFromSuperview();
    auto label = std::make_shared<kit::Label>(kit::Rect {0, 0, screenWidth(), 15});
    label->setTag(kCountLabelTag);
    label->setTextAlignment(kit::TextAlignment::Center);
    label->setTextColor(kit::Color::rgb255(184, 184, 184));
    label->setFont(kit::Font::system(15));
    label->setText(countLine(collectType, dataList.size()));
    footer->addSubview(label);
    if (!dataList.empty())
        m_footView = footer;
    return footer;
}

std::optional<kit::Size> MadeCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    const double side = (screenWidth() - 63) / 4;
    return kit::Size {side, side};
}

std::optional<kit::Size> MadeCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 0.1};
}

std::optional<kit::Size> MadeCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 20};
}

void MadeCollectionView::didEndDisplayingCell(kit::CollectionView&, kit::CollectionViewCell& cell, const kit::IndexPath& ip)
{
    if (ip.item() < firstRelievedRow)
        return;
    auto* made = dynamic_cast<MadeCollectionViewCell*>(&cell);
    if (!made || !made->localSaveModelPicModel())
        return;
    // Memory only: the disk copy stays, so scrolling back reloads it from there.
    const std::string& key = made->localSaveModelPicModel()->imageUrl;
    kit::ImageCache::shared().removeImageFromMemory(key);
    kit::ImageCache::shared().removeImageFromMemory(MadeCollectionViewCell::stillKey(key));
}

void MadeCollectionView::scrollViewDidScroll(kit::ScrollView&)
{
    // Movement the user caused; a reload that changes the content size is no scroll.
    if (!isTracking() && !isDragging() && !m_decelerating)
        return;
    if (auto page = madeDelegate.lock())
        page->whenMadeCollectionViewIsSwipingVCDone(*this);
}

void MadeCollectionView::madeCollectionViewCurrentSelectedItemAtIndexPath(const kit::IndexPath& ip, MadeCollectionViewCell& cell)
{
    if (auto page = madeDelegate.lock())
        page->madeCollectionViewCurrentSelectedItemAtIndexPath(*this, ip, isShowDelete, cell);
}

void MadeCollectionView::handleLongPress(kit::GestureRecognizer& press)
{
    if (press.state() != kit::GestureState::Began)
        return;
    openViewerAt(press.locationInView(this));
}

bool MadeCollectionView::openViewerAt(kit::Point point)
{
    auto ip = indexPathForItemAtPoint(point);
    if (!ip || ip->item() >= dataList.size())
        return false;
    auto screen = viewController();
    auto* stack = screen ? screen->navigationController() : nullptr;
    if (!stack)
        return false;
    const auto& row = dataList[ip->item()];
    auto viewer = std::make_shared<PreviewViewController>();
    viewer->img = row->img;
    viewer->imageNameUrl = row->imageUrl;
    viewer->isReport = false;
    viewer->isFromLocal = true;
    viewer->isFromMadePicArray = true;
    viewer->imgName = row->imageName;
    auto list = std::make_shared<PreviewList>();
    for (const auto& r : dataList)
        list->push_back(r);
    viewer->dataList = list;
    viewer->index = ip->item();
    stack->pushViewController(viewer, true);
    return true;
}

} // namespace mirel
