/*
 * Shows the grid's pictures as full-screen pages, and a single picture enlarged on a second
 * screen. When the scroll view asks for a page, the preview answers at once with the tile's
 * picture and starts a worker read; the result returns through the main loop to pageDidRead, which
 * swaps it in. m_pageReads holds an entry for each page asked for and not yet taken off, and the
 * flag in an entry calls off its read. Ticks are written straight to the grid's tiles, so grid and
 * preview share one chosen state.
 */
#include "Main/Picker/QPIPCPreviewController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/StatusBar.h"

#include <algorithm>
#include <cmath>

namespace mirel {

using namespace kit;

namespace {

constexpr double barHeight = 44;

ImagePtr checkmark(bool chosen)
{
    return Image::named(chosen ? "QPImagePickerController.bundle/QPIPC-Checkmark-1.png" : "QPImagePickerController.bundle/QPIPC-Checkmark-0.png");
}

// Back one screen in a stack of two or more, else the presentation ends.
void closeScreen(ViewController& screen)
{
    if (auto* nav = screen.navigationController(); nav && nav->viewControllers().size() >= 2)
        nav->popViewControllerAnimated(true);
    else
        screen.dismissViewControllerAnimated(true);
}

// A tap that ends on `view` runs the screen's didTapGestureRecognizer, which closes it.
template <class Screen>
void closeOnTap(View& view, Screen& screen)
{
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The handler holds a plain reference to the screen, so the view should belong to that screen
    // and get no taps after it is gone.
    tap->addTarget(&screen, [&screen](GestureRecognizer& r) {
        if (r.state() == GestureState::Ended)
            screen.didTapGestureRecognizer();
    });
    view.addGestureRecognizer(tap);
}

// The preview's view tells its controller after every layout.
class PreviewView : public View {
public:
    PreviewView(const Rect& frame, std::weak_ptr<QPIPCPreviewController> controller)
        : View(frame)
        , m_controller(std::move(controller))
    {
    }
    const char* className() const override { return "QPIPCPreviewView"; }
    void layoutSubviews() override
    {
        View::layoutSubviews();
        if (auto controller = m_controller.lock())
            controller->viewDidLayoutSubviews();
    }

private:
    // Weak, because the controller holds this view and a strong pointer back would keep both
    // alive.
    std::weak_ptr<QPIPCPreviewController> m_controller;
};

} // namespace

std::shared_ptr<QPIPCPreviewController> QPIPCPreviewController::create(std::vector<QPIPCGridItemPtr> assets, QPIPCGridItemPtr targetAsset)
{
    // The controller is owned by a shared_ptr from the start, which the later weakFrom and
    // sharedFrom calls on it rely on.
    return std::shared_ptr<QPIPCPreviewController>(new QPIPCPreviewController(std::move(assets), std::move(targetAsset)));
}

QPIPCPreviewController::QPIPCPreviewController(std::vector<QPIPCGridItemPtr> assets, QPIPCGridItemPtr targetAsset)
    : m_assets(std::move(assets))
    , m_targetAsset(std::move(targetAsset))
{
}

QPIPCPreviewController::~QPIPCPreviewController()
{
    // Covers a preview that ends without viewWillDisappear having seen a dismissal. Reads under
    // way hold only a weak pointer to the controller, and the flag spares those that have not
    // begun.
    dropPageReads();
}

void QPIPCPreviewController::loadView()
{
    auto view = std::make_shared<PreviewView>(Screen::main().bounds(), kit::weakFrom(this));
    view->setBackgroundColor(Color::black());
    view->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setView(view);
}

void QPIPCPreviewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The bar has to exist first, since setScrollView inserts the pages beneath it.
    setBottomView();
    setScrollView();
}

void QPIPCPreviewController::viewDidLayoutSubviews()
{
    // A layout may arrive before viewDidLoad has built the scroll view; there are no pages to
    // arrange then.
    if (!m_preScrollView)
        return;
    setBottomView();
    setScrollView();
    m_preScrollView->resetContentViews();
}

void QPIPCPreviewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The status bar is shared by the whole app, so viewWillDisappear has to show it again.
    StatusBar::shared().setHidden(true);
}

void QPIPCPreviewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    StatusBar::shared().setHidden(false);
    // Leaving the preview drops the photos still being read (the zoom view over it is no
    // leaving: the pages stay).
    if (isBeingDismissed())
        dropPageReads();
}

void QPIPCPreviewController::setBottomView()
{
    const Size size = view()->bounds().size;
    // The method runs again on every layout: the views are built once, and only the frames below
    // are worked out anew.
    if (!m_bottomBgView) {
        m_bottomBgView = std::make_shared<View>();
        m_bottomBgView->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
        // Without the background picture the bar still works; m_bottomBackground stays null, which
        // is why its frame is set under a check.
        if (auto background = Image::named("QPImagePickerController.bundle/QPIPC-Bar-bg.png")) {
            m_bottomBackground = std::make_shared<ImageView>(background->resizable({}, ResizingMode::Tile));
            m_bottomBackground->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
            m_bottomBgView->addSubview(m_bottomBackground);
        }
        view()->addSubview(m_bottomBgView);
        m_bottomLeftBtn = std::make_shared<Button>();
        m_bottomLeftBtn->setImage(Image::named("QPImagePickerController.bundle/QPIPC-Bar-back.png"));
        m_bottomLeftBtn->setImageEdgeInsets({0, -80, 0, 0});
        m_bottomLeftBtn->addTarget(this, TouchUpInside, [this](Control&) { didPressBottomLeftButtonAction(); });
        m_bottomMiddleBtn = std::make_shared<Button>();
        m_bottomMiddleBtn->setTitle("Zoom");
        m_bottomMiddleBtn->setTitleColor(Color::white());
        m_bottomMiddleBtn->addTarget(this, TouchUpInside, [this](Control&) { didPressBottomMiddleButtonAction(); });
        m_bottomRightBtn = std::make_shared<Button>();
        m_bottomRightBtn->setAutoresizingMask(FlexibleLeftMargin);
        // The state may have been set before the button existed, so the first picture comes from
        // m_rightState.
        m_bottomRightBtn->setImage(checkmark(m_rightState != 0));
        m_bottomRightBtn->addTarget(this, TouchUpInside, [this](Control&) { didPressBottomRightButtonAction(); });
        for (const auto& button : {m_bottomLeftBtn, m_bottomMiddleBtn, m_bottomRightBtn}) {
            button->setBackgroundColor(Color::clear());
            m_bottomBgView->addSubview(button);
        }
    }
    // In a view of 320 by 480 the bar starts at y 436, the middle button at x 110 and the right
    // one at x 250.
    m_bottomBgView->setFrame({0, size.height - barHeight, size.width, barHeight});
    if (m_bottomBackground)
        m_bottomBackground->setFrame(m_bottomBgView->bounds());
    m_bottomLeftBtn->setFrame({0, 0, 120, barHeight});
    m_bottomMiddleBtn->setFrame({(size.width - 100) / 2, 0, 100, barHeight});
    m_bottomRightBtn->setFrame({size.width - 70, 0, 90, barHeight});
}

void QPIPCPreviewController::setScrollView()
{
    if (!m_preScrollView) {
        auto self = kit::sharedFrom(this);
        // The scroll view gets its delegate as a weak pointer, so it does not keep the controller
        // that owns it alive.
        m_preScrollView = std::make_shared<QPPreviewScrollView>(view()->bounds(), std::weak_ptr<QPPreviewScrollViewDelegate>(self));
        m_preScrollView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        m_preScrollView->setBounces(false);
        closeOnTap(*m_preScrollView, *this);
    }
    // Under the bar; once there, it stays (moving it would only ask for another layout).
    if (m_preScrollView->superview() != view().get())
        view()->insertSubviewBelow(m_preScrollView, m_bottomBgView.get());
}

Size QPIPCPreviewController::previewScrollViewSizeOfImage(QPPreviewScrollView&)
{
    return isViewLoaded() ? view()->bounds().size : Size{};
}

int QPIPCPreviewController::previewScrollViewCurrentIndexOfImage(QPPreviewScrollView&)
{
    // Tiles are matched by pointer: the third tile of five gives index 2. A target that is not in
    // the list opens the first page, and an empty list also gives 0, which the range check in
    // previewScrollViewImageAtIndex then turns away.
    auto found = std::find(m_assets.begin(), m_assets.end(), m_targetAsset);
    return found == m_assets.end() ? 0 : static_cast<int>(found - m_assets.begin());
}

ImagePtr QPIPCPreviewController::previewScrollViewImageAtIndex(QPPreviewScrollView&, int index)
{
    if (index < 0 || index >= static_cast<int>(m_assets.size()) || !m_assets[index]->asset())
        return nullptr;
    // There are three cases. An entry with a picture answers with the photo, an entry without one
    // means the read is running or has failed, and no entry starts a read. A failed read keeps its
    // entry, so it is not tried again until the page has been taken off and placed anew.
    auto found = m_pageReads.find(index);
    if (found != m_pageReads.end() && found->second.picture)
        return found->second.picture;
    if (found == m_pageReads.end())
        readPage(index);
    return tilePicture(index);
}

ImagePtr QPIPCPreviewController::tilePicture(int index) const
{
    const auto& tile = m_assets[index];
    // The picture already on the tile comes first, then the cached thumbnail; the result may be
    // null.
    if (auto shown = tile->thumbnailImageView()->image())
        return shown;
    return tile->asset() ? tile->asset()->cachedThumbnail() : nullptr;
}

void QPIPCPreviewController::readPage(int index)
{
    // The flag is atomic because the main thread sets it while a worker may be looking at it. Its
    // address also serves as the identity of this read, which pageDidRead compares with the
    // current entry.
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    // The entry goes in before the work is queued, so another request for the same page finds it
    // and starts no second read.
    m_pageReads[index] = {dropped, nullptr};
    std::weak_ptr<QPIPCPreviewController> weakSelf = kit::weakFrom(this);
    dispatchGlobalAsync(QueuePriority::High, [weakSelf, dropped, index, asset = m_assets[index]->asset()] {
        // A page swiped past before its turn costs no read.
        ImagePtr picture = dropped->load() ? nullptr : asset->fullScreenImage();
        dispatchMainAsync([weakSelf, dropped, index, picture = std::move(picture)]() mutable {
            auto self = weakSelf.lock();
            // Checked a second time, because the page may have been taken off while the photo was
            // being decoded.
            if (self && !dropped->load())
                self->pageDidRead(index, dropped, std::move(picture));
        });
    });
}

void QPIPCPreviewController::pageDidRead(int index, const std::shared_ptr<std::atomic<bool>>& read, ImagePtr picture)
{
    // Only the read of the page placed now counts: an earlier placing's read was dropped with it.
    auto found = m_pageReads.find(index);
    if (found == m_pageReads.end() || found->second.dropped != read || !picture)
        return; // a photo that cannot be read leaves the page on its tile's picture
    // Kept in the entry so that a later request for this page is answered without another read,
    // even if the page has no image view at this moment.
    found->second.picture = picture;
    if (m_preScrollView)
        if (auto page = m_preScrollView->imageViewAtIndex(index))
            page->setImage(picture);
    // A zoom view opened on this page before its photo was ready gets it now. The pointer is then
    // reset, since there is nothing more to deliver; a zoom view closed meanwhile simply fails to
    // lock.
    if (auto zoom = m_zoom.lock(); zoom && m_zoomIndex == index) {
        zoom->setImage(picture);
        m_zoom.reset();
    }
}

void QPIPCPreviewController::previewScrollViewDidTakeOffImageAtIndex(QPPreviewScrollView&, int index)
{
    auto found = m_pageReads.find(index);
    if (found == m_pageReads.end())
        return;
    // The flag stops a read that has not begun and silences one that has. Erasing the entry gives
    // up its hold on the full-screen picture and lets a return to the page start a fresh read.
    found->second.dropped->store(true);
    m_pageReads.erase(found);
}

void QPIPCPreviewController::dropPageReads()
{
    for (auto& [index, read] : m_pageReads)
        read.dropped->store(true);
    m_pageReads.clear();
    // A zoom view still open keeps the picture it has, but no longer waits for a photo.
    m_zoom.reset();
}

void QPIPCPreviewController::previewScrollViewDidScrollWithCurrentIndex(QPPreviewScrollView&, int index)
{
    // Swiping to a page passes 1 or 0, so the mark follows the tile without a pop.
    if (index >= 0 && index < static_cast<int>(m_assets.size()))
        updateBottomRightButtonState(m_assets[index]->selected() ? 1 : 0);
}

void QPIPCPreviewController::updateBottomRightButtonState(int state)
{
    // State 0 is unticked, 1 is ticked, and 2 is ticked with a pop, for a tick the user has just
    // made. It is stored even while there is no button, so that setBottomView can start from it.
    m_rightState = state;
    if (!m_bottomRightBtn)
        return;
    if (state == 2)
        setImageWithAnimation(*m_bottomRightBtn, checkmark(true));
    else
        m_bottomRightBtn->setImage(checkmark(state == 1));
}

QPIPCGridItemPtr QPIPCPreviewController::shownTile() const
{
    if (!m_preScrollView)
        return nullptr;
    const int index = m_preScrollView->currentIndexOfImage();
    // An index outside the list, as with no pictures at all, gives no tile, and the button actions
    // then do nothing.
    return index >= 0 && index < static_cast<int>(m_assets.size()) ? m_assets[index] : nullptr;
}

void QPIPCPreviewController::didPressBottomLeftButtonAction()
{
    closeScreen(*this);
}

void QPIPCPreviewController::didPressBottomMiddleButtonAction()
{
    auto tile = shownTile();
    if (!tile || !tile->asset())
        return;
    // The page on screen holds its photo once read, else the tile's picture, which the zoom view
    // shows until the page's photo arrives: nothing is decoded here.
    const int index = m_preScrollView->currentIndexOfImage();
    auto page = m_preScrollView->imageViewAtIndex(index);
    auto image = page && page->image() ? page->image() : tilePicture(index);
    auto zoom = QPImagePreviewController::create(std::move(image));
    zoom->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    auto read = m_pageReads.find(index);
    // Only a page whose entry still lacks its photo is remembered; if the photo is already there,
    // the zoom view was created with the page's picture and needs no later delivery.
    if (read != m_pageReads.end() && !read->second.picture) {
        m_zoom = zoom;
        m_zoomIndex = index;
    }
    presentViewController(zoom, true);
}

void QPIPCPreviewController::didPressBottomRightButtonAction()
{
    auto tile = shownTile();
    if (!tile)
        return;
    tile->setSelected(!tile->selected());
    // The grid may refuse the tick, so the tile is asked again instead of trusting the request: a
    // refused tick gives 0 and leaves the mark empty, an accepted one gives 2.
    updateBottomRightButtonState(tile->selected() ? 2 : 0);
}

// MARK: The zoom view

Size imagePreviewContentSize(Size view, Size picture)
{
    // Avoids dividing by zero, and covers a zoom view without a picture, for which layoutViews
    // passes an empty size.
    if (picture.width <= 0 || picture.height <= 0)
        return {view.width, view.height};
    // The content covers the view, filling its height first. In a view of 320 by 480, a picture of
    // 1600 by 1200 becomes 640 by 480 and scrolls sideways; one of 300 by 900 would be only 160
    // wide, so it becomes 320 by 960 and scrolls down.
    Size fitted{std::ceil(view.height * picture.width / picture.height), view.height};
    if (fitted.width < view.width)
        fitted = {view.width, std::ceil(view.width * picture.height / picture.width)};
    return fitted;
}

std::shared_ptr<QPImagePreviewController> QPImagePreviewController::create(ImagePtr image)
{
    return std::shared_ptr<QPImagePreviewController>(new QPImagePreviewController(std::move(image)));
}

QPImagePreviewController::QPImagePreviewController(ImagePtr image)
    : m_image(std::move(image))
{
}

void QPImagePreviewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black());
    m_imageView = std::make_shared<ImageView>(Rect{});
    m_imageView->setContentMode(ContentMode::ScaleAspectFit);
    m_imageView->setImage(m_image);
    m_scrollView = std::make_shared<ScrollView>(view()->bounds());
    m_scrollView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_scrollView->setBackgroundColor(Color::black());
    m_scrollView->setBounces(false);
    closeOnTap(*m_scrollView, *this);
    // Comes last, because it sizes both views and puts them into the hierarchy.
    layoutViews();
}

void QPImagePreviewController::setImage(ImagePtr image)
{
    m_image = std::move(image);
    // Before the view is loaded it is enough to keep the picture, as viewDidLoad reads m_image.
    // Afterwards the layout has to run again, since the photo may differ in proportions from the
    // tile's picture it replaces.
    if (!isViewLoaded())
        return;
    m_imageView->setImage(m_image);
    layoutViews();
}

void QPImagePreviewController::layoutViews()
{
    const Size content = imagePreviewContentSize(view()->bounds().size, m_image ? m_image->size() : Size{});
    m_imageView->setFrame({0, 0, content.width, content.height});
    m_scrollView->setContentSize(content);
    // The method runs again for a replaced picture, so each view is added only if it is not in
    // place yet.
    if (m_imageView->superview() != m_scrollView.get())
        m_scrollView->addSubview(m_imageView);
    if (m_scrollView->superview() != view().get())
        view()->addSubview(m_scrollView);
}

void QPImagePreviewController::didTapGestureRecognizer()
{
    closeScreen(*this);
}

} // namespace mirel
