/*
 * Drives a navigation stack through pushes, pops, edge swipes, bar layout and teardown, and checks
 * what it reports and where it puts its views. The screens and the stack's delegate write into one
 * shared log, so an expected list fixes the order between both kinds of callback. The fixture
 * shows the stack in a window under a manual clock, and the tests step time with the run loop to
 * read state during a transition and after it. The toolbar test at the end lays out a bar alone.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/ScreenEdgePanGestureRecognizer.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/Toolbar.h"
#include "Kit/UI/Navigation/TransitionContext.h"
#include "Kit/UI/Views/TouchDispatcher.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

using Log = std::shared_ptr<std::vector<std::string>>;

// Logs its life-cycle calls under its name, as in "second willAppear". The title is set to the
// same name because the delegate logs titles, so both kinds of entry can be matched to one screen.
class TestScreen : public ViewController {
public:
    TestScreen(std::string name, Log log)
        : m_name(std::move(name))
        , m_log(std::move(log))
    {
        setTitle(m_name);
    }
    void viewWillAppear(bool) override { m_log->push_back(m_name + " willAppear"); }
    void viewDidAppear(bool) override { m_log->push_back(m_name + " didAppear"); }
    void viewWillDisappear(bool) override { m_log->push_back(m_name + " willDisappear"); }
    void viewDidDisappear(bool) override { m_log->push_back(m_name + " didDisappear"); }

private:
    std::string m_name;
    Log m_log;
};

class NavLog : public NavigationControllerDelegate {
public:
    explicit NavLog(Log log)
        : m_log(std::move(log))
    {
    }
    std::shared_ptr<AnimatedTransitioning> animator;
    void willShowViewController(NavigationController&, ViewController& vc, bool) override { m_log->push_back("willShow " + vc.title()); }
    void didShowViewController(NavigationController&, ViewController& vc, bool) override { m_log->push_back("didShow " + vc.title()); }
    std::shared_ptr<AnimatedTransitioning> animationControllerForOperation(NavigationController&, NavigationOperation, ViewController&,
        ViewController&) override
    {
        return animator;
    }

private:
    Log m_log;
};

// An animator that forgets to say it is done.
class ForgetfulAnimator : public AnimatedTransitioning {
public:
    double transitionDuration(TransitionContext&) override { return 0.2; }
    void animateTransition(TransitionContext& ctx) override
    {
        auto to = ctx.viewForKey(TransitionKey::To);
        to->setFrame(ctx.finalFrameForViewController(*ctx.viewControllerForKey(TransitionKey::To)));
        ctx.containerView()->addSubview(to);
    }
};

class NavigationControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is switched before the window and stack exist, so that showing them already
        // runs on manual time; being shared by the process, it is put back in TearDown.
        Clock::useManual();
        window = std::make_shared<Window>();
        root = screen("root");
        nav = std::make_shared<NavigationController>(root);
        // Set before the window shows the stack, since the first test expects "willShow root" and
        // "didShow root" from that first showing.
        nav->setDelegate(navLog);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    void TearDown() override { Clock::useReal(); }
    std::shared_ptr<TestScreen> screen(const std::string& name) { return std::make_shared<TestScreen>(name, log); }

    test::TemporaryHome home;
    // Members are built in the order they are declared: the log has to stand above navLog, whose
    // initializer copies it.
    Log log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<NavLog> navLog = std::make_shared<NavLog>(log);
    std::shared_ptr<Window> window;
    std::shared_ptr<TestScreen> root;
    std::shared_ptr<NavigationController> nav;
};

TEST_F(NavigationControllerTest, PushAndPopCallTheLifeCycleAroundTheSlide)
{
    // These four entries come from SetUp: the first screen is shown completely without a push and
    // before time has been advanced.
    EXPECT_EQ(*log, (std::vector<std::string> {"willShow root", "root willAppear", "root didAppear", "didShow root"}));
    EXPECT_EQ(nav->navigationBar().frame(), (Rect {0, 20, 375, 44})) << "44 points under the 20-point status bar";
    EXPECT_EQ(root->view()->frame(), (Rect {0, 0, 375, 667})) << "a translucent bar lies over the content";
    nav->navigationBar().setTranslucent(false);
    // An opaque bar takes its room from the content: 20 + 44 = 64 points at the top, leaving 667 -
    // 64 = 603.
    EXPECT_EQ(nav->contentFrame(), (Rect {0, 64, 375, 603}));

    log->clear();
    auto second = screen("second");
    nav->pushViewController(second, true);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(second->navigationController(), nav.get());
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_EQ(*log, (std::vector<std::string> {"willShow second", "root willDisappear", "second willAppear"}));
    RunLoop::main().advance(NavigationController::transitionDuration);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(*log, (std::vector<std::string> {"willShow second", "root willDisappear", "second willAppear", "root didDisappear",
                        "second didAppear", "didShow second"}));
    EXPECT_EQ(second->view()->frame(), (Rect {0, 64, 375, 603}));
    EXPECT_EQ(root->view()->superview(), nullptr) << "only the top screen stays in the stack's view";
    EXPECT_EQ(std::dynamic_pointer_cast<Label>(nav->navigationBar().titleView())->text(), "second");
    ASSERT_NE(nav->navigationBar().backButton(), nullptr) << "the screen below is named by the back button";

    // Changes asked for during a transition wait for it.
    auto third = screen("third");
    nav->pushViewController(third, true);
    nav->popViewControllerAnimated(true);
    // The push began at once, giving root, second and third; the pop is held back, or the count
    // would be 2 here.
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    RunLoop::main().advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController(), second);
    EXPECT_EQ(third->parentViewController(), nullptr);

    // The back button pops.
    log->clear();
    EXPECT_TRUE(driver::tap(*nav->navigationBar().backButton()));
    RunLoop::main().advance(1);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(*log, (std::vector<std::string> {"willShow root", "second willDisappear", "root willAppear", "second didDisappear",
                        "root didAppear", "didShow root"}));

    // Pop to the root in one go, from three deep; nothing to pop from the root.
    nav->pushViewController(screen("a"), false);
    nav->pushViewController(screen("b"), false);
    auto popped = nav->popToRootViewControllerAnimated(true);
    EXPECT_EQ(popped.size(), 2u);
    RunLoop::main().advance(1);
    EXPECT_EQ(nav->viewControllers(), (std::vector<ViewControllerPtr> {root}));
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
    EXPECT_TRUE(nav->popToViewController(screen("stranger"), true).empty());
}

TEST_F(NavigationControllerTest, BarItemsKeepToTheMarginAndFixedSpacesMoveThem)
{
    auto second = screen("second");
    nav->pushViewController(second, false);
    auto button = std::make_shared<Button>(Rect {-2, 0, 60, 44});
    auto right = BarButtonItem::withTitle("发布");
    int taps = 0;
    right->setAction([&] { ++taps; });
    // The left side starts at the 16-point margin, and the negative space moves it: 16 - 20 = -4.
    // The button's own x of -2 has no part in the result, while its 60 by 44 size is kept.
    second->navigationItem()->setLeftBarButtonItems({BarButtonItem::fixedSpace(-20), BarButtonItem::withCustomView(button)});
    second->navigationItem()->setRightBarButtonItem(right);
    nav->view()->layoutIfNeeded();
    EXPECT_EQ(button->frame(), (Rect {-4, 0, 60, 44}));
    EXPECT_EQ(nav->navigationBar().backButton(), nullptr) << "left items replace the back button";
    ASSERT_EQ(nav->navigationBar().rightItemViews().size(), 1u);
    auto& rightView = *nav->navigationBar().rightItemViews()[0];
    EXPECT_DOUBLE_EQ(rightView.frame().maxX(), 375 - 16);
    EXPECT_TRUE(driver::tap(rightView));
    EXPECT_EQ(taps, 1);

    // A toolbar with the top screen's items, flexible spaces sharing the room.
    auto a = BarButtonItem::withTitle("A");
    second->setToolbarItems({BarButtonItem::flexibleSpace(), a, BarButtonItem::flexibleSpace()});
    nav->setToolbarHidden(false, false);
    // With both bars opaque the content loses room at both ends: 64 points above and the toolbar's
    // 44 below, so 667 - 64 - 44 = 559 remain, and the toolbar begins at 667 - 44 = 623.
    nav->navigationBar().setTranslucent(false);
    nav->toolbar().setTranslucent(false);
    EXPECT_FALSE(nav->toolbar().isHidden());
    EXPECT_EQ(nav->toolbar().frame(), (Rect {0, 623, 375, 44}));
    nav->view()->layoutIfNeeded();
    // Flexible spaces take room but have no view, so three items give one view; two equal spaces
    // put its centre at 375 / 2 = 187.5 whatever the title's width.
    ASSERT_EQ(nav->toolbar().itemViews().size(), 1u);
    EXPECT_NEAR(nav->toolbar().itemViews()[0]->frame().midX(), 187.5, 1e-9);
    EXPECT_EQ(nav->contentFrame(), (Rect {0, 64, 375, 559}));
}

TEST_F(NavigationControllerTest, TheEdgeSwipeFollowsTheFingerAndFinishesOrUndoesThePop)
{
    auto second = screen("second");
    nav->pushViewController(second, false);
    log->clear();
    auto& d = TouchDispatcher::shared();

    // A short swipe, let go slowly before halfway: the pop is undone.
    d.touchDown(1, {5, 300});
    for (int x = 20; x <= 120; x += 20) {
        RunLoop::main().advance(0.05);
        d.touchMove(1, {double(x), 300});
    }
    ASSERT_TRUE(nav->isTransitioning());
    // The finger has gone 120 - 5 = 115 points, a share of 115 / 375 = 0.307. The screen below
    // starts a third of the width to the left, at -125, and has covered that share of the way:
    // -125 * 0.693 = -86.7.
    EXPECT_NEAR(root->view()->frame().x(), -375.0 / 3 * (1 - 115.0 / 375), 1e-6) << "the screens follow the finger";
    // Holding still for 0.3 seconds takes the speed out of the release, so the distance decides,
    // and 0.307 is short of half.
    RunLoop::main().advance(0.3);
    d.touchUp(1, {120, 300});
    // Time for the undo to run. Root was told it will appear but never did, so the log below gives
    // it the disappearing pair without a "didAppear", and second gets its appearing pair without a
    // "didDisappear" before it.
    RunLoop::main().advance(1);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(nav->topViewController(), second);
    EXPECT_EQ(second->view()->frame().x(), 0);
    EXPECT_EQ(root->view()->superview(), nullptr);
    // The delegate hears that the screen that stays is shown again.
    EXPECT_EQ(*log, (std::vector<std::string> {"willShow root", "second willDisappear", "root willAppear", "willShow second",
                        "root willDisappear", "root didDisappear", "second willAppear", "second didAppear", "didShow second"}));

    // Past halfway: the pop completes.
    log->clear();
    driver::drag({5, 300}, {250, 300}, 0.5, 10);
    RunLoop::main().advance(1);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(log->back(), "didShow root");

    // On a root screen the swipe does nothing.
    driver::drag({5, 300}, {250, 300}, 0.5, 10);
    RunLoop::main().advance(1);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(NavigationControllerTest, AnAnimatorThatNeverFinishesDoesNotLeaveTheStackStuck)
{
    navLog->animator = std::make_shared<ForgetfulAnimator>();
    auto second = screen("second");
    nav->pushViewController(second, true);
    // 0.5 seconds is well past the animator's own 0.2, so the declared duration alone does not end
    // the transition.
    RunLoop::main().advance(0.5);
    EXPECT_TRUE(nav->isTransitioning());
    RunLoop::main().advance(1);
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(log->back(), "didShow second");
    // Changes are held back during a transition, so a pop that works at once shows that the stack
    // is free again.
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(NavigationControllerTest, AStackThatGoesAwayDuringAPushLeavesNothingToCall)
{
    std::weak_ptr<NavigationController> weakNav = nav;
    nav->pushViewController(screen("second"), true);
    RunLoop::main().advance(0.1);
    // The window and the fixture both own the stack, so each reference is dropped in mid-slide;
    // whatever still kept it alive would have to be the pending transition or its callbacks.
    window->setRootViewController(nullptr);
    window.reset();
    nav.reset();
    root.reset();
    EXPECT_TRUE(weakNav.expired()) << "nothing keeps the stack alive";
    RunLoop::main().advance(3); // the slide's end and the stack's watchdog find nothing
}

TEST(ToolbarTest, AnItemWithoutAViewLeavesTheOthersInTheirPlaces)
{
    Toolbar bar({0, 0, 375, Toolbar::height});
    auto a = BarButtonItem::withTitle("A");
    auto b = BarButtonItem::withTitle("B");
    // The item with a null view must yield neither an entry nor any width: A still begins at the
    // 16-point margin, and the flexible space pushes B's end to 375 - 16 = 359.
    bar.setItems({BarButtonItem::withCustomView(nullptr), a, BarButtonItem::flexibleSpace(), b});
    bar.layoutIfNeeded();
    ASSERT_EQ(bar.itemViews().size(), 2u);
    EXPECT_DOUBLE_EQ(bar.itemViews()[0]->frame().x(), 16);
    EXPECT_DOUBLE_EQ(bar.itemViews()[1]->frame().maxX(), 375 - 16);
}

} // namespace
