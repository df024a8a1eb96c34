/*
 * Shows pictures full screen, one per page, and lets the user choose or enlarge the one in view.
 * The first view() call builds the bar and the pager; the pager then asks this object, as its
 * delegate, for the count, page size, start index and images. Page changes come back the same way
 * and set the checkmark. The bar's actions work on the tile at the pager's current index, so no
 * separate index is kept here. Closing goes through the weakly held picker, which drops its
 * overlay.
 */
#include "Main/ToolClass/QPIPCPreviewController.h"

#include "Kit/UI/TapGestureRecognizer.h"
#include "Main/ToolClass/QPImagePickerController.h"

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

} // namespace

std::shared_ptr<QPIPCPreviewController> QPIPCPreviewController::create(std::vector<QPIPCGridItemPtr> assets, QPIPCGridItemPtr targetAsset, std::weak_ptr<QPImagePickerController> picker)
{
    // The constructor is private, out of reach of make_shared. Shared ownership is required,
    // because setScrollView() calls shared_from_this().
    return std::shared_ptr<QPIPCPreviewController>(new QPIPCPreviewController(std::move(assets), std::move(targetAsset), std::move(picker)));
}

QPIPCPreviewController::QPIPCPreviewController(std::vector<QPIPCGridItemPtr> assets, QPIPCGridItemPtr targetAsset, std::weak_ptr<QPImagePickerController> picker)
    : m_assets(std::move(assets))
    , m_targetAsset(std::move(targetAsset))
    , m_picker(std::move(picker))
{
}

const std::shared_ptr<View>& QPIPCPreviewController::view()
{
    if (!m_view) {
        // Used when the picker is gone or has no window yet.
        Rect bounds{0, 0, 375, 667};
        if (auto picker = m_picker.lock(); picker && picker->window())
            bounds = picker->window()->bounds();
        m_view = std::make_shared<View>(bounds);
        m_view->setBackgroundColor(Color::black());
        // The order matters: both setters read the bounds of m_view, and setScrollView() inserts
        // the pager beneath the bar made here.
        setBottomView();
        setScrollView();
    }
    return m_view;
}

void QPIPCPreviewController::setBottomView()
{
    const Size size = m_view->bounds().size;
    if (!m_bottomBgView) {
        m_bottomBgView = std::make_shared<View>();
        if (auto background = Image::named("QPImagePickerController.bundle/QPIPC-Bar-bg.png")) {
            auto tiled = std::make_shared<ImageView>(background->resizable({}, ResizingMode::Tile));
            tiled->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
            m_bottomBgView->addSubview(tiled);
        }
        m_view->addSubview(m_bottomBgView);
        m_bottomLeftBtn = std::make_shared<Button>();
        m_bottomLeftBtn->setImage(Image::named("QPImagePickerController.bundle/QPIPC-Bar-back.png"));
        m_bottomLeftBtn->setImageEdgeInsets({0, -80, 0, 0});
        m_bottomLeftBtn->addTarget(this, TouchUpInside, [this](Control&) { didPressBottomLeftButtonAction(); });
        m_bottomMiddleBtn = std::make_shared<Button>();
        m_bottomMiddleBtn->setTitle("Zoom");
        m_bottomMiddleBtn->setTitleColor(Color::white());
        m_bottomMiddleBtn->addTarget(this, TouchUpInside, [this](Control&) { didPressBottomMiddleButtonAction(); });
        m_bottomRightBtn = std::make_shared<Button>();
        m_bottomRightBtn->setImage(checkmark(false));
        m_bottomRightBtn->addTarget(this, TouchUpInside, [this](Control&) { didPressBottomRightButtonAction(); });
        for (const auto& button : {m_bottomLeftBtn, m_bottomMiddleBtn, m_bottomRightBtn}) {
            button->setBackgroundColor(Color::clear());
            m_bottomBgView->addSubview(button);
        }
    }
    // The layout stands outside the creation branch, so another call would only place the parts
    // again. In a 375 by 667 view the bar starts at y = 623.
    m_bottomBgView->setFrame({0, size.height - barHeight, size.width, barHeight});
    // The tiled background exists only if its image loaded. It was added before the buttons, so it
    // can only be the front subview; the cast tells it from a button.
    if (!m_bottomBgView->subviews().empty() && std::dynamic_pointer_cast<ImageView>(m_bottomBgView->subviews().front()))
        m_bottomBgView->subviews().front()->setFrame(m_bottomBgView->bounds());
    m_bottomLeftBtn->setFrame({0, 0, 120, barHeight});
    m_bottomMiddleBtn->setFrame({(size.width - 100) / 2, 0, 100, barHeight});
    // At width 375 this spans 305 to 395, past the right edge, which puts the button's middle at
    // 350.
    m_bottomRightBtn->setFrame({size.width - 70, 0, 90, barHeight});
}

void QPIPCPreviewController::setScrollView()
{
    if (!m_preScrollView) {
        // The delegate is passed weakly because this controller owns the pager; a strong pointer
        // back would form a cycle.
        m_preScrollView = std::make_shared<QPPreviewScrollView>(m_view->bounds(), std::weak_ptr<QPPreviewScrollViewDelegate>(shared_from_this()));
        m_preScrollView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        m_preScrollView->setBounces(false);
        auto tap = std::make_shared<TapGestureRecognizer>();
        tap->addTarget(this, [this](GestureRecognizer& r) {
            // Acting on Ended alone keeps the recognizer's other states from closing the preview.
            if (r.state() == GestureState::Ended)
                didPressBottomLeftButtonAction();
        });
        m_preScrollView->addGestureRecognizer(tap);
    }
    // The pager fills the whole view, so it has to lie under the bar for the buttons to stay
    // visible.
    m_view->insertSubviewBelow(m_preScrollView, m_bottomBgView.get());
}

Size QPIPCPreviewController::previewScrollViewSizeOfImage(QPPreviewScrollView&)
{
    return m_view ? m_view->bounds().size : Size{};
}

int QPIPCPreviewController::previewScrollViewCurrentIndexOfImage(QPPreviewScrollView&)
{
    // Tiles are matched by pointer. A target that is third in the list gives 2; one that is not in
    // the list opens the first picture.
    auto found = std::find(m_assets.begin(), m_assets.end(), m_targetAsset);
    return found == m_assets.end() ? 0 : static_cast<int>(found - m_assets.begin());
}

ImagePtr QPIPCPreviewController::previewScrollViewImageAtIndex(QPPreviewScrollView&, int index)
{
    // The range test comes first, so m_assets is never read outside its bounds. A tile without an
    // asset also gives null.
    if (index < 0 || index >= static_cast<int>(m_assets.size()) || !m_assets[index]->asset())
        return nullptr;
    return m_assets[index]->asset()->fullScreenImage();
}

void QPIPCPreviewController::previewScrollViewDidScrollWithCurrentIndex(QPPreviewScrollView&, int index)
{
    // Passes only 0 or 1, so swiping to a chosen picture shows its mark without the animation
    // reserved for 2.
    if (index >= 0 && index < static_cast<int>(m_assets.size()))
        updateBottomRightButtonState(m_assets[index]->selected() ? 1 : 0);
}

void QPIPCPreviewController::updateBottomRightButtonState(int state)
{
    // Stored before the button test, so bottomRightButtonState() is right even while no button
    // exists.
    m_rightState = state;
    if (!m_bottomRightBtn)
        return;
    if (state == 2)
        setImageWithAnimation(*m_bottomRightBtn, checkmark(true));
    else
        m_bottomRightBtn->setImage(checkmark(state == 1));
}

// Gives null before the pager is built and when its index matches no tile, as with an empty list;
// callers must test for it.
QPIPCGridItemPtr QPIPCPreviewController::shownTile() const
{
    if (!m_preScrollView)
        return nullptr;
    const int index = m_preScrollView->currentIndexOfImage();
    return index >= 0 && index < static_cast<int>(m_assets.size()) ? m_assets[index] : nullptr;
}

void QPIPCPreviewController::didPressBottomLeftButtonAction()
{
    if (auto picker = m_picker.lock())
        if (picker->overlay() == m_view)
            picker->presentOverlay(nullptr);
}

void QPIPCPreviewController::didPressBottomMiddleButtonAction()
{
    auto tile = shownTile();
    if (!tile || !tile->asset())
        return;
    // m_zoomView keeps the close callback alive, so capturing a strong pointer here would tie the
    // controller to itself.
    std::weak_ptr<QPIPCPreviewController> weakSelf = shared_from_this();
    m_zoomView = makeImagePreviewView(m_view->bounds(), tile->asset()->fullScreenImage(), [weakSelf] {
        if (auto self = weakSelf.lock()) {
            self->m_zoomView->removeFromSuperview();
            self->m_zoomView.reset();
        }
    });
    m_view->addSubview(m_zoomView);
}

void QPIPCPreviewController::didPressBottomRightButtonAction()
{
    auto tile = shownTile();
    if (!tile)
        return;
    tile->setSelected(!tile->selected());
    // The tile may turn the change down at the limit, so its state is read back instead of
    // assumed; a refused choice shows 0.
    updateBottomRightButtonState(tile->selected() ? 2 : 0);
}

// Fits the height first and switches to the width if that leaves a gap at the sides. In a 375 by
// 667 view, a 1000 by 500 picture becomes 1334 by 667 and scrolls sideways; a 500 by 1000 one
// would be only 334 wide, so it becomes 375 by 750 and scrolls vertically.
Size imagePreviewContentSize(Size view, Size picture)
{
    // Keeps the divisions below from dividing by zero; the content then just fills the view.
    if (picture.width <= 0 || picture.height <= 0)
        return {view.width, view.height};
    Size fitted{std::ceil(view.height * picture.width / picture.height), view.height};
    if (fitted.width < view.width)
        fitted = {view.width, std::ceil(view.width * picture.height / picture.width)};
    return fitted;
}

std::shared_ptr<ScrollView> makeImagePreviewView(const Rect& bounds, ImagePtr image, std::function<void()> onClose)
{
    auto scroll = std::make_shared<ScrollView>(bounds);
    scroll->setBackgroundColor(Color::black());
    scroll->setBounces(false);
    // The size has to be read before the image is moved into the image view below. A null image
    // counts as an empty size.
    const Size content = imagePreviewContentSize(bounds.size, image ? image->size() : Size{});
    auto imageView = std::make_shared<ImageView>(Rect{0, 0, content.width, content.height});
    imageView->setContentMode(ContentMode::ScaleAspectFit);
    imageView->setImage(std::move(image));
    scroll->addSubview(imageView);
    scroll->setContentSize(content);
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(scroll.get(), [onClose = std::move(onClose)](GestureRecognizer& r) {
        // onClose may be empty, in which case a tap does nothing.
        if (r.state() == GestureState::Ended && onClose)
            onClose();
    });
    scroll->addGestureRecognizer(tap);
    return scroll;
}

} // namespace mirel
