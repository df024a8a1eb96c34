/*
 * Turns the distance between the first two live touches into a scale and its rate of change.
 * touchesBegan stores distance and time when two fingers are down, touchesMoved divides by that
 * distance and drives the state from Possible through Began to Changed, and touchesEnded ends or
 * fails the gesture.
 */
#include "Kit/UI/PinchGestureRecognizer.h"

#include "Kit/Core/Clock.h"

#include <cmath>

namespace kit {

namespace {
constexpr double kHysteresis = 5;
}

void PinchGestureRecognizer::reset()
{
    m_startDistance = 0;
    m_scale = 1;
    m_velocity = 0;
    GestureRecognizer::reset();
}

double PinchGestureRecognizer::distance() const
{
    TouchSet live = liveTouches();
    if (live.size() < 2)
        return 0;
    return std::hypot(live[0]->screenLocation.x - live[1]->screenLocation.x, live[0]->screenLocation.y - live[1]->screenLocation.y);
}

void PinchGestureRecognizer::setScale(double scale)
{
    // The scale counts from now on against the current distance divided by `scale`.
    double d = distance();
    // At 150 points apart, a scale of 1 makes 150 the new start, so moving on to 165 reads as 1.1.
    if (d > 0 && scale > 0)
        m_startDistance = d / scale;
    m_scale = scale;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, const Event&)
{
    if (liveTouches().size() > 2 && state() == GestureState::Possible) {
        setState(GestureState::Failed);
        return;
    }
    if (liveTouches().size() == 2) {
        m_startDistance = distance();
        m_lastTime = Clock::now();
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, const Event&)
{
    double d = distance();
    if (d <= 0 || m_startDistance <= 0)
        return;
    double now = Clock::now();
    double scale = d / m_startDistance;
    if (now > m_lastTime)
        m_velocity = (scale - m_scale) / (now - m_lastTime);
    m_lastTime = now;
    if (state() == GestureState::Possible) {
        // From a start of 100 points, 104 still waits and 105 begins with a scale of 1.05.
        if (std::fabs(d - m_startDistance) < kHysteresis)
            return;
        m_scale = scale;
        setState(GestureState::Began);
        return;
    }
    m_scale = scale;
    setState(GestureState::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    // Before the pinch began, lifting one of two fingers does not fail it; only lifting the last
    // one does.
    if (state() == GestureState::Possible) {
        if (liveTouches().empty())
            setState(GestureState::Failed);
        return;
    }
    if (liveTouches().size() < 2)
        setState(GestureState::Ended);
}

} // namespace kit
