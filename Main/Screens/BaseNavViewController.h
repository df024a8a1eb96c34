#pragma once

#include "Kit/UI/Controls/GestureRecognizer.h"
#include "Kit/UI/Navigation/NavigationController.h"

#include <memory>

namespace mirel {

class BaseNavViewController;
class PopAnimation;
class PushAnimation;

class BaseNavViewControllerDelegate {
public:
    virtual ~BaseNavViewControllerDelegate() = default;
    // A stack is about to show a screen (the shell slides its tab bar by it).
    virtual void willShowViewController(BaseNavViewController& navigationController, kit::ViewController& viewController,
        bool animated) = 0;
};

// The navigation stack of every tab and modal editor: an opaque green bar with white titles,
// the 0.35 s slide for every push and pop, and a back swipe from the left edge that only
// begins when there is a screen to go back to and no push is under way.
class BaseNavViewController : public kit::NavigationController,
                              public kit::NavigationControllerDelegate,
                              public kit::GestureRecognizerDelegate {
public:
    explicit BaseNavViewController(std::shared_ptr<kit::ViewController> root);
    ~BaseNavViewController() override;
    const char* className() const override { return "BaseNavViewController"; }

    void viewDidLoad() override;
    void pushViewController(const kit::ViewControllerPtr& controller, bool animated) override;

    // Its own navigation delegate.
    void willShowViewController(kit::NavigationController& nav, kit::ViewController& vc, bool animated) override;
    void didShowViewController(kit::NavigationController& nav, kit::ViewController& vc, bool animated) override;
    std::shared_ptr<kit::AnimatedTransitioning> animationControllerForOperation(kit::NavigationController& nav,
        kit::NavigationOperation operation, kit::ViewController& from, kit::ViewController& to) override;

    // The delegate of its back swipe.
    bool gestureRecognizerShouldBegin(kit::GestureRecognizer& recognizer) override;
    bool shouldRecognizeSimultaneously(kit::GestureRecognizer& recognizer, kit::GestureRecognizer& other) override;

    std::shared_ptr<BaseNavViewControllerDelegate> navDelegate() const { return m_navDelegate.lock(); }
    void setNavDelegate(std::weak_ptr<BaseNavViewControllerDelegate> delegate) { m_navDelegate = std::move(delegate); }

    bool isEnablePop() const { return _isEnablePop; }
    const std::shared_ptr<PushAnimation>& pushAnimation() const { return m_pushAnimation; }
    const std::shared_ptr<PopAnimation>& popAnimation() const { return m_popAnimation; }

private:
    bool _isEnablePop = false;
    std::shared_ptr<PushAnimation> m_pushAnimation;
    std::shared_ptr<PopAnimation> m_popAnimation;
    std::weak_ptr<BaseNavViewControllerDelegate> m_navDelegate;
};

} // namespace mirel
