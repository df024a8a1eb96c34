/*
 * Turns finger movement into a pan by following the centre of the live touches in screen
 * coordinates. Touch events move the state from Possible to Began, Changed and Ended, or to
 * Failed, and record the start point and velocity. Translation and velocity are converted to a
 * view's coordinates only when asked for.
 */
#include "Kit/UI/PanGestureRecognizer.h"

#include "Kit/Core/Clock.h"
#include "Kit/UI/View.h"

#include <cmath>

namespace kit {

namespace {
constexpr double kHysteresis = 10;
}

void PanGestureRecognizer::reset()
{
    m_velocityScreen = {};
    GestureRecognizer::reset();
}

Point PanGestureRecognizer::centroidScreen() const
{
    TouchSet live = liveTouches();
    // After the last finger lifts, the previous centre stands in, so the translation can still be
    // read when the pan ends.
    if (live.empty())
        return m_lastScreen;
    double x = 0, y = 0;
    for (auto& t : live) {
        x += t->screenLocation.x;
        y += t->screenLocation.y;
    }
    return {x / live.size(), y / live.size()};
}

void PanGestureRecognizer::touchesBegan(const TouchSet&, const Event&)
{
    if (liveTouches().size() > m_max) {
        // Too many fingers fail only a pan that hasn't begun; one under way keeps its state.
        if (state() == GestureState::Possible)
            setState(GestureState::Failed);
        return;
    }
    Point c = centroidScreen();
    // A finger added before the pan begins restarts the distance from the new centre.
    if (state() == GestureState::Possible)
        m_startScreen = c;
    m_lastScreen = c;
    m_lastTime = Clock::now();
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    Point c = centroidScreen();
    double now = Clock::now();
    double dt = now - m_lastTime;
    // Two moves at the same instant would divide by zero, so the earlier velocity is kept. Moving
    // 5 points in 0.01 s gives 500 points per second.
    if (dt > 0)
        m_velocityScreen = {(c.x - m_lastScreen.x) / dt, (c.y - m_lastScreen.y) / dt};
    m_lastScreen = c;
    m_lastTime = now;
    if (state() == GestureState::Possible) {
        if (liveTouches().size() < m_min)
            return;
        double moved = std::hypot(c.x - m_startScreen.x, c.y - m_startScreen.y);
        // A move of (6, 8) is exactly 10 points and passes; (6, 7) is about 9.2 and waits.
        if (moved < kHysteresis)
            return;
        if (!shouldBeginAt(m_startScreen, c)) {
            setState(GestureState::Failed);
            return;
        }
        setState(GestureState::Began);
        return;
    }
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    if (!liveTouches().empty())
        return;
    if (Clock::now() - m_lastTime > 0.1)
        m_velocityScreen = {}; // the fingers rested before lifting
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
    else
        setState(GestureState::Ended);
}

Point PanGestureRecognizer::toView(Point delta, const View* view) const
{
    if (!view)
        view = this->view();
    if (!view)
        return delta;
    AffineTransform t = view->transformToScreen().inverted();
    // Subtracting the mapped origin cancels the view's position, leaving scale and rotation. For a
    // view at 50 with scale 2, a delta of 20 maps to -15 and the origin to -25, giving 10.
    Point a = t.apply(Point {0, 0}), b = t.apply(delta);
    return {b.x - a.x, b.y - a.y};
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    Point c = centroidScreen();
    return toView({c.x - m_startScreen.x, c.y - m_startScreen.y}, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    // Move the starting point so that the translation reads as given from now on.
    if (!view)
        view = this->view();
    Point c = centroidScreen();
    Point screenDelta = translation;
    if (view) {
        AffineTransform t = view->transformToScreen();
        Point a = t.apply(Point {0, 0}), b = t.apply(translation);
        screenDelta = {b.x - a.x, b.y - a.y};
    }
    // With the centre at x 300, a translation of 10 in a view of scale 2 is 20 on screen, so the
    // start becomes 280.
    m_startScreen = {c.x - screenDelta.x, c.y - screenDelta.y};
}

Point PanGestureRecognizer::velocityInView(const View* view) const { return toView(m_velocityScreen, view); }

} // namespace kit
