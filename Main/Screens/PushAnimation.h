#pragma once

#include "Main/Screens/SlideAnimation.h"

namespace mirel {

// The push of every stack: the new screen comes in from the right edge while the old one moves
// one screen width to the left, both over 0.35 s.
class PushAnimation : public SlideAnimation {
public:
    void animateTransition(kit::TransitionContext& context) override;
};

} // namespace mirel
