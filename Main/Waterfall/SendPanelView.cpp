/*
 * Lays out the panel's preview box and three buttons once, in the constructor, and afterwards only
 * moves the panel and swaps the preview picture. The buttons get no actions here; the owner adds
 * them through the accessors. Position is the only record of being shown or hidden: slide() sets
 * the top edge, and isShown() and isHidden() read it back.
 */
#include "Main/Waterfall/SendPanelView.h"

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/Support/Common.h"

namespace mirel {

SendPanelView::SendPanelView(double width, double pageHeight)
    : kit::View(kit::Rect {0, pageHeight, width, panelHeight})
    , m_pageHeight(pageHeight)
{
    setBackgroundColor(kit::Color::rgb255(118, 118, 118));

    // On the narrow phones (640 pixels across) the buttons and the preview move 20 points in
    // from the edges.
    const bool narrow = isIPhone4Screen() || isIPhone5Screen();
    m_previewBackView = std::make_shared<kit::View>(kit::Rect {narrow ? 20.0 : 28.0, 20, previewSide, previewSide});
    m_previewBackView->setBackgroundColor(kit::Color::white());
    m_previewBackView->setCornerRadius(3);
    m_previewBackView->setClipsToBounds(true);
    addSubview(m_previewBackView);
    m_previewImageView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, previewSide, previewSide});
    m_previewImageView->setImage(kit::Image::named("example.png"));
    m_previewImageView->setCornerRadius(3);
    m_previewImageView->setClipsToBounds(true);
    m_previewBackView->addSubview(m_previewImageView);

    // Both cases keep the right margin equal to the preview's left one: 163 is 135 of button plus
    // 28. A width of 320 on a narrow phone gives 165, a width of 375 on another gives 212.
    const double buttonLeft = narrow ? width - 20 - 135 : width - 163;
    m_sendButton = std::make_shared<kit::Button>(kit::Rect {buttonLeft, 39, 135, 39});
    m_sendButton->setImage(kit::Image::named("zhijie_send.png"), kit::ControlStateNormal);
    addSubview(m_sendButton);
    m_favoriteButton = std::make_shared<kit::Button>(kit::Rect {buttonLeft, 39 + 39 + 18, 135, 39});
    m_favoriteButton->setImage(kit::Image::named("zhijie_collect.png"), kit::ControlStateNormal);
    m_favoriteButton->setImage(kit::Image::named("zhijie_collect1.png"), kit::ControlStateDisabled);
    m_favoriteButton->setTag(favoriteButtonTag);
    addSubview(m_favoriteButton);
    m_hideButton = std::make_shared<kit::Button>(kit::Rect {width - 48, 0, 48, 48});
    m_hideButton->setImage(kit::Image::named("shouqi.png"), kit::ControlStateNormal);
    m_hideButton->setImageEdgeInsets({-5, -6, 0, 0});
    addSubview(m_hideButton);
}

void SendPanelView::slide(bool shown, const std::function<void()>& beforeSlide)
{
    // isShown() and isHidden() compare the top with these same two values exactly, so any other
    // resting position would count as neither.
    const double target = shown ? shownTop() : hiddenTop();
    kit::View::animate(slideDuration, [&] {
        if (beforeSlide)
            beforeSlide();
        setTop(target);
    });
}

kit::Rect SendPanelView::previewFrame(kit::Size size)
{
    // A picture without a usable size fills the whole box, which also keeps the divisions below
    // away from zero.
    if (size.width <= 0 || size.height <= 0)
        return {0, 0, previewSide, previewSide};
    const double r = size.height / size.width;
    // Taller than wide: 200 × 400 gives r = 2, so a width of 63 at x = 31.5 and the full height.
    // Turned round, 400 × 200 gives r = 0.5 and a height of 63 at y = 31.5.
    if (r > 1) {
        const double w = previewSide / r;
        return {(previewSide - w) / 2, 0, w, previewSide};
    }
    const double h = r * previewSide;
    return {0, (previewSide - h) / 2, previewSide, h};
}

void SendPanelView::showPreview(const kit::ImagePtr& image)
{
    m_previewImageView->setImage(image);
    // A null image clears the preview but leaves its frame, as there is no size to fit.
    if (image)
        m_previewImageView->setFrame(previewFrame(image->size()));
}

} // namespace mirel
