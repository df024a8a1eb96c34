/*
 * Draws two fixed lines of text and a patch that counts touches. A touch that begins inside the
 * patch sets the pressed flag, and one that ends inside it while the flag is set raises the count
 * and has the caption made again. Drawing only reads this state, so the handlers ask for a new
 * display after changing it.
 */
#include "Desktop/StartingView.h"

#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/Font.h"

#include <cstdio>

namespace mirel::desktop {

namespace {
const kit::Color kTextGrey = kit::Color::rgb255(100, 100, 100);
const kit::Color kThemeGreen = kit::Color::rgb255(65, 190, 115);
const kit::Color kIdleGrey = kit::Color::rgb255(220, 220, 220);
const kit::Color kPressedGrey = kit::Color::rgb255(190, 190, 190);
}

StartingView::StartingView(const kit::Rect& frame)
    : View(frame)
{
    m_title = std::make_unique<kit::TextLayout>("Mirel", kit::Font::boldSystem(34), kit::Color::rgb255(50, 50, 50));
    m_subtitle = std::make_unique<kit::TextLayout>("Mirel is starting…", kit::Font::system(17), kTextGrey);
    rebuildCaption();
}

kit::Rect StartingView::touchCheckFrame() const
{
    kit::Rect b = bounds();
    // In bounds of 320 × 480 at the origin, x is (320 - 200) / 2 = 60 and y is 240 + 60 - 22 =
    // 278, so the patch reaches from 278 to 322.
    return {b.x() + (b.width() - 200) / 2, b.y() + b.height() / 2 + 60 - 22, 200, 44};
}

void StartingView::rebuildCaption()
{
    std::string text = m_touches == 0 ? "Touch here to check input" : "Touches: " + std::to_string(m_touches);
    m_caption = std::make_unique<kit::TextLayout>(text, kit::Font::system(15), m_touches ? kit::Color::white() : kTextGrey);
}

void StartingView::draw(kit::Canvas& canvas, const kit::Rect& rect)
{
    kit::Rect b = bounds();
    auto centredAt = [&](const kit::TextLayout& layout, double y) {
        canvas.drawText(layout, {b.x() + (b.width() - layout.size().width) / 2, y});
    };
    centredAt(*m_title, b.y() + b.height() / 2 - 90);
    centredAt(*m_subtitle, b.y() + b.height() / 2 - 30);
    kit::Rect check = touchCheckFrame();
    // Pressed comes before the count, so a patch that is already green turns grey while it is
    // held.
    canvas.fillRoundedRect(check, 8, m_pressed ? kPressedGrey : m_touches ? kThemeGreen : kIdleGrey);
    canvas.drawText(*m_caption, {check.midX() - m_caption->size().width / 2, check.midY() - m_caption->size().height / 2});
}

void StartingView::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    if (!touches.empty() && touchCheckFrame().contains(touches.front()->locationInView(this))) {
        m_pressed = true;
        setNeedsDisplay();
    }
}

void StartingView::touchesEnded(const kit::TouchSet& touches, const kit::Event& event)
{
    // A touch that began outside the patch never set the flag, so ending inside does not count.
    if (!m_pressed)
        return;
    m_pressed = false;
    if (!touches.empty() && touchCheckFrame().contains(touches.front()->locationInView(this))) {
        ++m_touches;
        rebuildCaption();
        std::printf("mirel: touch check %d\n", m_touches);
        std::fflush(stdout);
    }
    // Reached as well when the touch ended outside: nothing is counted, but the pressed grey must
    // go.
    setNeedsDisplay();
}

void StartingView::touchesCancelled(const kit::TouchSet& touches, const kit::Event& event)
{
    m_pressed = false;
    setNeedsDisplay();
}

} // namespace mirel::desktop
