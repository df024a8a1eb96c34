/*
 * Counts taps by following the fingers from the first touch to the last lift. A round in which the
 * most fingers down together was exactly m_touches counts as one tap, and the gesture ends once
 * m_taps rounds are done. Between rounds a timer waits on the main run loop: a new touch cancels
 * it, and if it fires first the gesture fails.
 */
#include "Kit/UI/TapGestureRecognizer.h"

#include <cmath>

namespace kit {

namespace {
constexpr double kAllowedMovement = 10;
constexpr double kNextTapWait = 0.35;
}

TapGestureRecognizer::~TapGestureRecognizer() { cancelTimer(); }

void TapGestureRecognizer::cancelTimer()
{
    if (m_timer) {
        RunLoop::main().cancelTimer(m_timer);
        m_timer = 0;
    }
}

void TapGestureRecognizer::reset()
{
    cancelTimer();
    m_tapsSeen = 0;
    m_maxTouches = 0;
    GestureRecognizer::reset();
}

void TapGestureRecognizer::touchesBegan(const TouchSet&, const Event&)
{
    cancelTimer(); // the next tap came in time
    m_maxTouches = std::max(m_maxTouches, liveTouches().size());
    if (m_maxTouches > static_cast<std::size_t>(m_touches))
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    for (auto& t : touches) {
        double d = std::hypot(t->screenLocation.x - t->startScreenLocation.x, t->screenLocation.y - t->startScreenLocation.y);
        // Measured from where the touch began, so slow drift adds up: 6 across and 9 down is about
        // 10.8 and fails.
        if (d > kAllowedMovement) {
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
    // Each round counts its own fingers.
    m_maxTouches = 0;
    if (m_tapsSeen >= m_taps) {
        setState(GestureState::Ended);
        return;
    }
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_timer = RunLoop::main().addTimer(kNextTapWait, 0, [weak, this] {
        if (weak.expired())
            return;
        m_timer = 0;
        if (state() == GestureState::Possible)
            setState(GestureState::Failed);
    });
}

} // namespace kit
