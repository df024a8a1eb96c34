/*
 * Hands slide the offsets of a push: 375 and -375 at width 375.
 */
#include "Main/ToolClass/PushAnimation.h"

#include "Main/ToolClass/Common.h"

namespace mirel {

void PushAnimation::animateTransition(kit::TransitionContext& context)
{
    const double w = screenWidth();
    slide(context, true, w, -w);
}

} // namespace mirel
