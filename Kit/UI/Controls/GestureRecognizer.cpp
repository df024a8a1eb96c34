/*
 * Decides which gesture recognisers hear a touch and which of them wins it. recognizersForTouch
 * picks the candidates, beginTracking enters one in g_active, and deliver hands it touch changes,
 * to which it answers through setState. setState refuses a recognition, holds it in m_pending
 * while a required recogniser may still succeed, or grants it, failing rivals on the same touches.
 * transition then stores the state, runs the actions and lets held recognisers try again. reset
 * returns a recogniser to Possible and takes it off the list.
 */
#include "Kit/UI/Controls/GestureRecognizer.h"

#include "Kit/UI/Views/TouchDispatcher.h"
#include "Kit/UI/Views/View.h"

#include <algorithm>

namespace kit {

namespace {
// Recognisers following touches now, or waiting to settle; deepest views first.
std::vector<std::weak_ptr<GestureRecognizer>> g_active;

std::vector<std::shared_ptr<GestureRecognizer>> activeRecognizers()
{
    // Returns strong copies, because callers run transitions while looping and a reset edits
    // g_active.
    std::vector<std::shared_ptr<GestureRecognizer>> out;
    std::erase_if(g_active, [](auto& w) { return w.expired(); });
    for (auto& w : g_active)
        if (auto r = w.lock())
            out.push_back(r);
    return out;
}

// Ended is both final and recognised, so it still excludes rivals until the reset.
bool isFinal(GestureState s) { return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed; }
bool hasRecognized(GestureState s) { return s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended; }
} // namespace

GestureRecognizer::GestureRecognizer(Action action)
{
    // Stored under a null owner, so removeTarget with null removes it.
    if (action)
        addTarget(nullptr, std::move(action));
}

GestureRecognizer::~GestureRecognizer() { cancelTimer(); }

void GestureRecognizer::startTimer(double seconds, std::function<void()> fire)
{
    // One timer at a time: starting again replaces the one still running.
    cancelTimer();
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    // The weak pointer keeps the timer from prolonging the recogniser's life, and `this` is used
    // after that check has passed.
    m_timer = RunLoop::main().addTimer(seconds, 0, [weak, this, fire = std::move(fire)] {
        if (weak.expired())
            return;
        // Cleared before the call, so that a timer started inside fire keeps its id.
        m_timer = 0;
        fire();
    });
}

void GestureRecognizer::cancelTimer()
{
    if (m_timer) {
        RunLoop::main().cancelTimer(m_timer);
        m_timer = 0;
    }
}

void GestureRecognizer::addTarget(const void* owner, Action action)
{
    if (action)
        m_targets.push_back({owner, std::make_shared<Action>(std::move(action))});
}

void GestureRecognizer::removeTarget(const void* owner)
{
    std::erase_if(m_targets, [&](const Target& t) { return t.owner == owner; });
}

void GestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled) {
        // A gesture under way reports its cancellation to the targets. An undecided one fails
        // silently, which lets recognisers waiting for it go on.
        if (m_state == GestureState::Began || m_state == GestureState::Changed)
            transition(GestureState::Cancelled);
        else if (m_state == GestureState::Possible)
            transition(GestureState::Failed);
        // Needed as well, because a final state alone does not reset while fingers are still down.
        reset();
    }
}

void GestureRecognizer::attachToView(View* view)
{
    // Cancels before m_view changes, so the actions still see the old view.
    if (m_view && view != m_view && (m_state == GestureState::Began || m_state == GestureState::Changed))
        transition(GestureState::Cancelled);
    m_view = view;
    if (!view)
        reset();
}

void GestureRecognizer::requireToFail(const std::shared_ptr<GestureRecognizer>& other)
{
    // A recogniser that required itself to fail would wait for its own decision and never
    // recognise.
    if (!other || other.get() == this)
        return;
    // Delegates often state the requirement on every gesture; keep one entry per recogniser.
    std::erase_if(m_requiredToFail, [](auto& w) { return w.expired(); });
    for (auto& w : m_requiredToFail)
        if (w.lock() == other)
            return;
    m_requiredToFail.push_back(other);
}

TouchSet GestureRecognizer::liveTouches() const
{
    // Lifted touches stay in m_touches until a reset or settleIfDone clears them, so arbitration
    // can still match them; this leaves them out.
    TouchSet out;
    for (auto& t : m_touches)
        if (t->phase != TouchPhase::Ended && t->phase != TouchPhase::Cancelled)
            out.push_back(t);
    return out;
}

std::size_t GestureRecognizer::numberOfTouches() const { return liveTouches().size(); }

Point GestureRecognizer::locationInView(const View* view) const
{
    TouchSet live = liveTouches();
    // With no finger down there is nothing to average, so the stored location stands in and an
    // Ended action still gets a position. Otherwise it is the mean: (10, 20) and (30, 40) give
    // (20, 30).
    Point screen = m_lastLocation;
    if (!live.empty()) {
        double x = 0, y = 0;
        for (auto& t : live) {
            x += t->screenLocation.x;
            y += t->screenLocation.y;
        }
        screen = {x / live.size(), y / live.size()};
    }
    if (!view)
        view = m_view;
    if (!view)
        return screen;
    return view->transformToScreen().inverted().apply(screen);
}

Point GestureRecognizer::locationOfTouch(std::size_t index, const View* view) const
{
    TouchSet live = liveTouches();
    // Indexes count live touches, so they shift when an earlier finger lifts; one past the end
    // gives the common location instead.
    if (index >= live.size())
        return locationInView(view);
    return live[index]->locationInView(view ? view : m_view);
}

void GestureRecognizer::touchesCancelled(const TouchSet&, const Event&)
{
    // Goes through setState, so a recognition still held in m_pending is dropped as well.
    if (m_state == GestureState::Began || m_state == GestureState::Changed)
        setState(GestureState::Cancelled);
    else if (m_state == GestureState::Possible)
        setState(GestureState::Failed);
}

// MARK: Following touches

std::vector<std::shared_ptr<GestureRecognizer>> GestureRecognizer::recognizersForTouch(View* hitView, const Touch& touch)
{
    std::vector<std::shared_ptr<GestureRecognizer>> out;
    bool aboveControl = false;
    // Walks from the hit view up to the root, so the deepest views' recognisers come first.
    for (View* v = hitView; v; v = v->superview()) {
        for (auto& r : v->gestureRecognizers()) {
            if (!r->isEnabled())
                continue;
            if (aboveControl && r->yieldsToControls())
                continue;
            if (auto d = r->delegate(); d && !d->shouldReceiveTouch(*r, touch))
                continue;
            out.push_back(r);
        }
        // Set after the view's own recognisers were taken: a control's own gestures still hear the
        // touch, and only those further up that yield are skipped. A disabled Control does not
        // claim taps and blocks nothing.
        if (v->claimsTaps())
            aboveControl = true;
    }
    return out;
}

void GestureRecognizer::beginTracking(const TouchPtr& touch)
{
    // Clears what a finished gesture left, before the new touch is added. A recogniser still in
    // Possible is left alone, so a count of taps under way survives.
    if (isFinal(m_state) && !m_pending && liveTouches().empty())
        reset();
    m_touches.push_back(touch);
    m_lastLocation = touch->screenLocation;
    auto self = shared_from_this();
    // A second finger must not enter the recogniser twice.
    bool known = std::any_of(g_active.begin(), g_active.end(), [&](auto& w) { return w.lock() == self; });
    if (!known)
        g_active.push_back(self);
}

bool GestureRecognizer::isTracking(const Touch& touch) const
{
    return std::any_of(m_touches.begin(), m_touches.end(), [&](auto& t) { return t.get() == &touch; });
}

void GestureRecognizer::deliver(const TouchSet& changed, const Event& event)
{
    TouchSet began, moved, ended, cancelled;
    for (auto& t : changed) {
        if (!isTracking(*t))
            continue;
        switch (t->phase) {
        case TouchPhase::Began: began.push_back(t); break;
        case TouchPhase::Moved:
        case TouchPhase::Stationary: moved.push_back(t); break;
        case TouchPhase::Ended: ended.push_back(t); break;
        case TouchPhase::Cancelled: cancelled.push_back(t); break;
        }
    }
    if (!began.empty() || !moved.empty() || !ended.empty() || !cancelled.empty()) {
        TouchSet live = liveTouches();
        if (!live.empty())
            m_lastLocation = locationInView(nullptr);
        // A lifted touch is no longer live, so its own position is kept as the last one.
        for (auto& t : ended)
            m_lastLocation = t->screenLocation;
    }
    // A recogniser that has settled (failed, or recognised a discrete gesture) hears nothing
    // more of this sequence.
    auto listening = [&] { return m_enabled && m_view && (!isFinal(m_state) || m_pending); };
    // Asked again before each group, because a handler may settle, disable or detach the
    // recogniser. One waiting in m_pending keeps listening, so that its end or failure is noticed.
    if (!began.empty() && listening())
        touchesBegan(began, event);
    if (!moved.empty() && listening())
        touchesMoved(moved, event);
    if (!ended.empty() && listening())
        touchesEnded(ended, event);
    if (!cancelled.empty() && listening())
        touchesCancelled(cancelled, event);
}

void GestureRecognizer::settleIfDone()
{
    if (!liveTouches().empty())
        return;
    // The recogniser stays in g_active with its timer running, so those that require it to fail go
    // on waiting until it decides.
    if (m_state == GestureState::Possible && !m_pending) {
        // Still deciding (a tap waiting for its second tap): keep listening.
        if (!m_touches.empty())
            m_touches.clear();
        return;
    }
    // A settled recogniser is kept until its last finger lifts; until then it still excludes
    // others on the same touches.
    if (isFinal(m_state) && !m_pending)
        reset();
}

void GestureRecognizer::reset()
{
    // Sets the state directly: no action runs and waiting recognisers are not woken. Paths that
    // must tell others make a transition first.
    cancelTimer();
    m_state = GestureState::Possible;
    m_pending.reset();
    m_touches.clear();
    std::erase_if(g_active, [&](auto& w) {
        auto r = w.lock();
        return !r || r.get() == this;
    });
}

void GestureRecognizer::resetAllForTesting()
{
    for (auto& r : activeRecognizers())
        r->reset();
    g_active.clear();
}

// MARK: Arbitration

bool GestureRecognizer::simultaneous(GestureRecognizer& a, GestureRecognizer& b)
{
    // One delegate's consent is enough. Each is asked with its own recogniser first.
    if (auto d = a.delegate(); d && d->shouldRecognizeSimultaneously(a, b))
        return true;
    if (auto d = b.delegate(); d && d->shouldRecognizeSimultaneously(b, a))
        return true;
    return false;
}

bool GestureRecognizer::sharesTouchWith(const GestureRecognizer& other) const
{
    // Recognisers on different fingers do not compete, even on the same view.
    for (auto& t : m_touches)
        if (other.isTracking(*t))
            return true;
    return false;
}

bool GestureRecognizer::mayBegin()
{
    if (!m_enabled || !m_view)
        return false;
    // A held recognition passes through here a second time when it is released, so the delegate
    // can be asked twice for one gesture.
    if (auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this))
        return false;
    return m_view->gestureRecognizerShouldBegin(*this);
}

bool GestureRecognizer::isActive() const
{
    return std::any_of(g_active.begin(), g_active.end(), [&](auto& w) { return w.lock().get() == this; });
}

bool GestureRecognizer::waitsForFailure() const
{
    for (auto& w : m_requiredToFail) {
        auto other = w.lock();
        // A recogniser that follows no gesture now cannot recognise: it counts as failed.
        if (other && other->isActive() && (other->m_state == GestureState::Possible || other->m_pending))
            return true;
    }
    return false;
}

bool GestureRecognizer::failureRequirementRecognized() const
{
    // The opposite outcome to waitsForFailure: a required recogniser has succeeded, so this one
    // must fail.
    for (auto& w : m_requiredToFail)
        if (auto other = w.lock(); other && other->isActive() && !other->m_pending && hasRecognized(other->m_state))
            return true;
    return false;
}

bool GestureRecognizer::excludedByOthers() const
{
    for (auto& other : activeRecognizers()) {
        if (other.get() == this || !hasRecognized(other->m_state) || !sharesTouchWith(*other))
            continue;
        if (!simultaneous(const_cast<GestureRecognizer&>(*this), *other))
            return true;
    }
    return false;
}

void GestureRecognizer::excludeOthers()
{
    for (auto& other : activeRecognizers()) {
        if (other.get() == this || !sharesTouchWith(*other) || simultaneous(*this, *other))
            continue;
        // Rivals that had already recognised are not touched; excludedByOthers has stopped this
        // recogniser before if one stood in its way.
        if (other->m_state == GestureState::Possible) {
            // Dropped before the transition, which would otherwise find the rival still waiting
            // and could release it.
            other->m_pending.reset();
            other->transition(GestureState::Failed);
        }
    }
}

void GestureRecognizer::takeOverTouches()
{
    if (!m_cancelsTouchesInView)
        return;
    // Touches that lifted in this very moment are taken over too: their views must not act.
    TouchDispatcher::shared().cancelTouchesForViews(m_touches);
}

void GestureRecognizer::setState(GestureState state)
{
    // An action may drop the last other reference. This also means a recogniser must be owned by a
    // shared pointer.
    auto keep = shared_from_this();
    if (m_state == GestureState::Possible && (state == GestureState::Began || state == GestureState::Ended) && !m_pending) {
        // A refusal is a failure, not a silent return, so recognisers that wait for this one are
        // released.
        if (!mayBegin() || failureRequirementRecognized() || excludedByOthers()) {
            transition(GestureState::Failed);
            return;
        }
        // For a single tap that requires a double tap to fail, Ended is held here while m_state
        // stays Possible. If the double tap fails the single tap is then reported; if it succeeds
        // the single tap fails.
        if (waitsForFailure()) {
            m_pending = state;
            return;
        }
        // Rivals fail and the views lose their touches before the actions run, so an action does
        // not find a competing gesture still open.
        excludeOthers();
        takeOverTouches();
        transition(state);
        return;
    }
    // Nothing is reported while held. A drag that sends Began, Changed and Ended here keeps Began,
    // drops Changed, then keeps Ended; on release its targets get Began and Ended.
    if (m_pending) {
        // Still waiting for another recogniser to fail: remember how far the gesture went.
        if (state == GestureState::Failed || state == GestureState::Cancelled) {
            m_pending.reset();
            transition(GestureState::Failed);
        } else if (state == GestureState::Ended) {
            m_pending = GestureState::Ended;
        }
        return;
    }
    if (m_state == GestureState::Possible && (state == GestureState::Changed || state == GestureState::Cancelled))
        return; // nothing began
    // A final state holds until the reset, so late reports from the same sequence are dropped.
    if (isFinal(m_state) && state != GestureState::Possible)
        return;
    transition(state);
}

void GestureRecognizer::transition(GestureState state)
{
    auto keep = shared_from_this();
    m_state = state;
    // Cancelled does reach the targets, as they have seen the gesture begin; Failed stays silent.
    if (state != GestureState::Failed && state != GestureState::Possible)
        fireActions();
    // Cancelled needs no pass: it follows Began or Changed, and those waiting were already failed
    // then.
    if (state == GestureState::Failed || hasRecognized(state))
        resolvePendingRecognizers();
    // Reads m_state, not the argument, because an action may have disabled and reset the
    // recogniser.
    if (isFinal(m_state))
        settleIfDone();
}

void GestureRecognizer::fireActions()
{
    // Works on a copy, as an action may add or remove targets.
    auto targets = m_targets;
    for (auto& t : targets)
        (*t.action)(*this);
}

void GestureRecognizer::resolvePendingRecognizers()
{
    for (auto& r : activeRecognizers()) {
        // Transitions below call this method again, so an entry may have been settled since the
        // list was taken. When two that share a touch are freed together, the first handled
        // normally clears the other here.
        if (!r->m_pending)
            continue;
        // Comes before the waiting check: one required success is enough to fail, even if other
        // requirements are undecided.
        if (r->failureRequirementRecognized()) {
            r->m_pending.reset();
            r->transition(GestureState::Failed);
            continue;
        }
        if (r->waitsForFailure())
            continue;
        GestureState wanted = *r->m_pending;
        // Cleared before any transition, so a nested pass does not release the same recogniser
        // twice.
        r->m_pending.reset();
        // Asked again, since the view, the delegate's answer or the rivals may have changed during
        // the wait.
        if (!r->mayBegin() || r->excludedByOthers()) {
            r->transition(GestureState::Failed);
            continue;
        }
        r->excludeOthers();
        r->takeOverTouches();
        // A continuous gesture that ended while it waited still reports its beginning.
        if (wanted == GestureState::Ended && !r->isDiscrete())
            r->transition(GestureState::Began);
        r->transition(wanted);
    }
}

} // namespace kit
