#pragma once

namespace kit {

class TransitionContext;

// An object that animates one change of screens (a push or a pop): it is told how long the
// change lasts, then asked to animate it with the context's views, and calls the context's
// completeTransition when its animation ends.
class AnimatedTransitioning {
public:
    virtual ~AnimatedTransitioning() = default;
    virtual double transitionDuration(TransitionContext& context) = 0;
    virtual void animateTransition(TransitionContext& context) = 0;
    virtual void animationEnded(bool transitionCompleted) {}
};

} // namespace kit
