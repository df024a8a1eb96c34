#pragma once

#include "Kit/UI/AnimatedTransitioning.h"

namespace mirel {

// The push of every stack: the new screen comes in from the right edge while the old one moves
// one screen width to the left, both over 0.35 s.
class PushAnimation : public kit::AnimatedTransitioning {
public:
    double transitionDuration(kit::TransitionContext& context) override;
    void animateTransition(kit::TransitionContext& context) override;
};

} // namespace mirel
