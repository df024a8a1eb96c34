/*
 * Keeps a tile's chosen state, check mark and thumbnail in step. A press on the check mark and a
 * tap on the tile both end in tapCheckMark, which flips the state through setSelected; that asks
 * the delegate, moves the shared count and queues the reports. loadImageFromAsset fetches the
 * thumbnail on a worker, hands it back through the main loop, and applies the caller's selection
 * once.
 */
#include "Main/Picker/QPIPCGridItem.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Views/LayerAnimation.h"
#include "Main/Picker/QPImagePickerController.h"

#include <algorithm>

namespace mirel {

using namespace kit;

namespace {

// Destroying a chosen tile does not lower this count, so a fresh count needs
// resetNumberOfSelections first.
unsigned g_numberOfSelections = 0;

ImagePtr checkmarkImage(bool selected)
{
    return Image::named(selected ? "jianpan_gouxuan.png" : "jianpan_weixuan.png");
}

bool inSelection(const std::shared_ptr<QPImagePickerController>& picker, const PhotoAssetPtr& asset)
{
    // A picker that is gone or a tile without a picture counts as not selected.
    if (!picker || !asset)
        return false;
    const auto& selection = picker->selection();
    return std::any_of(selection.begin(), selection.end(), [&](const PhotoAssetPtr& other) { return sameAsset(other, asset); });
}

} // namespace

void setImageWithAnimation(Button& button, ImagePtr image, double duration)
{
    button.setImage(std::move(image));
    auto pop = LayerAnimation::keyframe("transform.scale");
    pop->values = {{1.0, 1.0}, {1.26, 1.26}, {1.0, 1.0}};
    pop->duration = duration;
    pop->repeatCount = 0;
    button.addAnimation(pop, "AnimationForTransform");
}

QPIPCGridItem::QPIPCGridItem(std::weak_ptr<QPImagePickerController> picker, PhotoAssetPtr asset, std::weak_ptr<QPIPCGridItemDelegate> delegate)
    : m_picker(std::move(picker))
    , m_asset(std::move(asset))
    , m_delegate(std::move(delegate))
{
    // The 75 by 75 square is used only when the picker is already gone.
    Rect item{0, 0, 75, 75};
    if (auto owner = m_picker.lock())
        item = owner->itemRect();
    const double side = item.size.width;
    m_thumbnailImageView = std::make_shared<ImageView>(Rect{0, 0, side, side});
    m_thumbnailImageView->setContentMode(ContentMode::ScaleToFill);
    m_checkmarkImageView = std::make_shared<Button>(QPImagePickerController::checkmarkFrameUsingItemFrame({0, 0, side, side}));
    m_checkmarkImageView->setImage(checkmarkImage(false));
    m_checkmarkImageView->addTarget(this, ControlEvents(ControlEvent::TouchUpInside), [this](Control&) { tapCheckMark(); });
    addSubview(m_thumbnailImageView);
    addSubview(m_checkmarkImageView);
}

unsigned QPIPCGridItem::numberOfSelections()
{
    return g_numberOfSelections;
}

void QPIPCGridItem::resetNumberOfSelections()
{
    g_numberOfSelections = 0;
}

void QPIPCGridItem::setSelected(bool selected)
{
    // Setting the present value again must neither move the count nor send reports.
    if (selected == m_selected)
        return;
    auto delegate = m_delegate.lock();
    // Only choosing asks for permission; taking back does not. A refusal leaves the state, the
    // picture and the count as they were and queues no report.
    if (selected && delegate && !delegate->qpGridItemCanSelect(*this))
        return;
    m_selected = selected;
    if (selected) {
        setImageWithAnimation(*m_checkmarkImageView, checkmarkImage(true));
        ++g_numberOfSelections;
    } else {
        m_checkmarkImageView->setImage(checkmarkImage(false));
        // The count may have been reset while tiles were still chosen; the check keeps the
        // unsigned value at 0 instead of letting it wrap.
        if (g_numberOfSelections > 0)
            --g_numberOfSelections;
    }
    // Reports come after the change, from the main loop, so the grid never hears of a change
    // in the middle of handling another one.
    std::weak_ptr<QPIPCGridItem> weakSelf = kit::weakFrom(this);
    // State and count are read when the block runs, so two flips before the loop turns give two
    // reports that both carry the final state.
    dispatchMainAsync([weakSelf, delegate = m_delegate] {
        auto self = weakSelf.lock();
        auto listener = delegate.lock();
        if (!self || !listener)
            return;
        listener->qpGridItemDidChangeSelectionState(*self, self->m_selected);
        listener->qpGridItemDidChangeNumberOfSelections(*self, g_numberOfSelections);
    });
}

void QPIPCGridItem::loadImageFromAsset()
{
    if (m_asset) {
        if (auto thumbnail = m_asset->cachedThumbnail()) {
            m_thumbnailImageView->setImage(thumbnail);
        } else if (!m_thumbnailRequested) {
            // The flag is never cleared, so a tile asks a worker at most once, even if the
            // thumbnail turns out null.
            m_thumbnailRequested = true;
            // Decoding stays off the main thread; only tiles that are laid out (on screen) ask.
            std::weak_ptr<QPIPCGridItem> weakSelf = kit::weakFrom(this);
            dispatchGlobalAsync(QueuePriority::High, [weakSelf, asset = m_asset] {
                auto thumbnail = asset->thumbnail();
                dispatchMainAsync([weakSelf, asset, thumbnail] {
                    auto self = weakSelf.lock();
                    // A picture that cannot be shown (damaged, or a few bytes declaring a frame
                    // no ordinary file has) shows the failure picture, not an empty tile.
                    if (self && self->m_asset == asset)
                        self->m_thumbnailImageView->setImage(thumbnail ? thumbnail : Image::named("loading2.png"));
                });
            });
        }
    }
    takeOnCallerSelection();
}

void QPIPCGridItem::takeOnCallerSelection()
{
    if (m_callerSelectionTaken)
        return;
    // Marked before setSelected, so a refusal by the delegate uses up the single attempt too.
    m_callerSelectionTaken = true;
    if (inSelection(m_picker.lock(), m_asset))
        setSelected(true);
}

void QPIPCGridItem::tap(GestureRecognizer& recognizer)
{
    if (recognizer.state() != GestureState::Ended)
        return;
    dispatchMainAsync(kit::bindWeak(this, &QPIPCGridItem::tapCheckMark));
}

void QPIPCGridItem::tapCheckMark()
{
    // The delegate hears of the press even when setSelected was refused, and before the queued
    // reports arrive, so it has to read selected() instead of assuming a change.
    setSelected(!m_selected);
    if (auto delegate = m_delegate.lock())
        delegate->qpGridItemDidTapCheckMarkAction(*this);
}

void QPIPCGridItem::ensureTapRecognizer()
{
    // Rows are laid out repeatedly; without this check each pass would add a recogniser and one
    // tap would flip the tile several times.
    if (m_tapRecognizer)
        return;
    auto recognizer = std::make_shared<TapGestureRecognizer>();
    recognizer->addTarget(this, [this](GestureRecognizer& r) { tap(r); });
    m_tapRecognizer = recognizer;
    addGestureRecognizer(recognizer);
}

void QPIPCGridItem::layoutSubviews()
{
    View::layoutSubviews();
    // Only the thumbnail follows the tile's bounds; the check mark keeps the frame worked out in
    // the constructor.
    m_thumbnailImageView->setFrame(bounds());
    m_checkmarkImageView->setImage(checkmarkImage(m_selected));
}

} // namespace mirel
