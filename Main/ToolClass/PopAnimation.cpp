/*
 * Hands slide the offsets of a pop: -375 and 375 at width 375.
 */
#include "Main/ToolClass/PopAnimation.h"

#include "Main/ToolClass/Common.h"

namespace mirel {

void PopAnimation::animateTransition(kit::TransitionContext& context)
{
    const double w = screenWidth();
    slide(context, false, -w, w);
}

} // namespace mirel
