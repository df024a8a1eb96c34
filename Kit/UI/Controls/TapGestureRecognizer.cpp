/*
 * Counts taps by following how many fingers are down: a tap is complete when the last finger
 * lifts, and its peak finger count must match the required one. Between taps a timer limits the
 * wait, and the next landing cancels it.
 */
#include "Kit/UI/Controls/TapGestureRecognizer.h"

#include <cmath>

namespace kit {

namespace {
constexpr double kAllowedMovement = 10;
constexpr double kNextTapWait = 0.35;
}

void TapGestureRecognizer::reset()
{
    m_tapsSeen = 0;
    m_maxTouches = 0;
    GestureRecognizer::reset();
}

void TapGestureRecognizer::touchesBegan(const TouchSet&, const Event&)
{
    cancelTimer(); // the next tap came in time
    // Fingers may land one after another, so the peak is kept; at the lift the live count is
    // already zero.
    m_maxTouches = std::max(m_maxTouches, liveTouches().size());
    if (m_maxTouches > static_cast<std::size_t>(m_touches))
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    for (auto& t : touches) {
        if (t->distanceFromStart() > kAllowedMovement) {
            setState(GestureState::Failed);
            return;
        }
    }
}

void TapGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    if (!liveTouches().empty())
        return; // the other fingers are still down
    if (m_maxTouches != static_cast<std::size_t>(m_touches)) {
        setState(GestureState::Failed);
        return;
    }
    ++m_tapsSeen;
    // Each tap of a series must reach the finger count by itself.
    m_maxTouches = 0;
    if (m_tapsSeen >= m_taps) {
        setState(GestureState::Ended);
        return;
    }
    startTimer(kNextTapWait, [this] {
        if (state() == GestureState::Possible)
            setState(GestureState::Failed);
    });
}

} // namespace kit
