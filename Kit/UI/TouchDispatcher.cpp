/*
 * Turns batches of raw finger input into Touch objects that live from finger down to lift or
 * cancel, and hands them out. Each batch first updates the touches, then goes to the gesture
 * recognisers, then to the views, and only then are finished touches forgotten. The view and
 * recognisers are chosen once, when the finger lands, and stay with the touch wherever it moves.
 * m_viewHasBegun records which touches a view has been told about, so that deliverToViews and
 * cancelTouchesForViews agree on who is owed an ending.
 */
#include "Kit/UI/TouchDispatcher.h"

#include "Kit/Core/Clock.h"
#include "Kit/UI/GestureRecognizer.h"
#include "Kit/UI/Keyboard.h"
#include "Kit/UI/View.h"
#include "Kit/UI/Window.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
constexpr double kMultiTapInterval = 0.35;
constexpr double kMultiTapDistance = 25;
}

// A screen point in a view's coordinates; with no view, in the touch's window's.
static Point screenPointIn(const Touch& touch, Point screenPoint, const View* inView)
{
    if (!inView) {
        if (auto w = touch.window.lock())
            return w->convertFromScreen(screenPoint);
        return screenPoint;
    }
    return inView->transformToScreen().inverted().apply(screenPoint);
}

Point Touch::locationInView(const View* inView) const { return screenPointIn(*this, screenLocation, inView); }

Point Touch::previousLocationInView(const View* inView) const { return screenPointIn(*this, previousScreenLocation, inView); }

double Touch::distanceFromStart() const
{
    // The straight-line distance from the start, not the length of the path: a finger that wanders
    // off and comes back measures near 0.
    return std::hypot(screenLocation.x - startScreenLocation.x, screenLocation.y - startScreenLocation.y);
}

TouchSet Event::touchesForView(const View* view) const
{
    TouchSet out;
    // A null view matches the touches that hit nothing or whose view has since gone.
    for (auto& t : allTouches)
        if (t->view.lock().get() == view)
            out.push_back(t);
    return out;
}

TouchSet Event::touchesForGestureRecognizer(const GestureRecognizer* recognizer) const
{
    TouchSet out;
    for (auto& t : allTouches)
        if (recognizer && recognizer->isTracking(*t))
            out.push_back(t);
    return out;
}

TouchDispatcher& TouchDispatcher::shared()
{
    static TouchDispatcher dispatcher;
    return dispatcher;
}

Event TouchDispatcher::makeEvent(double now) const
{
    Event e;
    e.timestamp = now;
    for (auto& [id, t] : m_touches)
        e.allTouches.push_back(t);
    return e;
}

void TouchDispatcher::handle(const std::vector<Input>& changes)
{
    double now = Clock::now();
    TouchSet changed;
    for (auto& c : changes) {
        auto it = m_touches.find(c.identifier);
        if (c.phase == TouchPhase::Began) {
            if (it != m_touches.end())
                continue; // the finger is already down
            // The software keyboard takes the touches that land on it.
            if (Keyboard::shared().isVisible() && Keyboard::shared().shownFrame().contains(c.screenPoint))
                continue;
            auto touch = std::make_shared<Touch>();
            touch->identifier = c.identifier;
            touch->phase = TouchPhase::Began;
            touch->timestamp = touch->startTimestamp = now;
            touch->screenLocation = touch->previousScreenLocation = touch->startScreenLocation = c.screenPoint;
            // The interval runs from the last lift to this landing. After a single tap lifted at
            // time 1.0, a touch at 1.2 and 10 away gets tapCount 2; one at 1.5 is 0.5 later, over
            // the limit, and starts again at 1.
            bool again = now - m_lastTapTime <= kMultiTapInterval
                && std::hypot(c.screenPoint.x - m_lastTapPoint.x, c.screenPoint.y - m_lastTapPoint.y) <= kMultiTapDistance;
            touch->tapCount = again ? m_lastTapCount + 1 : 1;
            auto [window, hit] = Window::hitTestScreen(c.screenPoint);
            if (hit) {
                touch->view = hit->weak_from_this();
                touch->window = window;
                for (auto& r : GestureRecognizer::recognizersForTouch(hit, *touch)) {
                    r->beginTracking(touch);
                    touch->gestureRecognizers.push_back(r);
                    // Kept in this touch's order, deepest view's first: a recogniser known from an
                    // earlier touch moves behind the deeper ones made since (a view added later
                    // under it would otherwise lose every tap to its ancestor's recogniser).
                    std::erase_if(m_recognizers, [&](auto& w) { return w.lock() == r; });
                    m_recognizers.push_back(r);
                }
            }
            // Stored even when nothing was hit, so the finger's later input still finds its touch,
            // though no view receives it.
            m_touches[c.identifier] = touch;
            changed.push_back(touch);
        } else {
            // A finger whose landing was not taken, such as one that came down on the keyboard,
            // stays ignored until it lands anew.
            if (it == m_touches.end())
                continue;
            TouchPtr touch = it->second;
            touch->previousScreenLocation = touch->screenLocation;
            // A cancelled touch keeps its last known location instead of taking the one that came
            // with the cancel.
            if (c.phase != TouchPhase::Cancelled)
                touch->screenLocation = c.screenPoint;
            touch->phase = c.phase;
            touch->timestamp = now;
            changed.push_back(touch);
        }
    }
    if (changed.empty())
        return;

    // Made after the whole batch is applied and before finished touches are erased, so allTouches
    // still includes the ones ending now.
    Event event = makeEvent(now);
    // Gesture recognisers see each moment before the views do, deepest view's first.
    std::erase_if(m_recognizers, [](auto& w) { return w.expired(); });
    // A copy, so the loops here stay valid if a callback changes m_recognizers.
    auto recognizers = m_recognizers;
    for (auto& w : recognizers)
        if (auto r = w.lock())
            r->deliver(changed, event);

    // A touch that got cancelledForView set while the recognisers ran is skipped here, so its view
    // does not see this change.
    deliverToViews(changed, event);

    for (auto& t : changed) {
        if (t->phase != TouchPhase::Ended && t->phase != TouchPhase::Cancelled)
            continue;
        if (t->phase == TouchPhase::Ended) {
            m_lastTapPoint = t->screenLocation;
            m_lastTapTime = now;
            m_lastTapCount = t->tapCount;
        }
        // Must wait until both deliveries are done. The m_viewHasBegun entry is a bare pointer and
        // has to go with the touch, or a new Touch at the same address would seem to have begun
        // already.
        m_touches.erase(t->identifier);
        std::erase(m_viewHasBegun, t.get());
    }
    for (auto& w : recognizers)
        if (auto r = w.lock())
            r->settleIfDone();
    std::erase_if(m_recognizers, [](auto& w) {
        auto r = w.lock();
        return !r;
    });
}

void TouchDispatcher::deliverToViews(const TouchSet& changed, const Event& event)
{
    // Group by view and phase, keeping the order in which views first appear.
    struct Group {
        std::shared_ptr<View> view;
        TouchPhase phase;
        TouchSet touches;
    };
    // Two fingers landing on one view in the same batch make one touchesBegan call with both; if
    // one then moves while the other lifts, the view gets two calls. Each group owns its view,
    // which keeps it alive through the handlers.
    std::vector<Group> groups;
    for (auto& t : changed) {
        if (t->cancelledForView)
            continue;
        auto view = t->view.lock();
        if (!view)
            continue;
        TouchPhase phase = t->phase == TouchPhase::Stationary ? TouchPhase::Moved : t->phase;
        // A view that was not told of the start gets no later phases of that touch.
        if (phase != TouchPhase::Began && std::find(m_viewHasBegun.begin(), m_viewHasBegun.end(), t.get()) == m_viewHasBegun.end())
            continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](auto& x) { return x.view == view && x.phase == phase; });
        if (g == groups.end())
            groups.push_back({view, phase, {t}});
        else
            g->touches.push_back(t);
    }
    for (auto& g : groups) {
        switch (g.phase) {
        case TouchPhase::Began:
            // Recorded before the call, so that cancelling the touch from inside touchesBegan
            // finds it and sends touchesCancelled.
            for (auto& t : g.touches)
                m_viewHasBegun.push_back(t.get());
            g.view->touchesBegan(g.touches, event);
            break;
        case TouchPhase::Moved: g.view->touchesMoved(g.touches, event); break;
        case TouchPhase::Ended: g.view->touchesEnded(g.touches, event); break;
        case TouchPhase::Cancelled: g.view->touchesCancelled(g.touches, event); break;
        default: break;
        }
    }
}

void TouchDispatcher::cancelTouchesForViews(const TouchSet& touches)
{
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groups;
    for (auto& t : touches) {
        if (t->cancelledForView)
            continue;
        // Set even if the view has not been told of the touch yet; deliverToViews then leaves it
        // out for the rest of its life. Only views that saw the start are sent touchesCancelled,
        // and just once, because the entry is removed.
        t->cancelledForView = true;
        auto begun = std::find(m_viewHasBegun.begin(), m_viewHasBegun.end(), t.get());
        if (begun == m_viewHasBegun.end())
            continue;
        m_viewHasBegun.erase(begun);
        auto view = t->view.lock();
        if (!view)
            continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](auto& x) { return x.first == view; });
        if (g == groups.end())
            groups.push_back({view, {t}});
        else
            g->second.push_back(t);
    }
    Event event = makeEvent(Clock::now());
    for (auto& [view, set] : groups)
        view->touchesCancelled(set, event);
}

void TouchDispatcher::resetForTesting()
{
    m_touches.clear();
    m_recognizers.clear();
    m_viewHasBegun.clear();
    // Far enough in the past that the next touch cannot count as a repeated tap.
    m_lastTapTime = -1e9;
    m_lastTapCount = 0;
    GestureRecognizer::resetAllForTesting();
}

} // namespace kit
