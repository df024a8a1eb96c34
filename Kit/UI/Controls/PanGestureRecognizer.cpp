/*
 * Tracks the mean position of the live fingers, the centroid, in screen coordinates and derives
 * translation and velocity from it. Translation is the last centroid minus an origin set at
 * touch-down; velocity is the slope across a short queue of timed samples. When the number of
 * fingers changes, origin and samples must be shifted before a new sample is noted, or the jump
 * would count as movement. Results are converted to a view's coordinates only when asked for, and
 * reset clears the finger count so that the next touch starts afresh.
 */
#include "Kit/UI/Controls/PanGestureRecognizer.h"

#include "Kit/Core/Clock.h"
#include "Kit/UI/Views/View.h"

#include <cmath>

namespace kit {

namespace {
constexpr double kVelocityWindow = 0.1;

// A screen vector in a view's coordinates: the inverse of the view's rotation and scale.
Point vectorInView(Point v, const View* view)
{
    if (!view)
        return v;
    AffineTransform t = view->transformToScreen();
    // A vector has length and direction but no position, so the view's offset must not be applied.
    t.tx = t.ty = 0;
    return t.inverted().apply(v);
}

Point vectorToScreen(Point v, const View* view)
{
    if (!view)
        return v;
    AffineTransform t = view->transformToScreen();
    t.tx = t.ty = 0;
    return t.apply(v);
}
} // namespace

Point PanGestureRecognizer::centroid() const
{
    TouchSet live = liveTouches();
    // With no finger down there is nothing to average, and the last known position stands, which
    // also avoids dividing by zero.
    if (live.empty())
        return m_lastCentroid;
    double x = 0, y = 0;
    for (auto& t : live) {
        x += t->screenLocation.x;
        y += t->screenLocation.y;
    }
    return {x / live.size(), y / live.size()};
}

void PanGestureRecognizer::rebase()
{
    // A finger added or lifted moves the centroid without any movement: keep the translation.
    std::size_t count = liveTouches().size();
    if (count == m_lastCount || count == 0)
        return;
    Point c = centroid();
    if (m_lastCount > 0) {
        // Moving the origin by the centroid's jump leaves the difference unchanged. With the
        // origin at 90 and a finger at 100, a second finger landing at 200 moves the centroid to
        // 150 and the origin to 140: the translation is still 10.
        m_origin.x += c.x - m_lastCentroid.x;
        m_origin.y += c.y - m_lastCentroid.y;
        // The samples shift too, or the jump would show up as a burst of velocity.
        for (auto& s : m_samples) {
            s.position.x += c.x - m_lastCentroid.x;
            s.position.y += c.y - m_lastCentroid.y;
        }
    }
    m_lastCentroid = c;
    m_lastCount = count;
}

void PanGestureRecognizer::noteSample(double time)
{
    Point c = centroid();
    m_lastCentroid = c;
    m_samples.push_back({time, c});
    // Keep one sample older than the window, so a slow last step still has a base.
    while (m_samples.size() > 2 && m_samples[1].time < time - kVelocityWindow)
        m_samples.pop_front();
}

Point PanGestureRecognizer::screenTranslation() const
{
    Point c = m_lastCentroid;
    return {c.x - m_origin.x, c.y - m_origin.y};
}

Point PanGestureRecognizer::translationInView(const View* view) const
{
    return vectorInView(screenTranslation(), view ? view : this->view());
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view)
{
    Point s = vectorToScreen(translation, view ? view : this->view());
    // Solves translation = centroid - origin for the origin, so later movement adds to the value
    // given here.
    m_origin = {m_lastCentroid.x - s.x, m_lastCentroid.y - s.y};
}

Point PanGestureRecognizer::velocityInView(const View* view) const
{
    Point v = m_velocity;
    // While fingers are down the velocity is worked out from the samples; after the last one
    // lifts, the stored value is used.
    if (!m_ended && m_samples.size() >= 2) {
        auto& a = m_samples.front();
        auto& b = m_samples.back();
        double dt = b.time - a.time;
        if (dt > 0)
            v = {(b.position.x - a.position.x) / dt, (b.position.y - a.position.y) / dt};
    }
    return vectorInView(v, view ? view : this->view());
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (liveTouches().size() > maximumNumberOfTouches) {
        // Too many fingers fail a gesture that has not begun, but leave a running one alone; the
        // next move rebases for the new count.
        if (state() == GestureState::Possible)
            setState(GestureState::Failed);
        return;
    }
    if (m_lastCount == 0) {
        m_lastCentroid = centroid();
        m_origin = m_lastCentroid;
        m_lastCount = liveTouches().size();
        m_samples.clear();
        m_ended = false;
        m_velocity = {};
    } else {
        rebase();
    }
    noteSample(event.timestamp);
}

void PanGestureRecognizer::touchesMoved(const TouchSet& touches, const Event& event)
{
    rebase();
    noteSample(event.timestamp);
    if (state() == GestureState::Possible) {
        if (liveTouches().size() < minimumNumberOfTouches)
            return;
        Point t = screenTranslation();
        // Still possible: later moves are measured from the same origin, so short steps add up to
        // the threshold.
        if (std::hypot(t.x, t.y) < hysteresis)
            return;
        if (!shouldBeginWithTranslation(t)) {
            setState(GestureState::Failed);
            return;
        }
        setState(GestureState::Began);
        return;
    }
    if (state() == GestureState::Began || state() == GestureState::Changed)
        setState(GestureState::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, const Event& event)
{
    // The lifted fingers' last positions count as the final sample.
    Point sum {};
    for (auto& t : touches)
        sum = {sum.x + t->screenLocation.x, sum.y + t->screenLocation.y};
    if (liveTouches().empty()) {
        // The lifted fingers' mean is comparable with the last centroid only if they are all the
        // fingers it was made from. Otherwise the old centroid stays, to avoid a jump.
        if (!touches.empty() && m_lastCount == touches.size())
            m_lastCentroid = {sum.x / touches.size(), sum.y / touches.size()};
        // Stamped with the time of lifting, so a pause counts: after a rest of 0.2 s, trimming
        // leaves two samples at the same place and the velocity is 0.
        m_samples.push_back({event.timestamp, m_lastCentroid});
        while (m_samples.size() > 2 && m_samples[1].time < event.timestamp - kVelocityWindow)
            m_samples.pop_front();
        m_velocity = {};
        if (m_samples.size() >= 2) {
            auto& a = m_samples.front();
            auto& b = m_samples.back();
            double dt = b.time - a.time;
            if (dt > 0)
                m_velocity = {(b.position.x - a.position.x) / dt, (b.position.y - a.position.y) / dt};
        }
        // Set before the state changes, so that whoever reads the velocity from then on gets the
        // stored value.
        m_ended = true;
        if (state() == GestureState::Began || state() == GestureState::Changed)
            setState(GestureState::Ended);
        else if (state() == GestureState::Possible)
            setState(GestureState::Failed);
        return;
    }
    rebase();
    noteSample(event.timestamp);
    if (liveTouches().size() < minimumNumberOfTouches && (state() == GestureState::Began || state() == GestureState::Changed))
        setState(GestureState::Ended);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, const Event& event)
{
    m_velocity = {};
    m_ended = true;
    GestureRecognizer::touchesCancelled(touches, event);
}

void PanGestureRecognizer::reset()
{
    GestureRecognizer::reset();
    m_lastCount = 0;
    m_samples.clear();
    m_ended = false;
    m_velocity = {};
}

} // namespace kit
