/*
 * Runs the shared slide without the final-frame step, so the returning view keeps its own size and
 * top.
 */
#include "Main/Screens/PopAnimation.h"

#include "Main/Support/Common.h"

namespace mirel {

void PopAnimation::animateTransition(kit::TransitionContext& context)
{
    const double w = screenWidth();
    slide(context, false, -w, w);
}

} // namespace mirel
