/*
 * Recognizes a press held in place: touching down starts a one-shot timer on the main run loop,
 * and the gesture begins if the timer fires while the state is still Possible. Moving too far or
 * lifting first cancels the timer and fails it.
 */
#include "Kit/UI/LongPressGestureRecognizer.h"

#include <cmath>

namespace kit {

LongPressGestureRecognizer::~LongPressGestureRecognizer() { cancelTimer(); }

void LongPressGestureRecognizer::cancelTimer()
{
    // Zero means no timer is pending, so a repeated call does nothing.
    if (m_timer) {
        RunLoop::main().cancelTimer(m_timer);
        m_timer = 0;
    }
}

void LongPressGestureRecognizer::reset()
{
    cancelTimer();
    GestureRecognizer::reset();
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event&)
{
    if (liveTouches().size() > 1) {
        setState(GestureState::Failed);
        return;
    }
    cancelTimer();
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_timer = RunLoop::main().addTimer(m_duration, 0, [weak, this] {
        if (weak.expired())
            return;
        // Cleared before setState so that a reset it causes does not cancel a spent timer.
        m_timer = 0;
        if (state() == GestureState::Possible && !liveTouches().empty())
            setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    if (state() == GestureState::Possible) {
        for (auto& t : touches) {
            // Straight-line distance from the starting point: 6 across and 8 down count as 10.
            if (std::hypot(t->screenLocation.x - t->startScreenLocation.x, t->screenLocation.y - t->startScreenLocation.y) > m_movement) {
                cancelTimer();
                setState(GestureState::Failed);
                return;
            }
        }
        return;
    }
    setState(GestureState::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    cancelTimer();
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
    else
        setState(GestureState::Ended);
}

} // namespace kit
