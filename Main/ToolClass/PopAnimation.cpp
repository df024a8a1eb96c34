#include "Main/ToolClass/PopAnimation.h"

#include "Kit/UI/TransitionContext.h"
#include "Kit/UI/View.h"
#include "Kit/UI/ViewController.h"
#include "Main/ToolClass/Common.h"

namespace mirel {

double PopAnimation::transitionDuration(kit::TransitionContext&) { return 0.35; }

void PopAnimation::animateTransition(kit::TransitionContext& context)
{
    auto from = context.viewForKey(kit::TransitionKey::From);
    auto to = context.viewForKey(kit::TransitionKey::To);
    if (!from || !to || !context.containerView()) {
        context.completeTransition(!context.transitionWasCancelled());
        return;
    }
    const double w = screenWidth();
    to->setLeft(-w);
    context.containerView()->addSubview(to);
    kit::TransitionContext* ctx = &context;
    kit::View::animate(transitionDuration(context), [&] {
        to->setLeft(0);
        from->setLeft(w);
    }, [ctx](bool) { ctx->completeTransition(!ctx->transitionWasCancelled()); });
}

} // namespace mirel
