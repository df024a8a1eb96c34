/*
 * Moves the incoming and outgoing views together inside the transition's container, then reports
 * the outcome to the context, passing false when the transition was cancelled.
 */
#include "Main/Screens/SlideAnimation.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Navigation/TransitionContext.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/View.h"

namespace mirel {

double SlideAnimation::transitionDuration(kit::TransitionContext&) { return 0.35; }

void SlideAnimation::slide(kit::TransitionContext& context, bool atFinalFrame, double toStart, double fromEnd)
{
    auto toVC = atFinalFrame ? context.viewControllerForKey(kit::TransitionKey::To) : nullptr;
    auto from = context.viewForKey(kit::TransitionKey::From);
    auto to = context.viewForKey(kit::TransitionKey::To);
    if ((atFinalFrame && !toVC) || !from || !to || !context.containerView()) {
        context.completeTransition(!context.transitionWasCancelled());
        return;
    }
    if (toVC)
        to->setFrame(context.finalFrameForViewController(*toVC));
    // This must follow setFrame, which also sets the left edge and would undo the start offset.
    to->setLeft(toStart);
    context.containerView()->addSubview(to);
    // The completion handler holds the context weakly and reads the cancelled flag when the
    // animation ends, not when it starts.
    std::weak_ptr<kit::TransitionContext> weak = context.weak_from_this();
    kit::View::animate(transitionDuration(context), [&] {
        to->setLeft(0);
        from->setLeft(fromEnd);
    }, kit::bindWeakDroppingArgs(weak, [](kit::TransitionContext& ctx) { ctx.completeTransition(!ctx.transitionWasCancelled()); }));
}

} // namespace mirel
