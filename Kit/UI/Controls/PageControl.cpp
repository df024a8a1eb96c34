/*
 * Draws a centred row of page dots and turns taps into page steps. The page count and current page
 * are kept consistent by the setters, and sizing, drawing and the painted area share one width
 * calculation. Only a tap that changes the page sends an action; setting the page from code just
 * redraws.
 */
#include "Kit/UI/Controls/PageControl.h"

#include "Kit/Graphics/Canvas.h"

namespace kit {

namespace {
constexpr double kDot = 7;
constexpr double kPitch = 16; // from one dot's centre to the next
constexpr double kHeight = 37;
}

std::string PageControl::debugDescription() const
{
    // The page counts from 0, so the last of three reads page=2/3.
    return "page=" + std::to_string(m_current) + "/" + std::to_string(m_pages);
}

void PageControl::setNumberOfPages(int pages)
{
    m_pages = std::max(0, pages);
    // Clamps the current page to the new count: page 4 of 5 becomes 2 when 3 pages remain.
    setCurrentPage(m_current);
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page)
{
    // Zero pages is handled apart because clamp needs its upper bound no lower than 0.
    m_current = m_pages == 0 ? 0 : std::clamp(page, 0, m_pages - 1);
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(const Color& color)
{
    m_dotColor = color;
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(const Color& color)
{
    m_currentColor = color;
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(int pages)
{
    if (pages <= 0)
        return {0, kHeight};
    // Three pages take 2 * 16 + 7 = 39 points.
    return {(pages - 1) * kPitch + kDot, kHeight};
}

Size PageControl::sizeThatFits(Size) const { return sizeForNumberOfPages(m_pages); }

void PageControl::draw(Canvas& canvas, const Rect&)
{
    if (m_pages == 0 || (m_pages == 1 && m_hidesForSinglePage))
        return;
    Rect b = bounds();
    double width = sizeForNumberOfPages(m_pages).width;
    double x = b.midX() - width / 2, y = b.midY() - kDot / 2;
    for (int i = 0; i < m_pages; ++i)
        canvas.fillEllipse({x + i * kPitch, y, kDot, kDot}, i == m_current ? m_currentColor : m_dotColor);
}

void PageControl::trackingEnded(const Touch& touch, bool inside)
{
    if (!inside || m_pages == 0)
        return;
    Point p = touch.locationInView(this);
    int page = p.x >= bounds().midX() ? m_current + 1 : m_current - 1;
    page = std::clamp(page, 0, m_pages - 1);
    if (page == m_current)
        return;
    m_current = page;
    setNeedsDisplay();
    sendActions(ValueChanged);
}

std::optional<Rect> PageControl::paintedArea(const Rect& bounds) const
{
    Rect b = this->bounds();
    double width = sizeForNumberOfPages(m_pages).width;
    // A long row can be wider than the bounds, so its own rectangle is added.
    return bounds.united(b).united({b.midX() - width / 2, b.midY() - kDot / 2, width, kDot});
}

} // namespace kit
