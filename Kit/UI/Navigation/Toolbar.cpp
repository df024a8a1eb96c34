/*
 * Shows a row of bar button items and spreads leftover width over the flexible spaces. setItems()
 * turns the items into subviews, layoutSubviews() places these from left to right, and draw()
 * paints the background with a hairline on top. m_views and m_viewItems run in parallel and must
 * change together.
 */
#include "Kit/UI/Navigation/Toolbar.h"

#include "Kit/Graphics/Canvas.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Views/Screen.h"

#include <algorithm>

namespace kit {

namespace {
constexpr double kToolbarMargin = 16;
constexpr double kSpacing = 8;
}

Toolbar::Toolbar(const Rect& frame)
    : View(frame)
{
    setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
}

void Toolbar::setItems(std::vector<BarButtonItemPtr> items)
{
    for (auto& v : m_views)
        v->removeFromSuperview();
    m_views.clear();
    m_viewItems.clear();
    std::erase(items, nullptr);
    m_items = std::move(items);
    for (auto& item : m_items)
        if (auto v = NavigationBar::viewForItem(item, m_tint)) {
            // Items without a view, such as spaces, get no entry, so layout matches views to items
            // by pointer.
            m_views.push_back(v);
            m_viewItems.push_back(item.get());
            addSubview(v);
        }
    setNeedsLayout();
}

void Toolbar::setBarTintColor(std::optional<Color> color)
{
    m_barTint = color;
    setNeedsDisplay();
}

void Toolbar::setTintColor(const Color& color)
{
    m_tint = color;
    // Views take the tint when they are made, so a new tint rebuilds them all.
    setItems(m_items);
}

void Toolbar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    setNeedsDisplay();
}

void Toolbar::layoutSubviews()
{
    Rect b = bounds();
    double fixed = 0;
    int flexible = 0;
    std::size_t index = 0;
    for (auto& item : m_items) {
        if (item->kind() == BarButtonItem::Kind::FixedSpace)
            fixed += item->width();
        else if (item->kind() == BarButtonItem::Kind::FlexibleSpace)
            ++flexible;
        else if (index < m_views.size() && m_viewItems[index] == item.get())
            fixed += m_views[index++]->frame().width() + kSpacing;
    }
    // Each view counted one gap after itself, so the last gap is given back. With a width of 320,
    // two views of 40 and one flexible space, 320 - 32 - 96 + 8 leaves 200; the views start at 16
    // and 264, and the second ends at 304.
    double room = std::max(0.0, b.width() - 2 * kToolbarMargin - fixed + (index > 0 ? kSpacing : 0));
    double share = flexible > 0 ? room / flexible : 0;
    double x = kToolbarMargin;
    index = 0;
    for (auto& item : m_items) {
        if (item->kind() == BarButtonItem::Kind::FixedSpace) {
            x += item->width();
        } else if (item->kind() == BarButtonItem::Kind::FlexibleSpace) {
            x += share;
        } else if (index < m_views.size() && m_viewItems[index] == item.get()) {
            View& v = *m_views[index++];
            Rect f = v.frame();
            v.setFrame({x, std::max(0.0, (b.height() - f.height()) / 2), f.width(), f.height()});
            x += f.width() + kSpacing;
        }
    }
}

void Toolbar::draw(Canvas& canvas, const Rect& rect)
{
    Rect b = bounds();
    Color fill = m_barTint.value_or(Color::gray(0.97));
    // Taking the smaller alpha keeps a tint that is already more transparent.
    if (m_translucent)
        fill = fill.withAlpha(std::min(fill.a, 0.92));
    canvas.fillRect(b, fill);
    // One device pixel: half a point at a scale of 2.
    double hairline = 1.0 / Screen::main().scale();
    canvas.fillRect({b.x(), b.y(), b.width(), hairline}, Color::gray(0, 0.3));
}

std::optional<Rect> Toolbar::paintedArea(const Rect& bounds) const
{ return bounds.united(this->bounds()); }

} // namespace kit
