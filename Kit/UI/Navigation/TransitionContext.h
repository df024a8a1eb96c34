#pragma once

#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Views/ViewAnimation.h"

#include <functional>
#include <memory>

namespace kit {

class View;
class ViewController;

enum class TransitionKey { From, To };

// What an animator of a change of screens works with: the container view the change happens
// in, the controller going away ("from") and the one coming ("to"), their frames before and
// after, and whether the change is animated, driven by a finger, or was called off. The
// animator calls completeTransition once when it is done.
//
// A finger-driven change runs the animator's animations into a capture (see ViewAnimation):
// the finger then moves every captured change to a fraction, and lifting finishes or undoes
// them over the rest of the time; either way the animator's own completion runs at the end,
// and transitionWasCancelled tells it which.
//
// Contexts are shared: an animator's completion should hold one weakly (weak_from_this), so a
// stack that goes away in the middle of a transition leaves nothing to call.
class TransitionContext : public std::enable_shared_from_this<TransitionContext> {
public:
    struct Setup {
        View* container = nullptr;
        std::shared_ptr<ViewController> from, to;
        Rect initialFrameFrom, finalFrameTo;
        bool animated = true;
        bool interactive = false;
        std::function<void(bool completed)> onComplete;
    };
    explicit TransitionContext(Setup setup);

    View* containerView() const { return m_setup.container; }
    std::shared_ptr<ViewController> viewControllerForKey(TransitionKey key) const;
    std::shared_ptr<View> viewForKey(TransitionKey key) const;
    // The "from" controller's frame before, the "to" controller's frame after; empty for the
    // other combinations (the "from" view has no final place, the "to" view no first one).
    Rect initialFrameForViewController(const ViewController& vc) const;
    Rect finalFrameForViewController(const ViewController& vc) const;
    bool isAnimated() const { return m_setup.animated; }
    bool isInteractive() const { return m_setup.interactive; }
    bool transitionWasCancelled() const { return m_cancelled; }
    bool isComplete() const { return m_completed; }
    // Once; later calls do nothing.
    void completeTransition(bool didComplete);

    // Finger-driven changes.
    void setCapture(ViewAnimation::Capture capture) { m_capture = std::move(capture); }
    double captureDuration() const { return m_capture.duration; }
    void updateInteractiveTransition(double percentComplete);
    double percentComplete() const { return m_percent; }
    void finishInteractiveTransition();
    void cancelInteractiveTransition();

private:
    void settle(bool finish);

    Setup m_setup;
    bool m_cancelled = false;
    bool m_completed = false;
    bool m_settling = false;
    double m_percent = 0;
    ViewAnimation::Capture m_capture;
};

} // namespace kit
