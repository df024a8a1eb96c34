/*
 * Spaces dots evenly around a circle and animates them through opacity and colour alone, leaving
 * their positions fixed. Creating and placing dots are separate steps, so setObjectSize must run
 * after each rebuild to give the new dots their frames. A repeating timer then calls next, which
 * moves every tag on and derives the dot's opacity from it.
 */
#include "Main/Widgets/TFIndicatorView.h"

#include "Kit/Core/Timer.h"
#include "Kit/Core/Weak.h"

#include <cmath>
#include <numbers>

namespace mirel {

TFIndicatorView::TFIndicatorView(const kit::Rect& frame)
    : kit::View(frame)
{
    makeDots();
    setObjectSize({10, 10});
    setBackgroundColor(kit::Color::clear());
}

void TFIndicatorView::makeDots()
{
    for (auto& dot : m_sviews)
        dot->removeFromSuperview();
    m_sviews.clear();
    for (unsigned i = 0; i < m_numOfObjects; ++i) {
        auto dot = std::make_shared<kit::View>();
        dot->setTag(i);
        m_sviews.push_back(dot);
        addSubview(dot);
    }
}

void TFIndicatorView::setNumOfObjects(unsigned count)
{
    m_numOfObjects = count;
    makeDots();
    setObjectSize(m_objectSize);
    // A running indicator keeps the tick that suits the new count (none without dots).
    if (m_animateTimer) {
        m_animateTimer.reset();
        startAnimating();
    }
}

void TFIndicatorView::setObjectSize(kit::Size size)
{
    m_objectSize = size;
    kit::Rect f = frame();
    // Taking off half the dot's longer side keeps dots within the frame: 40 by 40 with 10 by 10
    // dots gives 20 - 5 = 15.
    double r = std::min(f.width(), f.height()) / 2 - std::max(size.width, size.height) / 2;
    for (std::size_t i = 0; i < m_sviews.size(); ++i) {
        auto& dot = m_sviews[i];
        dot->setFrame({0, 0, size.width, size.height});
        double angle = std::numbers::pi / 4 + i * 2 * std::numbers::pi / m_numOfObjects;
        dot->setCenter(pointWithDistance(static_cast<float>(r), static_cast<float>(angle)));
    }
}

kit::Point TFIndicatorView::pointWithDistance(float distance, float angle) const
{
    kit::Rect f = frame();
    return {f.width() / 2 + distance * std::cos(angle), f.height() / 2 + distance * std::sin(angle)};
}

void TFIndicatorView::startAnimating()
{
    // Without dots there is nothing to move: no tick (its interval would be 1 / 0).
    if (!m_animateTimer && m_numOfObjects > 0) {
        // A full lap takes one second whatever the count: 10 dots tick every 0.1 s.
        double interval = 0.5 / (m_numOfObjects * 0.5);
        m_animateTimer = kit::Timer::scheduled(interval, true, kit::bindWeak(this, &TFIndicatorView::next));
    }
    setHidden(false);
}

void TFIndicatorView::stopAnimating()
{
    if (m_animateTimer)
        m_animateTimer->invalidate();
    m_animateTimer.reset();
    setHidden(true);
}

bool TFIndicatorView::isAnimating() const { return m_animateTimer && m_animateTimer->isValid(); }

void TFIndicatorView::next()
{
    if (m_numOfObjects == 0)
        return;
    const double n = m_numOfObjects;
    for (auto& dot : m_sviews) {
        // Tags count down and wrap, so the dot at 0 becomes the brightest and the next index
        // follows a tick later.
        std::int64_t tag = dot->tag() - 1;
        if (tag < 0)
            tag = m_numOfObjects - 1;
        dot->setTag(tag);
        // With 10 dots, tag 9 gives (9 - 2.5 + 1) / 10 = 0.75, tag 2 gives 0.05, and tags 1 and 0
        // clamp to 0.
        dot->setAlpha(std::max(0.0, (tag - n / 4 + 1) / n));
        dot->setBackgroundColor(m_color);
    }
}

} // namespace mirel
