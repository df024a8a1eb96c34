#include "Kit/UI/Controls/ActivityIndicator.h"

#include "Kit/Core/Clock.h"
#include "Kit/Graphics/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kit {

namespace {
constexpr int kSpokes = 12;
constexpr double kTurn = 1.0; // seconds for a full turn

Size sizeFor(ActivityIndicatorStyle style)
{
    return style == ActivityIndicatorStyle::WhiteLarge ? Size {37, 37} : Size {20, 20};
}

Color colorFor(ActivityIndicatorStyle style)
{
    return style == ActivityIndicatorStyle::Gray ? Color::gray(0.5) : Color::white();
}
} // namespace

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style)
    : View(Rect {{0, 0}, sizeFor(style)})
    , m_style(style)
    , m_color(colorFor(style))
{
    setUserInteractionEnabled(false);
    setHidden(true);
}

void ActivityIndicator::setStyle(ActivityIndicatorStyle style)
{
    m_style = style;
    m_color = colorFor(style);
    setNeedsDisplay();
}

void ActivityIndicator::setColor(const Color& color)
{
    m_color = color;
    setNeedsDisplay();
}

void ActivityIndicator::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    if (!m_animating)
        setHidden(hides);
}

void ActivityIndicator::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    m_start = Clock::now();
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicator::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
}

int ActivityIndicator::leadingSpoke(double now) const
{
    if (!m_animating)
        return 0;
    double t = std::fmod(std::max(0.0, now - m_start), kTurn) / kTurn;
    return static_cast<int>(t * kSpokes) % kSpokes;
}

double ActivityIndicator::nextContentChange(double now) const
{
    if (!m_animating)
        return std::numeric_limits<double>::infinity();
    const double step = kTurn / kSpokes;
    const double t = std::max(0.0, now - m_start);
    return std::max(m_start + (std::floor(t / step + 1e-9) + 1) * step, now + 1e-3);
}

Size ActivityIndicator::sizeThatFits(Size) const { return sizeFor(m_style); }

void ActivityIndicator::draw(Canvas& canvas, const Rect&)
{
    Rect b = bounds();
    double radius = std::min(b.width(), b.height()) / 2;
    double inner = radius * 0.45, width = std::max(1.5, radius * 0.16);
    int lead = leadingSpoke(Clock::now());
    for (int i = 0; i < kSpokes; ++i) {
        double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / kSpokes;
        int behind = (lead - i + kSpokes) % kSpokes;
        double alpha = 1.0 - 0.75 * behind / (kSpokes - 1);
        Point a {b.midX() + inner * std::cos(angle), b.midY() + inner * std::sin(angle)};
        Point c {b.midX() + (radius - width / 2) * std::cos(angle), b.midY() + (radius - width / 2) * std::sin(angle)};
        Path spoke;
        spoke.moveTo(a);
        spoke.lineTo(c);
        canvas.strokePath(spoke, m_color.withAlpha(m_color.a * alpha), width, LineCap::Round);
    }
}

std::optional<Rect> ActivityIndicator::paintedArea(const Rect& bounds) const
{ return bounds.united(this->bounds()); }

} // namespace kit
