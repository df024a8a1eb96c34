/*
 * Makes the stack its own navigation delegate and the delegate of its back swipe, so transitions
 * and the gesture share one state. A push clears _isEnablePop before the base class starts it, and
 * the did-show callback sets it again. The swipe begins only if that flag is set and the stack is
 * deep enough. Will-show calls are passed on to navDelegate.
 */
#include "Main/Screens/BaseNavViewController.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/ScreenEdgePanGestureRecognizer.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Main/Screens/PopAnimation.h"
#include "Main/Screens/PushAnimation.h"

namespace mirel {

namespace {
const kit::Color kBarGreen = kit::Color::rgb255(65, 190, 115);
}

BaseNavViewController::BaseNavViewController(std::shared_ptr<kit::ViewController> root)
    : kit::NavigationController(std::move(root))
{
    useOwnDelegate(this);
}

BaseNavViewController::~BaseNavViewController() = default;

void BaseNavViewController::viewDidLoad()
{
    kit::NavigationController::viewDidLoad();
    navigationBar().setTranslucent(false);
    // Both animations are made once here and handed out again for each later push or pop; until
    // then the pointers are null.
    m_pushAnimation = std::make_shared<PushAnimation>();
    m_popAnimation = std::make_shared<PopAnimation>();
    // The back swipe asks this stack whether it may begin; the stack stays its own delegate.
    interactivePopGestureRecognizer().setDelegate(
        kit::sharedFrom(this));
    navigationBar().setBarTintColor(kBarGreen);
    navigationBar().setTitleTextColor(kit::Color::white());
}

void BaseNavViewController::pushViewController(const kit::ViewControllerPtr& controller, bool animated)
{
    // No back swipe until the pushed screen has been shown.
    _isEnablePop = false;
    kit::NavigationController::pushViewController(controller, animated);
}

void BaseNavViewController::willShowViewController(kit::NavigationController&, kit::ViewController& vc, bool animated)
{
    // The delegate is held weakly: if it was never set or is already gone, the call ends here.
    if (auto d = navDelegate())
        d->willShowViewController(*this, vc, animated);
}

void BaseNavViewController::didShowViewController(kit::NavigationController&, kit::ViewController&, bool)
{
    _isEnablePop = true;
}

std::shared_ptr<kit::AnimatedTransitioning> BaseNavViewController::animationControllerForOperation(kit::NavigationController&,
    kit::NavigationOperation operation, kit::ViewController&, kit::ViewController&)
{
    switch (operation) {
    case kit::NavigationOperation::Push: return m_pushAnimation;
    case kit::NavigationOperation::Pop: return m_popAnimation;
    // For any other operation the stack supplies no animation of its own.
    default: return nullptr;
    }
}

bool BaseNavViewController::gestureRecognizerShouldBegin(kit::GestureRecognizer&)
{
    // A stack of 1 holds just the root and refuses the swipe; from 2 on the flag decides.
    if (viewControllers().size() < 2)
        return false;
    return _isEnablePop;
}

bool BaseNavViewController::shouldRecognizeSimultaneously(kit::GestureRecognizer& recognizer, kit::GestureRecognizer& other)
{
    // Whatever else the finger might start waits until the back swipe has failed.
    other.requireToFail(recognizer.shared_from_this());
    return dynamic_cast<kit::ScreenEdgePanGestureRecognizer*>(&recognizer) != nullptr;
}

} // namespace mirel
