#pragma once

#include "Kit/UI/Navigation/AnimatedTransitioning.h"

namespace mirel {

// What the push and the pop of every stack share: 0.35 s in which the incoming screen, put in
// the container at `toStart`, slides to the left edge while the outgoing one slides to
// `fromEnd` (both left edges). With `atFinalFrame` the incoming screen first takes the frame
// the stack gives its controller. Without both views and a container (and that controller,
// when asked for) it completes at once.
class SlideAnimation : public kit::AnimatedTransitioning {
public:
    double transitionDuration(kit::TransitionContext& context) override;

protected:
    void slide(kit::TransitionContext& context, bool atFinalFrame, double toStart, double fromEnd);
};

} // namespace mirel
