/*
 * Keeps a stack of screens, shows the top one between two bars, and runs the motion from one top
 * screen to the next. Push, pop and set calls work out a new stack and hand it to transition(),
 * which either swaps it in without motion or opens a context and starts an animator. When the
 * context reports its end, finishTransition() settles or undoes the change, then runs the calls
 * that had to wait. The back swipe enters through handleEdgePan() and takes the same route, with
 * the finger driving the context. A non-null m_context marks a running transition.
 */
#include "Kit/UI/Navigation/NavigationController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/ScreenEdgePanGestureRecognizer.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/Toolbar.h"
#include "Kit/UI/Navigation/TransitionContext.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/StatusBar.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/Window.h"

#include <algorithm>
#include <cstdio>

namespace kit {

namespace {

// The stack's own slide: the new screen comes in over the old one, which moves a third of the
// way out; a pop reverses it.
class SlideTransition : public AnimatedTransitioning {
public:
    explicit SlideTransition(NavigationOperation op)
        : m_op(op)
    {
    }
    double transitionDuration(TransitionContext&) override { return NavigationController::transitionDuration; }
    void animateTransition(TransitionContext& ctx) override
    {
        auto from = ctx.viewForKey(TransitionKey::From);
        auto to = ctx.viewForKey(TransitionKey::To);
        auto toVC = ctx.viewControllerForKey(TransitionKey::To);
        View* container = ctx.containerView();
        Rect final = ctx.finalFrameForViewController(*toVC);
        double w = container->bounds().width();
        bool push = m_op != NavigationOperation::Pop;
        // With a width of 300 and both views resting at x = 0, a push starts the new view at 300
        // and ends the old one at -100; a pop starts the lower view at -100 and ends the top one
        // at 300. An operation other than Pop counts as a push.
        to->setFrame(final.offsetBy(push ? w : -w / 3, 0));
        // A pushed view goes on top; the view a pop returns to goes below the leaving one, which
        // has to cover it while sliding away.
        if (push)
            container->addSubview(to);
        else
            container->insertSubviewBelow(to, from.get());
        Rect fromFrame = from->frame();
        // The completion may run after the context is gone, so it holds it weakly and then reports
        // nothing. The change block captures locals by reference and therefore has to run before
        // this method returns.
        std::weak_ptr<TransitionContext> weak = ctx.weak_from_this();
        View::animate(transitionDuration(ctx), [&] {
            to->setFrame(final);
            from->setFrame(fromFrame.offsetBy(push ? -w / 3 : w, 0));
        }, [weak](bool) {
            if (auto context = weak.lock())
                context->completeTransition(!context->transitionWasCancelled());
        });
    }

private:
    NavigationOperation m_op;
};

// The back swipe begins only when there is a screen to go back to and nothing moves.
class EdgePanDelegate : public GestureRecognizerDelegate {
public:
    explicit EdgePanDelegate(NavigationController* nav)
        : m_nav(nav)
    {
    }
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override
    {
        return m_nav->viewControllers().size() >= 2 && !m_nav->isTransitioning();
    }

private:
    NavigationController* m_nav;
};

} // namespace

// The bars and the swipe recognizer exist from construction on, because their accessors
// dereference them and may be called before loadView() has run.
NavigationController::NavigationController()
{
    Rect screen = Screen::main().bounds();
    m_bar = std::make_shared<NavigationBar>(Rect {0, StatusBar::height, screen.width(), NavigationBar::height});
    m_toolbar = std::make_shared<Toolbar>(Rect {0, screen.height() - Toolbar::height, screen.width(), Toolbar::height});
    m_toolbar->setHidden(true);
    m_edgePan = std::make_shared<ScreenEdgePanGestureRecognizer>();
    m_edgePan->edges = RectEdge::Left;
    // The target holds a raw this, as no shared pointer to the controller exists yet during
    // construction; the destructor has to take it off again.
    m_edgePan->addTarget(this, [this](GestureRecognizer&) { handleEdgePan(); });
    m_edgePanDelegate = std::make_shared<EdgePanDelegate>(this);
    m_edgePan->setDelegate(m_edgePanDelegate);
}

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
    : NavigationController()
{
    // The first screen goes straight into the stack without a transition; viewWillAppear() places
    // its view later. adopt() comes first because the move leaves root empty. A null root gives an
    // empty stack.
    if (root) {
        adopt(root);
        m_stack.push_back(std::move(root));
    }
}

NavigationController::~NavigationController()
{
    // interactivePopGestureRecognizerPtr() shares ownership, so the recognizer can outlive the
    // controller, and a target left on it would call into a destroyed object.
    if (m_edgePan)
        m_edgePan->removeTarget(this);
}

void NavigationController::adopt(const ViewControllerPtr& vc)
{
    if (vc->parentViewController() != this)
        addChildViewController(vc);
}

ViewControllerPtr NavigationController::visibleViewController() const
{
    // What the stack itself presents wins over what its top screen presents. One level is
    // followed, and an empty stack that presents nothing gives null.
    if (presentedViewController())
        return presentedViewController();
    auto top = topViewController();
    if (top && top->presentedViewController())
        return top->presentedViewController();
    return top;
}

NavigationBar& NavigationController::navigationBar() { return *m_bar; }
Toolbar& NavigationController::toolbar() { return *m_toolbar; }
ScreenEdgePanGestureRecognizer& NavigationController::interactivePopGestureRecognizer() { return *m_edgePan; }
std::shared_ptr<ScreenEdgePanGestureRecognizer> NavigationController::interactivePopGestureRecognizerPtr() { return m_edgePan; }

// MARK: The view

void NavigationController::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = std::make_shared<View>(screen);
    root->setBackgroundColor(Color::white());
    root->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_container = std::make_shared<View>(screen);
    m_container->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // The container goes in first so that the bars lie above the screens, which lets a translucent
    // bar show the content running under it.
    root->addSubview(m_container);
    root->addSubview(m_bar);
    root->addSubview(m_toolbar);
    root->addGestureRecognizer(m_edgePan);
    setView(root);
    // The controller owns the bar, so a strong pointer in the back action would form a cycle and
    // keep both alive.
    std::weak_ptr<NavigationController> weak = weakFrom(this);
    m_bar->setBackAction([weak] {
        if (auto self = weak.lock())
            self->popViewControllerAnimated(true);
    });
    layoutBars();
    updateBars();
}

// Cuts the space of visible, opaque bars out of the stack's view. For a view 568 high with an
// opaque bar ending at 64 and the toolbar hidden, the result starts at 64 and is 504 high. It
// reads the bars' frames, so layoutBars() must have run for the current size.
Rect NavigationController::contentFrame()
{
    Rect b = view()->bounds();
    double top = 0, bottom = b.height();
    if (!m_barHidden && !m_bar->isTranslucent())
        top = m_bar->frame().maxY();
    if (!m_toolbarHidden && !m_toolbar->isTranslucent())
        bottom = m_toolbar->frame().y();
    return {0, top, b.width(), std::max(0.0, bottom - top)};
}

void NavigationController::layoutBars()
{
    Rect b = view()->bounds();
    m_bar->setFrame({0, StatusBar::height, b.width(), NavigationBar::height});
    m_bar->setHidden(m_barHidden);
    m_toolbar->setFrame({0, b.height() - Toolbar::height, b.width(), Toolbar::height});
    m_toolbar->setHidden(m_toolbarHidden);
}

void NavigationController::updateBars()
{
    // The bar receives the items of the whole stack, bottom first, while the toolbar takes those
    // of the top screen alone. An empty stack clears both.
    std::vector<NavigationItemPtr> items;
    for (auto& vc : m_stack)
        items.push_back(vc->navigationItem());
    m_bar->setItems(items);
    auto top = topViewController();
    m_toolbar->setItems(top ? top->toolbarItems() : std::vector<BarButtonItemPtr> {});
}

void NavigationController::toolbarItemsChanged(ViewController& vc)
{
    // Changes in a lower screen are ignored here; updateBars() reads its items once it becomes the
    // top.
    if (topViewController().get() == &vc)
        m_toolbar->setItems(vc.toolbarItems());
}

void NavigationController::installTopView()
{
    // During a transition both screens' views are in the container and the animator is placing
    // them, so nothing may be removed or moved.
    if (!isViewLoaded() || isTransitioning())
        return;
    auto top = topViewController();
    // The loop walks a copy because removeFromSuperview() changes the container's own list.
    for (auto& sub : std::vector<std::shared_ptr<View>>(m_container->subviews()))
        if (!top || sub != top->view())
            sub->removeFromSuperview();
    if (!top)
        return;
    auto v = top->view();
    // An animator may have left a transform or a lowered alpha on the view, so both are reset
    // before it gets its resting frame.
    v->setTransform(AffineTransform::identity());
    v->setAlpha(1);
    v->setFrame(contentFrame());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (v->superview() != m_container.get())
        m_container->addSubview(v);
}

void NavigationController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The top view is put in place before the delegate hears of it, so a screen set while the
    // stack was off screen is already there.
    installTopView();
    if (auto top = topViewController(); top && !isTransitioning())
        if (auto d = delegate())
            d->willShowViewController(*this, *top, animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    if (auto top = topViewController(); top && !isTransitioning()) {
        // As after a push: the screen has appeared before the delegate hears it was shown.
        if (top->isViewLoaded() && top->view()->isDescendantOf(view().get()))
            top->endAppearanceTransition();
        if (auto d = delegate())
            d->didShowViewController(*this, *top, animated);
    }
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance()
{
    // During a transition the stack tells the two screens itself.
    if (isTransitioning() || !isViewLoaded())
        return {};
    auto top = topViewController();
    if (top && top->isViewLoaded() && top->view()->isDescendantOf(view().get()))
        return {top};
    return {};
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    m_barHidden = hidden;
    barsChanged(animated);
}

void NavigationController::setToolbarHidden(bool hidden, bool animated)
{
    m_toolbarHidden = hidden;
    barsChanged(animated);
}

void NavigationController::barsChanged(bool animated)
{
    // Before the view exists the flag alone is kept; loadView() applies it through layoutBars().
    if (!isViewLoaded())
        return;
    // The top screen's view fills what the bars leave; mid-transition the stack places it.
    auto change = [&] {
        layoutBars();
        if (!isTransitioning())
            if (auto top = topViewController(); top && top->isViewLoaded())
                top->view()->setFrame(contentFrame());
    };
    if (animated)
        View::animate(0.2, change);
    else
        change();
}

// MARK: Changing the stack

bool NavigationController::deferWhileTransitioning(std::function<void(NavigationController&)> step)
{
    // Each step calls its public method again, so the checks there run against the stack as it is
    // when the turn comes, not as it was when the call was made.
    if (!isTransitioning())
        return false;
    std::weak_ptr<NavigationController> weak = weakFrom(this);
    m_pending.push_back([weak, step = std::move(step)] {
        if (auto self = weak.lock())
            step(*self);
    });
    return true;
}

void NavigationController::pushViewController(const ViewControllerPtr& vc, bool animated)
{
    if (!vc)
        return;
    if (deferWhileTransitioning([vc, animated](NavigationController& self) { self.pushViewController(vc, animated); }))
        return;
    // The parent check alone would let a screen already in this stack through, since its parent is
    // this controller, so the stack is searched too. The last test keeps the controller from
    // becoming its own child.
    if (std::find(m_stack.begin(), m_stack.end(), vc) != m_stack.end() || (vc->parentViewController() && vc->parentViewController() != this)
        || vc.get() == this) {
        std::fprintf(stderr, "kit: cannot push %s: it is already shown elsewhere\n", vc->className());
        return;
    }
    auto stack = m_stack;
    stack.push_back(vc);
    transition(std::move(stack), NavigationOperation::Push, animated, false);
}

ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated)
{
    // A deferred pop returns null although it may still happen later, so null does not prove that
    // the stack stays as it is.
    if (deferWhileTransitioning([animated](NavigationController& self) { self.popViewControllerAnimated(animated); }))
        return nullptr;
    if (m_stack.size() < 2)
        return nullptr;
    auto popped = m_stack.back();
    auto stack = m_stack;
    stack.pop_back();
    transition(std::move(stack), NavigationOperation::Pop, animated, false);
    return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(const ViewControllerPtr& vc, bool animated)
{
    if (deferWhileTransitioning([vc, animated](NavigationController& self) { self.popToViewController(vc, animated); }))
        return {};
    // With screens 1, 2, 3, 4 in the stack, popping to 2 returns 3 and 4 and leaves 1 and 2. Both
    // lists are copied before transition() replaces m_stack, which would invalidate the iterator.
    auto it = std::find(m_stack.begin(), m_stack.end(), vc);
    if (it == m_stack.end() || it + 1 == m_stack.end())
        return {};
    std::vector<ViewControllerPtr> popped(it + 1, m_stack.end());
    std::vector<ViewControllerPtr> stack(m_stack.begin(), it + 1);
    transition(std::move(stack), NavigationOperation::Pop, animated, false);
    return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    // front() needs a non-empty stack. With a single screen the root is also the top, so
    // popToViewController() returns an empty list.
    if (m_stack.empty())
        return {};
    if (deferWhileTransitioning([animated](NavigationController& self) { self.popToRootViewControllerAnimated(animated); }))
        return {};
    return popToViewController(m_stack.front(), animated);
}

void NavigationController::setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated)
{
    // transition() dereferences each entry and takes the last as the new top, so nulls go first
    // and an empty list leaves the stack unchanged.
    std::erase(controllers, nullptr);
    if (controllers.empty())
        return;
    if (deferWhileTransitioning([controllers, animated](NavigationController& self) { self.setViewControllers(controllers, animated); }))
        return;
    // The direction follows the new top: from 1, 2, 3 to 1, 2 it is a pop, because 2 was in the
    // stack; to 1, 4 it is a push.
    bool wasInStack = std::find(m_stack.begin(), m_stack.end(), controllers.back()) != m_stack.end();
    transition(std::move(controllers), wasInStack ? NavigationOperation::Pop : NavigationOperation::Push, animated, false);
}

// Each change of the stack made after construction comes through here. newStack must be non-empty
// and free of nulls, and no other transition may be running.
void NavigationController::transition(std::vector<ViewControllerPtr> newStack, NavigationOperation op, bool animated, bool interactive)
{
    // Callbacks below may drop the last outside reference to the controller; this one holds it
    // until the method returns.
    auto keep = weak_from_this().lock();
    std::vector<ViewControllerPtr> oldStack = m_stack;
    auto from = topViewController();
    auto to = newStack.back();
    for (auto& vc : newStack)
        adopt(vc);
    // The new stack is stored before any callback, so delegates and screens that ask for the top
    // already see the new one. oldStack is kept for a transition that is called off.
    m_stack = newStack;

    // Motion needs a view in a window, an appearance that is not Disappeared, and two different
    // screens at the top.
    bool onScreen = isViewLoaded() && view()->window() && appearance() != Appearance::Disappeared;
    if (!onScreen || !from || from == to) {
        // Nothing to show: change the stack and let the next appearance put the top in place.
        for (auto& vc : oldStack)
            if (std::find(m_stack.begin(), m_stack.end(), vc) == m_stack.end())
                vc->removeFromParentViewController();
        if (isViewLoaded()) {
            updateBars();
            installTopView();
        }
        return;
    }

    animated = animated || interactive;
    // The serial lets late completions and timers tell their own transition from a newer one.
    ++m_transitionSerial;
    std::uint64_t serial = m_transitionSerial;
    // From here on the stack counts as moving: changes asked for by the callbacks below wait.
    m_context = std::make_shared<TransitionContext>(TransitionContext::Setup {});
    auto context = m_context;
    auto d = delegate();
    if (d)
        d->willShowViewController(*this, *to, animated);
    from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
    updateBars();
    to->view()->setAutoresizingMask(FlexibleWidth | FlexibleHeight);

    // The setup is filled after the callbacks because they may show or hide bars, which changes
    // contentFrame(). Assigning into the existing context keeps the object m_context already
    // points to.
    TransitionContext::Setup setup;
    setup.container = m_container.get();
    setup.from = from;
    setup.to = to;
    setup.initialFrameFrom = from->view()->frame();
    setup.finalFrameTo = contentFrame(); // the bars are in place now
    setup.animated = animated;
    setup.interactive = interactive;
    std::weak_ptr<NavigationController> weak = weakFrom(this);
    // A report counts once: finishTransition() empties m_context, so a second one finds it null,
    // and one from an earlier transition fails the serial test.
    setup.onComplete = [weak, oldStack, animated, serial](bool completed) {
        auto self = weak.lock();
        if (self && self->m_transitionSerial == serial && self->m_context)
            self->finishTransition(oldStack, animated, completed);
    };
    Rect final = setup.finalFrameTo;
    *context = TransitionContext(std::move(setup));

    // Without motion the view is placed directly and the context completed at once, so the end is
    // reported through the context as with an animation. No animator is stored in this case.
    if (!animated) {
        to->view()->setFrame(final);
        if (to->view()->superview() != m_container.get())
            m_container->addSubview(to->view());
        context->completeTransition(true);
        return;
    }
    std::shared_ptr<AnimatedTransitioning> animator;
    if (d)
        animator = d->animationControllerForOperation(*this, op, *from, *to);
    if (!animator)
        animator = std::make_shared<SlideTransition>(op);
    // The member keeps the animator alive until finishTransition() tells it how the transition
    // ended.
    m_animator = animator;
    double duration = animator->transitionDuration(*context);
    // The animations started between the two capture calls go to the context, which then moves
    // them by progress instead of time. No watchdog is armed yet, as a finger may rest on the
    // screen for any length of time.
    if (interactive) {
        ViewAnimation::beginCapture();
        animator->animateTransition(*context);
        context->setCapture(ViewAnimation::endCapture());
        context->updateInteractiveTransition(0);
        return;
    }
    animator->animateTransition(*context);
    // An animator may finish within the call, and then no timer is needed. The built-in slide of
    // 0.35 seconds gets 1.35 seconds before it is ended by force.
    if (!context->isComplete())
        armWatchdog(duration + 1.0);
}

void NavigationController::armWatchdog(double seconds)
{
    // An animator that never reports its end must not leave the stack stuck.
    std::weak_ptr<NavigationController> weak = weakFrom(this);
    std::uint64_t serial = m_transitionSerial;
    dispatchAfter(seconds, [weak, serial] {
        auto self = weak.lock();
        // If the transition has ended, or another has begun since, the timer has nothing to do.
        if (!self || self->m_transitionSerial != serial || !self->m_context)
            return;
        std::fprintf(stderr, "kit: a navigation transition did not report its end; ending it\n");
        auto ctx = self->m_context;
        ctx->completeTransition(!ctx->transitionWasCancelled());
    });
}

void NavigationController::finishTransition(std::vector<ViewControllerPtr> oldStack, bool animated, bool completed)
{
    auto keep = weak_from_this().lock();
    // Taking the context out of the member ends the transition first, so a stack change made by
    // the callbacks below starts at once instead of waiting.
    auto context = std::move(m_context);
    auto animator = std::move(m_animator);
    auto from = context->viewControllerForKey(TransitionKey::From);
    auto to = context->viewControllerForKey(TransitionKey::To);
    // The frame is worked out afresh because the bars may have been shown or hidden during the
    // motion.
    Rect final = contentFrame();
    if (completed) {
        if (from->isViewLoaded() && from->view()->superview() == m_container.get())
            from->view()->removeFromSuperview();
        to->view()->setFrame(final);
        // Only screens missing from the new stack lose their parent; one that was just covered
        // stays a child.
        for (auto& vc : oldStack)
            if (std::find(m_stack.begin(), m_stack.end(), vc) == m_stack.end())
                vc->removeFromParentViewController();
        from->endAppearanceTransition();
        to->endAppearanceTransition();
        if (animator)
            animator->animationEnded(true);
        if (auto d = delegate())
            d->didShowViewController(*this, *to, animated);
    } else {
        // Called off (the back swipe let go early): everything goes back as it was.
        auto newStack = m_stack;
        m_stack = oldStack;
        // Undoing a push releases the screen it added. A called-off back swipe releases none,
        // since its shorter stack lies wholly within the old one.
        for (auto& vc : newStack)
            if (std::find(m_stack.begin(), m_stack.end(), vc) == m_stack.end())
                vc->removeFromParentViewController();
        if (to->isViewLoaded() && to->view()->superview() == m_container.get())
            to->view()->removeFromSuperview();
        from->view()->setFrame(final);
        updateBars();
        // The delegate heard "will show" for the screen below when the swipe began: tell it the
        // screen that stays is the one shown, so what it changed for the other (a bar slid in)
        // goes back.
        auto d = delegate();
        if (d)
            d->willShowViewController(*this, *from, animated);
        // transition() had told the two screens the opposite, so each gets a full begin and end
        // pair in the other direction to leave it in its true state.
        to->beginAppearanceTransition(false, animated);
        to->endAppearanceTransition();
        from->beginAppearanceTransition(true, animated);
        from->endAppearanceTransition();
        if (animator)
            animator->animationEnded(false);
        if (d)
            d->didShowViewController(*this, *from, animated);
    }
    // Waiting calls run last, after screens and delegate have heard the outcome of this
    // transition.
    runPending();
}

void NavigationController::runPending()
{
    // A step that starts a transition stops the loop, and the rest wait for that one to finish; a
    // step that changes the stack without motion lets the next follow. Each step leaves the queue
    // before it runs, so a nested call cannot run it twice.
    while (!m_pending.empty() && !isTransitioning()) {
        auto next = std::move(m_pending.front());
        m_pending.pop_front();
        next();
    }
}

void NavigationController::handleEdgePan()
{
    auto& pan = *m_edgePan;
    switch (pan.state()) {
    case GestureState::Began: {
        // The conditions of the recognizer's own delegate are tested again, because another
        // delegate may have taken its place.
        if (isTransitioning() || m_stack.size() < 2 || !isViewLoaded())
            return;
        // transition() is called directly since popViewControllerAnimated() cannot ask for an
        // interactive one.
        auto stack = m_stack;
        stack.pop_back();
        transition(std::move(stack), NavigationOperation::Pop, true, true);
        break;
    }
    case GestureState::Changed:
        // The swipe may drive only an interactive transition, not a timed push or pop that happens
        // to be running.
        if (m_context && m_context->isInteractive()) {
            double w = m_container->bounds().width();
            m_context->updateInteractiveTransition(w > 0 ? pan.translationInView(m_container.get()).x / w : 0);
        }
        break;
    case GestureState::Ended:
    case GestureState::Cancelled: {
        if (!m_context || !m_context->isInteractive())
            return;
        // Finishing or cancelling may empty m_context through finishTransition(), so a local
        // reference keeps the context usable below.
        auto context = m_context;
        double w = m_container->bounds().width();
        double progress = w > 0 ? pan.translationInView(m_container.get()).x / w : 0;
        double velocity = pan.velocityInView(m_container.get()).x;
        // On a width of 320, letting go at 200 gives a progress of 0.625 and finishes unless the
        // finger moves back at 300 or faster. A flick faster than 500 finishes from any distance,
        // and a cancelled gesture never does.
        bool finish = pan.state() == GestureState::Ended && (velocity > 500 || (progress > 0.5 && velocity > -300));
        double rest = context->captureDuration();
        if (finish)
            context->finishInteractiveTransition();
        else
            context->cancelInteractiveTransition();
        // With the finger up the remaining motion runs on time again, so from here on it needs the
        // watchdog.
        if (!context->isComplete())
            armWatchdog(rest + 1.0);
        break;
    }
    default:
        break;
    }
}

} // namespace kit
