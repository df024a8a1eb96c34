/*
 * Turns the distance between two fingers into a scale relative to a starting distance, with a
 * velocity from successive moves. The start is taken when the second finger lands, and setScale
 * can shift it during the gesture. Scale and velocity are updated before the state changes, even
 * while the gesture is only possible.
 */
#include "Kit/UI/Controls/PinchGestureRecognizer.h"

#include <cmath>

namespace kit {

namespace {
constexpr double kBeginDistance = 8; // points of change in the fingers' distance
}

double PinchGestureRecognizer::spread() const
{
    TouchSet live = liveTouches();
    if (live.size() < 2)
        return 0;
    Point a = live[0]->screenLocation, b = live[1]->screenLocation;
    return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::setScale(double scale)
{
    // The next movement counts from here.
    double s = spread();
    // With the fingers 200 apart, setting scale 1 makes 200 the start, so 300 then gives 1.5.
    if (s > 0 && scale > 0)
        m_startSpread = s / scale;
    m_scale = scale;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    TouchSet live = liveTouches();
    if (live.size() > 2) {
        if (state() == GestureState::Possible)
            setState(GestureState::Failed);
        return;
    }
    if (live.size() == 2 && state() == GestureState::Possible) {
        m_startSpread = spread();
        m_scale = 1;
        m_lastTime = event.timestamp;
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    // Also keeps the division below from a zero start.
    if (liveTouches().size() < 2 || m_startSpread <= 0)
        return;
    double s = spread();
    double newScale = s / m_startSpread;
    double dt = event.timestamp - m_lastTime;
    if (dt > 0)
        m_velocity = (newScale - m_scale) / dt;
    m_lastTime = event.timestamp;
    m_scale = newScale;
    if (state() == GestureState::Possible) {
        // From a start of 100, the gesture begins at 108 or 92, with the scale already at 1.08 or
        // 0.92.
        if (std::fabs(s - m_startSpread) >= kBeginDistance)
            setState(GestureState::Began);
        return;
    }
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (liveTouches().size() >= 2)
        return;
    // One finger lifted before the gesture began leaves it possible, so another may land and start
    // a new measurement.
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Ended);
    else if (state() == GestureState::Possible && liveTouches().empty())
        setState(GestureState::Failed);
}

void PinchGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_startSpread = 0;
    m_scale = 1;
    m_velocity = 0;
}

} // namespace kit
