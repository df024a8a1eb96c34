#pragma once

#include "Kit/UI/Navigation/AnimatedTransitioning.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/WeakDelegate.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace kit {

class GestureRecognizerDelegate;
class NavigationBar;
class NavigationController;
class ScreenEdgePanGestureRecognizer;
class Toolbar;
class TransitionContext;

enum class NavigationOperation { None, Push, Pop };

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool animated) {}
    virtual void didShowViewController(NavigationController&, ViewController&, bool animated) {}
    // The animator for a push or a pop; none gives the stack's own slide.
    virtual std::shared_ptr<AnimatedTransitioning> animationControllerForOperation(NavigationController&, NavigationOperation,
        ViewController& from, ViewController& to)
    {
        return nullptr;
    }
};

// A stack of screens with a navigation bar (44 points, under the 20-point status bar) and an
// optional toolbar. Pushing slides the new screen in from the right over `transitionDuration`
// while the old one moves left; popping does the reverse; a delegate may supply its own
// animator. The old screen hears will-disappear and the new one will-appear before the
// motion, did-disappear and did-appear after it; the delegate hears will-show before and
// did-show after. A swipe from the left edge pops interactively, following the finger and
// finishing or undoing the pop when it lifts.
//
// Changes asked for while a transition runs wait for it to end. A screen's view is placed
// below the bar when the bar is opaque, under it (full size) when it is translucent.
class NavigationController : public ViewController {
public:
    static constexpr double transitionDuration = 0.35;

    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    ~NavigationController() override;

    const char* className() const override { return "NavigationController"; }

    const std::vector<ViewControllerPtr>& viewControllers() const { return m_stack; }
    void setViewControllers(std::vector<ViewControllerPtr> controllers, bool animated);
    ViewControllerPtr topViewController() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    // The top screen, or what it (or the stack) presents.
    ViewControllerPtr visibleViewController() const;

    virtual void pushViewController(const ViewControllerPtr& controller, bool animated);
    // The popped screen, or none for a stack of one.
    virtual ViewControllerPtr popViewControllerAnimated(bool animated);
    // The popped screens; none when the screen is not in the stack or already on top.
    virtual std::vector<ViewControllerPtr> popToViewController(const ViewControllerPtr& controller, bool animated);
    virtual std::vector<ViewControllerPtr> popToRootViewControllerAnimated(bool animated);

    void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { m_delegate.set(std::move(delegate)); }
    std::shared_ptr<NavigationControllerDelegate> delegate() const { return m_delegate.lock(); }

    NavigationBar& navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated);
    Toolbar& toolbar();
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden(bool hidden, bool animated);
    // Its delegate is the stack itself until someone else takes the role.
    ScreenEdgePanGestureRecognizer& interactivePopGestureRecognizer();
    std::shared_ptr<ScreenEdgePanGestureRecognizer> interactivePopGestureRecognizerPtr();

    bool isTransitioning() const { return m_context != nullptr; }
    // Where a screen's view goes in the stack's view.
    Rect contentFrame();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // A screen's toolbar items changed (called by ViewController).
    void toolbarItemsChanged(ViewController& controller);

protected:
    template <class Self>
    void useOwnDelegate(Self* self)
    {
        m_delegate.setSelf(static_cast<const ViewController*>(this), static_cast<NavigationControllerDelegate*>(self));
    }
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() override;

private:
    // A change of the stack asked for during a transition waits for it to end; true when `step`
    // was put off that way (it runs later, if the controller is still there).
    bool deferWhileTransitioning(std::function<void(NavigationController&)> step);
    void adopt(const ViewControllerPtr& controller);
    void installTopView();
    void updateBars();
    void layoutBars();
    void barsChanged(bool animated);
    void transition(std::vector<ViewControllerPtr> newStack, NavigationOperation op, bool animated, bool interactive);
    void finishTransition(std::vector<ViewControllerPtr> oldStack, bool animated, bool completed);
    void runPending();
    void handleEdgePan();
    void armWatchdog(double seconds);

    std::vector<ViewControllerPtr> m_stack;
    WeakDelegate<NavigationControllerDelegate> m_delegate;
    std::shared_ptr<View> m_container;
    std::shared_ptr<NavigationBar> m_bar;
    std::shared_ptr<Toolbar> m_toolbar;
    bool m_barHidden = false;
    bool m_toolbarHidden = true;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> m_edgePan;
    std::shared_ptr<GestureRecognizerDelegate> m_edgePanDelegate;

    std::shared_ptr<TransitionContext> m_context;
    std::shared_ptr<AnimatedTransitioning> m_animator;
    std::deque<std::function<void()>> m_pending;
    std::uint64_t m_transitionSerial = 0;
};

using NavigationControllerPtr = std::shared_ptr<NavigationController>;

} // namespace kit
