#pragma once

#include "Main/Screens/SlideAnimation.h"

namespace mirel {

// The pop, mirroring the push: the lower screen comes back from the left, above the one that
// leaves to the right.
class PopAnimation : public SlideAnimation {
public:
    void animateTransition(kit::TransitionContext& context) override;
};

} // namespace mirel
