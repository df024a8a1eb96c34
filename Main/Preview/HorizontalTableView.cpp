#include "Main/Preview/HorizontalTableView.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Support/Common.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirel {

namespace {

// The page area: one screen width by the viewer's picture area above its 120-point bar.
kit::Rect pageRect()
{
    return {0, 0, screenWidth(), screenHeight() - 184};
}

} // namespace

// MARK: The page

HorizontalTableViewCell::HorizontalTableViewCell(kit::TableViewCellStyle style, const std::string& reuseIdentifier)
    : kit::TableViewCell(style, reuseIdentifier)
{
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    initSubViews();
}

void HorizontalTableViewCell::initSubViews()
{
    img = kit::Image::named("loading.png");
    m_previewRect = pageRect();
    m_scrollView = std::make_shared<kit::ScrollView>(m_previewRect);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    contentView()->addSubview(m_scrollView);

    m_imageView = std::make_shared<kit::ImageView>(img);
    m_imageView->setUserInteractionEnabled(true);
    m_scrollView->addSubview(m_imageView);
    adjustFrame();
    m_imageView->setBackgroundColor(kit::Color::white());

    auto doubleTap = std::make_shared<kit::TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->addTarget(this, [this](kit::GestureRecognizer& g) {
        if (g.state() == kit::GestureState::Ended)
            doubleTapRecoverAction();
    });
    addGestureRecognizer(doubleTap);
}

kit::Size HorizontalTableViewCell::displaySize(kit::Size size)
{
    double w = size.width, h = size.height;
    if (!(w > 0) || !(h > 0))
        return {0, 0}; // nothing to show; never a division by zero
    if (std::max(w, h) >= 120.5) {
        if (w >= h)
            return {241, 241 * h / w};
        return {241 * w / h, 241};
    }
    return {w * 2, h * 2};
}

void HorizontalTableViewCell::adjustFrame()
{
    kit::Size shown = displaySize(img ? img->size() : kit::Size {});
    double minimum = shown.width > 0 ? std::min(1.0, m_previewRect.width() / shown.width) : 1.0;
    m_scrollView->setZoomScale(minimum);
    m_scrollView->setMaximumZoomScale(maxZoom);
    m_scrollView->setMinimumZoomScale(minimum);
    m_scrollView->setZoomScale(minimum);
    m_scrollView->setContentSize({0, shown.height});
    double x = shown.width < m_previewRect.width() ? std::floor((m_previewRect.width() - shown.width) / 2) : 0;
    double y = shown.height < m_previewRect.height() ? std::floor((m_previewRect.height() - shown.height) / 2) : 0;
    m_imageView->setTransform(kit::AffineTransform::identity());
    m_imageView->setFrame({x, y, shown.width, shown.height});
}

std::shared_ptr<kit::View> HorizontalTableViewCell::viewForZoomingInScrollView(kit::ScrollView&)
{
    return m_imageView;
}

void HorizontalTableViewCell::scrollViewDidZoom(kit::ScrollView&)
{
    kit::Rect f = m_imageView->frame();
    double x = f.width() <= m_previewRect.width() ? (m_previewRect.width() - f.width()) / 2 : 0;
    double y = f.height() <= m_previewRect.height() ? (m_previewRect.height() - f.height()) / 2 : 0;
    m_imageView->setFrame({x, y, f.width(), f.height()});
}

void HorizontalTableViewCell::doubleTapRecoverAction()
{
    m_scrollView->setZoomScale(1.0, false);
}

void HorizontalTableViewCell::releasePicture()
{
    m_imageView->cancelImageLoad();
    cancelOneFrame();
    m_address.clear();
    img = kit::Image::named("loading.png");
    m_imageView->setImage(img);
    adjustFrame();
}

void HorizontalTableViewCell::prepareForReuse()
{
    kit::TableViewCell::prepareForReuse();
    cancelOneFrame();
    m_address.clear();
}

void HorizontalTableViewCell::cancelOneFrame()
{
    if (m_oneFrame)
        m_oneFrame->cancel();
    m_oneFrame.reset();
}

void HorizontalTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    if (!m_delegateSet) {
        m_scrollView->setDelegate(kit::weakFrom(this));
        m_delegateSet = true;
    }
    load();
}

void HorizontalTableViewCell::load()
{
    std::string address = PreviewRows::loadAddress(row);
    if (address.empty() || address == m_address)
        return; // a row without a picture keeps what the page showed
    cancelOneFrame();
    m_address = address;
    const bool feed = isFromPicArray;
    // What the row shows already (the opener's cell's picture, or this page's earlier load) stands
    // in until the page's own load arrives: it may be a smaller stand-in (a first frame), so the
    // page always loads its own, fitted to what it shows.
    kit::ImagePtr shown = PreviewRows::image(row);
    auto placeholder = shown ? shown : kit::Image::named(feed ? "loading.png" : "loading_detail.png");
    std::weak_ptr<HorizontalTableViewCell> weak = kit::weakFrom(this);
    PreviewRow forRow = row;
    // The load is fitted to the page's largest picture at loadZoom times its shown size, at the
    // screen's scale: a GIF over that budget shows its first frame and plays from its file a
    // frame at a time, and a header that lies costs nothing before it is refused.
    const double side = displaySize({1000, 1000}).width * loadZoom;
    img = placeholder;
    m_imageView->setFrame({0, 0, side, side});
    m_imageView->setDecodesForItsSize(true);
    m_imageView->setImageWithUrl(address, placeholder, [weak, forRow, address](const kit::ImageDownloadResult& result) {
        auto self = weak.lock();
        if (!self || self->m_address != address || result.cancelled)
            return;
        if (!result.succeeded()) {
            self->loadOneFrame(address, forRow);
            return;
        }
        // The page and its row hold the picture; the memory cache keeps no second copy of it
        // (what it keeps for the cells under the viewer stays).
        self->m_imageView->forgetLoadFromMemory();
        self->showLoaded(forRow, result.image);
    });
    if (img == placeholder)
        adjustFrame(); // (a picture in memory was laid out by the completion already)
}

void HorizontalTableViewCell::showLoaded(const PreviewRow& forRow, kit::ImagePtr picture)
{
    img = std::move(picture);
    PreviewRows::setImage(forRow, img);
    adjustFrame();
    if (onPictureArrived)
        onPictureArrived(forRow);
}

void HorizontalTableViewCell::showFailure(const PreviewRow& forRow)
{
    img = kit::Image::named(isFromPicArray ? "loading2.png" : "loading2_detail.png");
    m_imageView->setImage(img);
    adjustFrame();
    // What stood in for the page (the opener's cell's picture) is not the page's picture: the
    // row holds none, so nothing offers to act on a picture the page cannot show.
    PreviewRows::setImage(forRow, nullptr);
    if (onPictureFailed)
        onPictureFailed(forRow);
}

void HorizontalTableViewCell::loadOneFrame(const std::string& address, const PreviewRow& forRow)
{
    // A still picture whose one frame is over the page's budget (a long PNG screenshot a PNG
    // reader cannot read smaller) is read as one frame, measured first within one frame's limits
    // and made smaller to fit the page: the page costs that frame for a moment, never more. A
    // file that is no ordinary picture (a header that lies, damaged bytes) shows the failure
    // picture.
    std::weak_ptr<HorizontalTableViewCell> weak = kit::weakFrom(this);
    const double pixels = displaySize({1000, 1000}).width * loadZoom * screenScale();
    m_oneFrame = kit::ImageDownloader::shared().fetchFile(address, [weak, address, forRow, pixels](const std::expected<kit::PictureFile, std::string>& file) {
        auto self = weak.lock();
        if (!self || self->m_address != address)
            return;
        self->m_oneFrame.reset();
        if (!file || file->isGif()) {
            self->showFailure(forRow); // a GIF's first frame was tried already by the load
            return;
        }
        const double scale = kit::ImageDownloader::scaleForUrl(address);
        const kit::DecodeLimits full = kit::ImageDownloader::shared().decodeLimits();
        kit::dispatchGlobalAsync(kit::QueuePriority::Default, [weak, address, forRow, pixels, scale, full, bytes = file->bytes] {
            auto frame = kit::ImageDecoder::decodeForView(kit::bytesView(bytes), scale, pixels, kit::ImageDecoder::Fit::Inside, full);
            kit::dispatchMainAsync([weak, address, forRow, frame = frame ? *frame : nullptr] {
                auto self = weak.lock();
                if (!self || self->m_address != address)
                    return;
                if (!frame)
                    return self->showFailure(forRow);
                self->m_imageView->setImage(frame);
                self->showLoaded(forRow, frame);
            });
        });
    });
}

// MARK: The pager

HorizontalTableView::HorizontalTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : kit::TableView(frame, style)
{
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    useOwnDataSourceAndDelegate(this);
}

std::shared_ptr<HorizontalTableView> HorizontalTableView::make(const kit::Rect& area)
{
    auto pager = std::make_shared<HorizontalTableView>(kit::Rect {0, 0, area.height(), area.width()}, kit::TableViewStyle::Plain);
    pager->setTransform(kit::AffineTransform::rotation(-std::numbers::pi / 2));
    pager->setLeft(area.minX());
    pager->setTop(area.minY());
    pager->setPagingEnabled(true);
    return pager;
}

std::size_t HorizontalTableView::numberOfRowsInSection(kit::TableView&, std::size_t)
{
    return dataList ? dataList->size() : 0;
}

std::optional<double> HorizontalTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&)
{
    return screenWidth();
}

std::shared_ptr<kit::TableViewCell> HorizontalTableView::cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& ip)
{
    auto cell = std::dynamic_pointer_cast<HorizontalTableViewCell>(dequeueReusableCell(HorizontalTableViewCell::reuseId));
    if (!cell)
        cell = std::make_shared<HorizontalTableViewCell>(kit::TableViewCellStyle::Default, HorizontalTableViewCell::reuseId);
    cell->setTransform(kit::AffineTransform::rotation(std::numbers::pi / 2));
    if (ip.row < dataList->size())
        cell->row = (*dataList)[ip.row];
    cell->isFromPicArray = isFromPicArray;
    cell->isFromLocal = !isFromPicArray && isFromLocal;
    std::weak_ptr<HorizontalTableView> weak = kit::weakFrom(this);
    // Told to the delegate with the row's place in the list now (rows may have been put in front
    // since the load began).
    auto tell = [weak](void (HorizontalTableViewDelegate::*told)(HorizontalTableView&, std::size_t)) {
        return [weak, told](const PreviewRow& row) {
            auto self = weak.lock();
            if (!self)
                return;
            for (std::size_t i = 0; i < self->dataList->size(); ++i) {
                if ((*self->dataList)[i] == row) {
                    if (auto del = self->pagerDelegate())
                        ((*del).*told)(*self, i);
                    return;
                }
            }
        };
    };
    cell->onPictureArrived = tell(&HorizontalTableViewDelegate::pictureDidArrive);
    cell->onPictureFailed = tell(&HorizontalTableViewDelegate::pictureDidFail);
    cell->setNeedsLayout();
    return cell;
}

void HorizontalTableView::didEndDisplayingCell(kit::TableView&, kit::TableViewCell& cell, const kit::IndexPath&)
{
    if (auto* page = dynamic_cast<HorizontalTableViewCell*>(&cell))
        page->releasePicture();
}

std::size_t HorizontalTableView::currentPage()
{
    std::size_t n = dataList ? dataList->size() : 0;
    if (n == 0)
        return 0;
    double w = screenWidth();
    double i = std::floor(contentOffset().y / w);
    if (!(i > 0))
        return 0;
    return std::min(static_cast<std::size_t>(i), n - 1);
}

void HorizontalTableView::releaseFarPictures(std::size_t around)
{
    for (std::size_t i = 0; i < dataList->size(); ++i) {
        std::size_t distance = i > around ? i - around : around - i;
        if (distance > keptPages)
            PreviewRows::setImage((*dataList)[i], nullptr);
    }
}

void HorizontalTableView::replaceRows(PreviewList rows)
{
    *dataList = std::move(rows);
    reloadData();
    layoutIfNeeded();
}

void HorizontalTableView::appendRows(PreviewList rows)
{
    if (rows.empty())
        return;
    std::vector<kit::IndexPath> inserted;
    for (auto& row : rows) {
        inserted.push_back(kit::IndexPath::forRow(dataList->size(), 0));
        dataList->push_back(std::move(row));
    }
    beginUpdates();
    insertRowsAtIndexPaths(inserted, kit::TableViewRowAnimation::Fade);
    endUpdates();
}

std::size_t HorizontalTableView::insertRowsInFront(PreviewList rows)
{
    std::size_t count = rows.size();
    if (count == 0)
        return 0;
    dataList->insert(dataList->begin(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    reloadData();
    setContentOffset({0, (count - 1) * screenWidth()}, false);
    layoutIfNeeded();
    return count;
}

void HorizontalTableView::scrollViewDidEndDecelerating(kit::ScrollView&)
{
    if (auto del = pagerDelegate())
        del->scrollViewDidEndSwip(*this);
}

void HorizontalTableView::scrollViewWillBeginDecelerating(kit::ScrollView&)
{
    if (contentOffset().y < -pullDistance) {
        if (auto del = pagerDelegate())
            del->scrollViewSwipToRight(*this);
    }
}

void HorizontalTableView::scrollViewDidEndDragging(kit::ScrollView&, bool)
{
    // Past the last picture: the drag must end pulled more than pullDistance beyond the last
    // page's resting place, as at the first picture; a drag that merely ends on the last page
    // asks for nothing.
    double lastRest = std::max(0.0, contentSize().height - bounds().height());
    if (contentOffset().y > lastRest + pullDistance) {
        setContentInset({});
        if (auto del = pagerDelegate())
            del->scrollViewSwipToLeft(*this);
    }
}

} // namespace mirel
