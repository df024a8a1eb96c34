/*
 * Runs a screen's life: loading its view on demand, nesting controllers, passing appearance calls
 * down to children, and presenting or dismissing modally. Appearance is a four-state machine moved
 * by paired begin and end calls, which come from a container, from a presentation or from the view
 * changing windows. Presentation is handled by the outermost parent, which owns the presented
 * controller while that one points back weakly. The begin half runs before the motion, and the
 * finish methods run the end half and the completion after it.
 */
#include "Kit/UI/Navigation/ViewController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/Window.h"

#include <algorithm>
#include <cstdio>

namespace kit {

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // Children are shared and may outlive this controller, so their raw parent pointers are
    // cleared. The view may outlive it too and must stop referring to it.
    for (auto& child : m_children)
        if (child->m_parent == this)
            child->m_parent = nullptr;
    if (m_view)
        m_view->setController({});
}

Responder* ViewController::nextResponder() const
{
    // An installed view's superview wins, even for a presented controller; the presenter and then
    // the parent serve only when there is no superview.
    if (m_view && m_view->superview())
        return m_view->superview();
    if (auto presenting = m_presenting.lock())
        return presenting.get();
    return m_parent;
}

// MARK: The view

const std::shared_ptr<View>& ViewController::view()
{
    if (!m_view && !m_loadingView) {
        // Holds the controller alive while the overridable hooks run. The loading flag stops
        // recursion: if loadView calls view() before setting one, it gets null instead of starting
        // another load.
        auto keep = weak_from_this().lock();
        m_loadingView = true;
        loadView();
        // Covers an override of loadView that sets no view, so viewDidLoad has one to work with.
        if (!m_view)
            setView(std::make_shared<View>(Screen::main().bounds()));
        m_loadingView = false;
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    // A view set here before first use makes view() skip both loadView and viewDidLoad. The
    // controller must already be owned by a shared_ptr, because weak_from_this is empty inside a
    // constructor and the view would then get no controller.
    if (m_view == view)
        return;
    if (m_view)
        m_view->setController({});
    m_view = std::move(view);
    if (m_view)
        m_view->setController(weak_from_this());
}

void ViewController::loadView()
{
    auto v = std::make_shared<View>(Screen::main().bounds());
    v->setBackgroundColor(Color::white());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setView(v);
}

void ViewController::setTitle(std::string title)
{
    m_title = title;
    m_navigationItem->setTitle(std::move(title));
}

void ViewController::setToolbarItems(std::vector<BarButtonItemPtr> items, bool animated)
{
    // Null items are dropped before storing, so the navigation controller is told only about real
    // ones.
    std::erase(items, nullptr);
    m_toolbarItems = std::move(items);
    if (auto* nav = navigationController())
        nav->toolbarItemsChanged(*this);
}

// MARK: Containment

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    if (!child || child.get() == this)
        return;
    // A cycle would make the loops that climb m_parent endless and leave the controllers owning
    // each other.
    for (ViewController* p = this; p; p = p->m_parent)
        if (p == child.get())
            return; // a controller cannot hold its own ancestor
    if (child->m_parent == this)
        return;
    if (child->m_parent)
        child->removeFromParentViewController();
    // The hook runs while the child still has no parent; the link is made afterwards.
    child->willMoveToParentViewController(this);
    m_children.push_back(child);
    child->m_parent = this;
}

void ViewController::removeFromParentViewController()
{
    ViewController* parent = m_parent;
    if (!parent)
        return;
    // The parent's list may hold the last reference, so this one keeps the object alive through
    // the hook below. The parent pointer is cleared first, so the hook sees a detached controller.
    auto keep = weak_from_this().lock();
    auto& siblings = parent->m_children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; }), siblings.end());
    m_parent = nullptr;
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller doesn't report itself.
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return nav;
    return nullptr;
}

// MARK: Appearance

std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance()
{
    std::vector<std::shared_ptr<ViewController>> out;
    if (!m_view)
        return out;
    // Reads m_view directly, since view() would load the views of children not yet shown. The
    // result is a separate list of owners, so hooks may change m_children while a caller loops
    // over it.
    for (auto& child : m_children)
        if (child->m_view && child->m_view.get() != m_view.get() && child->m_view->isDescendantOf(m_view.get()))
            out.push_back(child);
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    auto keep = weak_from_this().lock();
    if (appearing) {
        // A repeated begin stops here, but the opposite direction is accepted midway: Appearing
        // can turn into Disappearing without viewDidAppear being called.
        if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared)
            return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear. The state is then set
        // before the hook, which makes a nested begin in the same direction harmless.
        view();
        m_appearance = Appearance::Appearing;
        m_appearanceAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared)
            return;
        m_appearance = Appearance::Disappearing;
        m_appearanceAnimated = animated;
        viewWillDisappear(animated);
    }
    for (auto& child : childrenForAppearance())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    auto keep = weak_from_this().lock();
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearanceAnimated);
    } else {
        // An end without a begin does nothing, and the children aren't told either.
        return;
    }
    for (auto& child : childrenForAppearance())
        child->endAppearanceTransition();
}

void ViewController::controlledViewWillMoveToWindow(Window* newWindow)
{
    // Only a view moving on its own; containers that animate tell their children themselves.
    if (newWindow && m_appearance == Appearance::Disappeared) {
        m_appearanceFromWindow = true;
        beginAppearanceTransition(true, false);
    } else if (!newWindow && m_appearance == Appearance::Appeared) {
        m_appearanceFromWindow = true;
        beginAppearanceTransition(false, false);
    }
}

void ViewController::controlledViewDidMoveToWindow()
{
    if (!m_appearanceFromWindow)
        return;
    // Cleared before ending, so that window changes made by the hooks start with a fresh flag.
    m_appearanceFromWindow = false;
    endAppearanceTransition();
}

// MARK: Modal presentation

std::shared_ptr<ViewController> ViewController::presentationHost(ViewController* from)
{
    ViewController* top = from;
    // Presentation belongs to the outermost parent: from a screen inside a navigation stack inside
    // a tab shell, the shell is the host. The result is null if that parent isn't owned by a
    // shared_ptr.
    while (top->m_parent)
        top = top->m_parent;
    return top->weak_from_this().lock();
}

ViewController* ViewController::presentingViewController() const
{
    // A child of a presented controller has no presenter of its own, so its ancestors are asked in
    // turn.
    for (const ViewController* p = this; p; p = p->m_parent)
        if (auto presenting = p->m_presenting.lock())
            return presenting.get();
    return nullptr;
}

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated, std::function<void()> completion)
{
    auto host = presentationHost(this);
    auto refuse = [&](const char* why) {
        std::fprintf(stderr, "kit: cannot present %s from %s: %s\n", vc ? vc->className() : "nothing", className(), why);
        return false;
    };
    if (!vc || !host)
        return refuse("no controller");
    // A controller that is the host itself, sits in a container or is already presented can't be
    // shown a second time.
    if (vc.get() == host.get() || vc->m_parent || vc->m_presenting.lock())
        return refuse("it is already shown elsewhere");
    if (host->m_presented)
        return refuse("a controller is already presented there");
    if (host->m_beingPresented || host->m_beingDismissed)
        return refuse("a presentation is under way");
    Window* window = host->m_view ? host->m_view->window() : nullptr;
    if (!window)
        return refuse("its view is not in a window");

    host->m_presented = vc;
    vc->m_presenting = host;
    vc->m_beingPresented = true;
    bool fullScreen = vc->m_presentationStyle == ModalPresentationStyle::FullScreen;
    Rect bounds = window->bounds();
    // Over full screen, the host stays visible and gets no appearance calls.
    if (fullScreen)
        host->beginAppearanceTransition(false, animated);
    auto v = vc->view();
    // A previous dismissal may have left the view transparent or moved below the window, so its
    // placement is reset before reuse.
    v->setTransform(AffineTransform::identity());
    v->setFrame(bounds);
    v->setAlpha(1);
    // Begun before the view enters the window, so the window hook finds it Appearing and doesn't
    // start and end a transition of its own.
    vc->beginAppearanceTransition(true, animated);
    window->addSubview(v);

    // The pending callback holds the host weakly and the presented controller strongly. If the
    // host is gone by then, the completion doesn't run.
    std::weak_ptr<ViewController> weakHost = host;
    auto done = [weakHost, vc, completion = std::move(completion)](bool) mutable {
        if (auto h = weakHost.lock())
            h->finishPresentation(vc, std::move(completion));
    };
    if (!animated) {
        // Without animation, the did-appear hooks and the completion run before this method
        // returns.
        done(true);
        return true;
    }
    if (vc->m_transitionStyle == ModalTransitionStyle::CrossDissolve) {
        v->setAlpha(0);
        View::animate(presentationDuration, [&] { v->setAlpha(1); }, done);
    } else {
        // Starts one window height lower: with bounds at y 0 and height 568, the view slides from
        // y 568 to 0.
        v->setFrame(bounds.offsetBy(0, bounds.height()));
        View::animate(presentationDuration, [&] { v->setFrame(bounds); }, done);
    }
    return true;
}

void ViewController::finishPresentation(const std::shared_ptr<ViewController>& vc, std::function<void()> completion)
{
    if (m_presented != vc)
        return; // dismissed in the meantime
    // Cleared before the hooks and the completion, so a dismissal requested from them starts right
    // away instead of being postponed.
    vc->m_beingPresented = false;
    if (vc->m_presentationStyle == ModalPresentationStyle::FullScreen)
        endAppearanceTransition();
    vc->endAppearanceTransition();
    if (completion)
        completion();
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    auto host = presentationHost(this);
    std::shared_ptr<ViewController> presenter, target;
    // If A presents B, calling this on either dismisses B; once B presents C, calling it on B
    // dismisses C.
    if (host && host->m_presented) {
        presenter = host;
        target = host->m_presented;
    } else if (host) {
        presenter = host->m_presenting.lock();
        target = host;
    }
    if (!presenter || !target || target->m_beingDismissed) {
        // With nothing to dismiss, or a dismissal already running, the completion still runs, but
        // later on the main queue and not inside this call.
        if (completion)
            dispatchMainAsync(std::move(completion));
        return;
    }
    if (target->m_beingPresented) {
        // Let the presentation finish, then go.
        std::weak_ptr<ViewController> weakTarget = target;
        dispatchAfter(presentationDuration, [weakTarget, animated, completion = std::move(completion)]() mutable {
            if (auto t = weakTarget.lock())
                t->dismissViewControllerAnimated(animated, std::move(completion));
            else if (completion)
                completion();
        });
        return;
    }
    // Whatever the target presents goes with it, at once.
    if (target->m_presented)
        target->dismissViewControllerAnimated(false);

    target->m_beingDismissed = true;
    bool fullScreen = target->m_presentationStyle == ModalPresentationStyle::FullScreen;
    target->beginAppearanceTransition(false, animated);
    // Mirrors the presentation: only a full-screen one made the presenter disappear, so only then
    // does it appear again.
    if (fullScreen)
        presenter->beginAppearanceTransition(true, animated);
    std::weak_ptr<ViewController> weakPresenter = presenter;
    // Owning the target here keeps it alive after the presenter drops its reference in
    // finishDismissal.
    auto done = [weakPresenter, target, completion = std::move(completion)](bool) mutable {
        if (auto p = weakPresenter.lock())
            p->finishDismissal(target, std::move(completion));
    };
    auto v = target->m_view;
    // A view that isn't in a window has no visible motion to wait for, so the dismissal finishes
    // immediately.
    if (!animated || !v || !v->window()) {
        done(true);
        return;
    }
    if (target->m_transitionStyle == ModalTransitionStyle::CrossDissolve) {
        View::animate(presentationDuration, [&] { v->setAlpha(0); }, done);
    } else {
        Rect f = v->frame();
        View::animate(presentationDuration, [&] { v->setFrame(f.offsetBy(0, f.height())); }, done);
    }
}

void ViewController::finishDismissal(const std::shared_ptr<ViewController>& target, std::function<void()> completion)
{
    if (m_presented != target)
        return;
    // The target is still Disappearing here, so its window hook ignores the removal; the explicit
    // end below delivers viewDidDisappear.
    if (target->m_view)
        target->m_view->removeFromSuperview();
    // The links are cleared before the hooks and the completion, so those can already present
    // another controller from this host.
    m_presented.reset();
    target->m_presenting.reset();
    target->m_beingDismissed = false;
    target->endAppearanceTransition();
    if (target->m_presentationStyle == ModalPresentationStyle::FullScreen)
        endAppearanceTransition();
    if (completion)
        completion();
}

} // namespace kit
