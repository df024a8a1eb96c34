/*
 * Runs the shared slide with the final-frame step, so the new view is sized before it moves.
 */
#include "Main/Screens/PushAnimation.h"

#include "Main/Support/Common.h"

namespace mirel {

void PushAnimation::animateTransition(kit::TransitionContext& context)
{
    const double w = screenWidth();
    slide(context, true, w, -w);
}

} // namespace mirel
