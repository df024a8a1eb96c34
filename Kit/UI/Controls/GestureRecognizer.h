#pragma once

#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Views/Touch.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class View;
class GestureRecognizer;

// Began, Changed, Ended and Cancelled are the states of a continuous gesture (a pan); a
// discrete one (a tap) goes from Possible straight to Ended ("recognised").
enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& other) { return false; }
    virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
};

// Watches the touches that land on its view (or the view's subviews) and reports a gesture to
// its targets. Recognisers that share touches compete: the first to recognise wins and the
// others fail, unless a delegate lets them recognise together; a recogniser can be told to
// wait until another has failed. A recogniser that takes over touches cancels them for views
// (touchesCancelled), so a view does not act on a touch that became a gesture.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    virtual const char* className() const { return "GestureRecognizer"; }

    // Targets are called on Began, Changed, Ended and Cancelled. `owner` identifies the target
    // for removeTarget.
    void addTarget(const void* owner, Action action);
    void removeTarget(const void* owner);

    GestureState state() const { return m_state; }
    View* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool on) { m_cancelsTouchesInView = on; }
    void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<GestureRecognizerDelegate> delegate() const { return m_delegate.lock(); }
    // This recogniser recognises only after `other` has failed.
    void requireToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The centroid of the touches, in a view's coordinates (null: the window's).
    Point locationInView(const View* view) const;
    Point locationOfTouch(std::size_t index, const View* view) const;
    std::size_t numberOfTouches() const;

    // A tap yields to controls: a tap recogniser of a view above an enabled control does not
    // see touches that land on the control.
    virtual bool yieldsToControls() const { return false; }
    // A discrete gesture is recognised at once (Ended) rather than going through Began.
    virtual bool isDiscrete() const { return false; }

    // What the touch dispatcher calls. Subclasses read the touches and call setState.
    virtual void touchesBegan(const TouchSet& touches, const Event& event) {}
    virtual void touchesMoved(const TouchSet& touches, const Event& event) {}
    virtual void touchesEnded(const TouchSet& touches, const Event& event) {}
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // The dispatcher's side: start following a touch, hand over a moment's changes, and end a
    // sequence once its touches are gone.
    static std::vector<std::shared_ptr<GestureRecognizer>> recognizersForTouch(View* hitView, const Touch& touch);
    void beginTracking(const TouchPtr& touch);
    void deliver(const TouchSet& changed, const Event& event);
    bool isTracking(const Touch& touch) const;
    // Resets a recogniser whose touches have all ended once it has settled.
    void settleIfDone();
    static void resetAllForTesting();

protected:
    // Subclasses report progress here; the base class arbitrates with the other recognisers.
    void setState(GestureState state);
    // Back to Possible for the next gesture; subclasses clear their own values too.
    virtual void reset();
    const TouchSet& touches() const { return m_touches; }
    // Touches still on the screen.
    TouchSet liveTouches() const;
    // One pending timer per recogniser (a press held long enough, the wait for a next tap):
    // starting one replaces the last, and reset and destruction cancel it.
    void startTimer(double seconds, std::function<void()> fire);
    void cancelTimer();

private:
    friend class View;
    void attachToView(View* view);
    bool mayBegin();
    bool isActive() const;
    bool waitsForFailure() const;
    bool failureRequirementRecognized() const;
    bool excludedByOthers() const;
    void excludeOthers();
    void transition(GestureState state);
    void fireActions();
    void takeOverTouches();
    static void resolvePendingRecognizers();
    bool sharesTouchWith(const GestureRecognizer& other) const;
    static bool simultaneous(GestureRecognizer& a, GestureRecognizer& b);

    struct Target {
        const void* owner;
        std::shared_ptr<Action> action;
    };
    std::vector<Target> m_targets;
    GestureState m_state = GestureState::Possible;
    std::optional<GestureState> m_pending; // recognised, waiting for others to fail
    View* m_view = nullptr;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    std::weak_ptr<GestureRecognizerDelegate> m_delegate;
    std::vector<std::weak_ptr<GestureRecognizer>> m_requiredToFail;
    TouchSet m_touches;
    TimerId m_timer = 0;
    Point m_lastLocation; // screen points, kept after the touches lift
};

} // namespace kit
