/*
 * Checks a navigation stack and its screens inside a key window: the bar and the back button, the
 * course of a push and a pop, when the edge swipe may begin, and the way home to the root. The
 * fixture puts one root screen on a fresh stack, and each test works on from there. Animations are
 * read at chosen moments by advancing the main run loop on a manual clock, so a check made before
 * the transition's 0.35 seconds are over sees it half done.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/PanGestureRecognizer.h"
#include "Kit/UI/Controls/ScreenEdgePanGestureRecognizer.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Views/StatusBar.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;
using namespace mirel;

namespace {

class ShellHook : public BaseNavViewControllerDelegate {
public:
    // One entry per call, in order, so a single comparison checks which screens were announced,
    // how often, and whether each was animated.
    std::vector<std::string> shown;
    void willShowViewController(BaseNavViewController&, ViewController& vc, bool animated) override
    {
        shown.push_back(vc.title() + (animated ? " animated" : ""));
    }
};

std::shared_ptr<BaseViewController> screen(const std::string& title)
{
    auto vc = std::make_shared<BaseViewController>();
    vc->setTitle(title);
    return vc;
}

// Where a view is shown on screen now (its presentation while it animates).
double shownLeft(const View& v)
{
    auto p = v.presentation();
    // The left edge is worked out from the centre: centre 562.5 with width 375 gives 375, just off
    // the right side of the screen.
    return p.center.x - p.bounds.width() / 2;
}

} // namespace

class BaseScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any view is built, so the whole setup already runs on the clock the tests
        // advance.
        Clock::useManual();
        root = screen("root");
        nav = std::make_shared<BaseNavViewController>(root);
        window = std::make_shared<Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    // The clock is shared by the process, so it must go back to real time for the tests that
    // follow.
    void TearDown() override { Clock::useReal(); }
    // Starts 4 points from the left edge, inside the reach of the edge recogniser, and travels 296
    // of the 375 points.
    void edgeSwipe() { driver::drag({4, 300}, {300, 300}, 0.2, 10); }

    // Declared first and so destroyed last, after the window, the stack and the root screen.
    test::TemporaryHome home;
    std::shared_ptr<BaseViewController> root;
    std::shared_ptr<BaseNavViewController> nav;
    std::shared_ptr<Window> window;
};

TEST_F(BaseScreensTest, TheStackHasAnOpaqueGreenBarAndPushedScreensGetThePictureBackButton)
{
    EXPECT_FALSE(nav->navigationBar().isTranslucent());
    EXPECT_EQ(nav->navigationBar().barTintColor(), Color::rgb255(65, 190, 115));
    EXPECT_EQ(nav->navigationBar().titleTextColor(), Color::white());
    EXPECT_EQ(StatusBar::shared().style(), StatusBarStyle::LightContent);
    EXPECT_TRUE(root->navigationItem()->leftBarButtonItems().empty()) << "a root screen has no back button";
    // The view starts under the 64 points of the bars and fills the rest: 64 + 603 = 667, the
    // screen's height.
    EXPECT_EQ(root->view()->frame(), (Rect {0, 64, 375, 603}));

    auto second = screen("second");
    nav->pushViewController(second, false);
    auto& items = second->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->kind(), BarButtonItem::Kind::FixedSpace);
    EXPECT_EQ(items[0]->width(), -20);
    auto back = std::dynamic_pointer_cast<Button>(items[1]->customView());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->imageEdgeInsets(), (EdgeInsets {0, -8, 0, 0}));
    EXPECT_FALSE(back->adjustsImageWhenHighlighted());
    EXPECT_NE(back->imageForState(ControlStateNormal), nullptr);
    // The button has its final frame only after layout, so this must run before the frame is read.
    nav->view()->layoutIfNeeded();
    EXPECT_EQ(back->frame(), (Rect {-4, 0, 60, 44})) << "pulled close to the left edge by the negative space";

    EXPECT_TRUE(driver::tap(*back));
    // Leaves more time than the pop needs, so the stack is at rest when it is checked.
    RunLoop::main().advance(1);
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(BaseScreensTest, APushSlidesBothScreensOneWidthLeftIn035SecondsAndAPopMirrorsIt)
{
    const double W = 375;
    // Held in a local variable so that its view can still be read after the pop has taken the
    // screen off the stack.
    auto second = screen("second");
    nav->pushViewController(second, true);
    View& from = *root->view();
    View& to = *second->view();
    struct Step {
        double at;
        // The expected left edge of the incoming screen; the outgoing one must be a full width
        // further left.
        double toLeft;
    };
    // The platform's default curve is at half the way at half the time.
    const Step steps[] = {{0, W}, {0.175, W / 2}, {0.35, 0}};
    double start = Clock::now();
    for (auto& s : steps) {
        // Advances to a moment counted from the start, not by a fixed step, so the steps are
        // independent of each other: 0, then 0.175, then another 0.175.
        RunLoop::main().advance(start + s.at - Clock::now());
        EXPECT_NEAR(shownLeft(to), s.toLeft, 1e-6) << s.at;
        // Halfway this is 187.5 - (-187.5) = 375, so there is neither a gap nor an overlap between
        // the screens.
        EXPECT_NEAR(shownLeft(to) - shownLeft(from), W, 1e-6) << "the two move together, " << s.at;
    }
    // Goes just past the end of the push, after which the covered screen's view must have left the
    // hierarchy.
    RunLoop::main().advance(0.01);
    EXPECT_EQ(to.frame().x(), 0);
    EXPECT_EQ(from.superview(), nullptr);

    nav->popViewControllerAnimated(true);
    ASSERT_EQ(from.superview(), to.superview());
    auto& siblings = to.superview()->subviews();
    EXPECT_EQ(siblings.back().get(), &from) << "the lower screen comes back above the leaving one";
    start = Clock::now();
    EXPECT_NEAR(shownLeft(from), -W, 1e-6);
    RunLoop::main().advance(0.175);
    EXPECT_NEAR(shownLeft(from), -W / 2, 1e-6);
    EXPECT_NEAR(shownLeft(to), W / 2, 1e-6);
    // 0.175 + 0.2 = 0.375, again just past the end.
    RunLoop::main().advance(0.2);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(from.frame().x(), 0);
}

TEST_F(BaseScreensTest, TheEdgeSwipeCannotBeginDuringAPushAndCanAfter)
{
    EXPECT_TRUE(nav->isEnablePop()) << "the first screen has been shown";
    auto& edge = nav->interactivePopGestureRecognizer();
    // The flag above is true here, yet the swipe is refused: a stack holding only its root needs
    // this second condition.
    EXPECT_FALSE(nav->gestureRecognizerShouldBegin(edge)) << "nothing to go back to";

    nav->pushViewController(screen("second"), true);
    EXPECT_FALSE(nav->isEnablePop());
    // Only 0.05 of the 0.35 seconds have passed, so the finger goes down in the middle of the
    // push.
    RunLoop::main().advance(0.05);
    edgeSwipe(); // starts while the push still runs
    RunLoop::main().advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "no back swipe during the push";

    EXPECT_TRUE(nav->isEnablePop());
    edgeSwipe();
    RunLoop::main().advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "once shown, the swipe pops";

    // The swipe makes other recognisers wait for it, and recognises along with them.
    auto pan = std::make_shared<PanGestureRecognizer>();
    EXPECT_TRUE(nav->shouldRecognizeSimultaneously(edge, *pan));
    // The order of the arguments matters: the answer is yes with the edge recogniser first and no
    // with the other one first.
    EXPECT_FALSE(nav->shouldRecognizeSimultaneously(*pan, edge));
}

TEST_F(BaseScreensTest, HomeReturnsToTheRootInOneAnimatedPopAndTheShellHearsEveryScreen)
{
    nav->pushViewController(screen("second"), false);
    auto third = screen("third");
    nav->pushViewController(third, false);
    // Set after both pushes, so the record holds only what the way home announces.
    auto hook = std::make_shared<ShellHook>();
    nav->setNavDelegate(hook);
    third->homeAction();
    EXPECT_TRUE(nav->isTransitioning());
    RunLoop::main().advance(0.35);
    EXPECT_EQ(nav->viewControllers(), (std::vector<ViewControllerPtr> {root}));
    // "second" is absent, which shows that the stack went from three screens to one in a single
    // pop and not screen by screen.
    EXPECT_EQ(hook->shown, (std::vector<std::string> {"root animated"}));

    // Without a hook, screens show all the same.
    nav->setNavDelegate({});
    nav->pushViewController(screen("fourth"), true);
    RunLoop::main().advance(0.35);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Still the one entry from before: the detached hook did not hear of the fourth screen.
    EXPECT_EQ(hook->shown.size(), 1u);
}
