#pragma once

#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Kit/UI/Views/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class NavigationController;
class View;
class Window;

enum class ModalTransitionStyle { CoverVertical, CrossDissolve };
// Full screen: the presenting screen disappears under the presented one (and hears so); over
// full screen: it stays in view under a screen that does not cover it all (alerts).
enum class ModalPresentationStyle { FullScreen, OverFullScreen };

// One screen: it makes its view when first asked for it (loadView, then viewDidLoad) and hears
// when the view is about to appear, has appeared, is about to disappear and has disappeared.
// Controllers nest: a container (a navigation stack, the tab shell) holds child controllers,
// and any controller can present another modally over everything, sliding up (or fading in)
// and back down on dismissal, with completions that run once the motion is over.
//
// Appearance follows the views: when a controller's view enters a window it appears, when it
// leaves it disappears, and the children whose views are inside it go along. Containers that
// animate between children (a navigation stack) tell them explicitly, so that "did appear"
// comes after the animation.
class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    static constexpr double presentationDuration = 0.4;

    ViewController();
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    virtual const char* className() const { return "ViewController"; }
    std::shared_ptr<ViewController> asViewController() override { return shared_from_this(); }
    // The view's superview, or the presenting controller for a presented one.
    Responder* nextResponder() const override;

    // The view, made on first use.
    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<View> view);
    // Makes the view: a white one the size of the screen. Subclasses may make their own.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void didReceiveMemoryWarning() {}

    const std::string& title() const { return m_title; }
    // Also the navigation item's title.
    virtual void setTitle(std::string title);
    const NavigationItemPtr& navigationItem() const { return m_navigationItem; }
    const std::vector<BarButtonItemPtr>& toolbarItems() const { return m_toolbarItems; }
    void setToolbarItems(std::vector<BarButtonItemPtr> items, bool animated = false);
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

    // Containment.
    ViewController* parentViewController() const { return m_parent; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return m_children; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}
    // The nearest navigation stack this controller is in, or none.
    NavigationController* navigationController() const;

    // Modal presentation. A controller that already presents one, or whose view is not in a
    // window, refuses (with a message on stderr) and the completion does not run.
    bool presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
        std::function<void()> completion = {});
    // Dismisses what this controller (or the controller it sits in) presents, or, when it
    // presents nothing, itself. The completion runs once the presented screen is gone (at once,
    // on the next turn of the loop, when there is nothing to dismiss).
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    const std::shared_ptr<ViewController>& presentedViewController() const { return m_presented; }
    ViewController* presentingViewController() const;
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    bool isBeingPresented() const { return m_beingPresented; }
    bool isBeingDismissed() const { return m_beingDismissed; }

    // Appearance, for containers: begin with "appearing" true or false, end when the motion is
    // over. Calls pair up: a second begin in the same direction does nothing.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return m_appearance; }

    void controlledViewWillMoveToWindow(Window* newWindow) override;
    void controlledViewDidMoveToWindow() override;

protected:
    // The children that appear and disappear with this controller (by default those whose
    // views are inside its view).
    virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance();
    // The frame a presented controller's view takes in `window`.
    static std::shared_ptr<ViewController> presentationHost(ViewController* from);

private:
    friend class NavigationController;
    void finishPresentation(const std::shared_ptr<ViewController>& presented, std::function<void()> completion);
    void finishDismissal(const std::shared_ptr<ViewController>& presented, std::function<void()> completion);

    std::shared_ptr<View> m_view;
    bool m_loadingView = false;
    std::string m_title;
    NavigationItemPtr m_navigationItem = std::make_shared<NavigationItem>();
    std::vector<BarButtonItemPtr> m_toolbarItems;
    bool m_hidesBottomBarWhenPushed = false;

    ViewController* m_parent = nullptr;
    std::vector<std::shared_ptr<ViewController>> m_children;

    std::shared_ptr<ViewController> m_presented;
    std::weak_ptr<ViewController> m_presenting;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    bool m_beingPresented = false;
    bool m_beingDismissed = false;

    Appearance m_appearance = Appearance::Disappeared;
    bool m_appearanceAnimated = false;
    bool m_appearanceFromWindow = false; // the window hook began the current transition
};

using ViewControllerPtr = std::shared_ptr<ViewController>;

} // namespace kit
