#pragma once

#include "Kit/UI/AnimatedTransitioning.h"

namespace mirel {

// The pop, mirroring the push: the lower screen comes back from the left, above the one that
// leaves to the right.
class PopAnimation : public kit::AnimatedTransitioning {
public:
    double transitionDuration(kit::TransitionContext& context) override;
    void animateTransition(kit::TransitionContext& context) override;
};

} // namespace mirel
