/*
 * Puts controllers into a window and checks the order of their life-cycle calls, how screens are
 * presented and dismissed, and how alerts and sheets report a choice. The controllers write into
 * one shared log, so the order between parent, child and presented screen shows in a single list;
 * tests clear it between steps to look at one transition at a time. The clock is manual, and a
 * test moves an animation on by advancing the main run loop. That is how it can look at a
 * transition halfway, before its completion has run.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/AlertView.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Navigation/AlertController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Records its life cycle into a shared log.
class LogController : public ViewController {
public:
    LogController(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : m_name(std::move(name))
        , m_log(std::move(log))
    {
    }
    // Writes to the log while being destroyed, which is why each controller owns a share of it: a
    // controller may outlive the fixture's own pointer.
    ~LogController() override { m_log->push_back(m_name + " gone"); }
    void viewDidLoad() override { note("load"); }
    void viewWillAppear(bool) override { note("willAppear"); }
    void viewDidAppear(bool) override { note("didAppear"); }
    void viewWillDisappear(bool) override { note("willDisappear"); }
    void viewDidDisappear(bool) override { note("didDisappear"); }
    void note(const std::string& what) { m_log->push_back(m_name + " " + what); }

private:
    std::string m_name;
    std::shared_ptr<std::vector<std::string>> m_log;
};

} // namespace

class ViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useManual(); }
    void TearDown() override { Clock::useReal(); }
    // Creating a controller does not load its view; the first call to view() does, and that is
    // when "load" is logged.
    std::shared_ptr<LogController> make(const std::string& name) { return std::make_shared<LogController>(name, log); }

    test::TemporaryHome home;
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
};

TEST_F(ViewControllerTest, TheViewLoadsOnceAndAppearsWithItsWindowTogetherWithItsChildren)
{
    auto window = std::make_shared<Window>();
    auto shell = make("shell");
    auto tab = make("tab");
    shell->addChildViewController(tab);
    EXPECT_EQ(tab->parentViewController(), shell.get());
    // The shell's view is asked for before the argument is evaluated, so the shell loads first. No
    // window is involved yet, so nothing appears.
    shell->view()->addSubview(tab->view());
    EXPECT_EQ(*log, (std::vector<std::string> {"shell load", "tab load"}));
    log->clear();

    window->setRootViewController(shell);
    window->makeKeyAndVisible();
    // Both "will" calls come before either "did" call, and within each pair the parent goes first.
    EXPECT_EQ(*log, (std::vector<std::string> {"shell willAppear", "tab willAppear", "shell didAppear", "tab didAppear"}));
    EXPECT_EQ(shell->view()->frame(), window->bounds());

    // A child whose view leaves (a tab switch) disappears on its own; one that comes appears.
    log->clear();
    auto other = make("other");
    shell->addChildViewController(other);
    tab->view()->removeFromSuperview();
    shell->view()->addSubview(other->view());
    EXPECT_EQ(*log, (std::vector<std::string> {"tab willDisappear", "tab didDisappear", "other load", "other willAppear", "other didAppear"}));

    // The responder chain runs from a view through its controller to the superview.
    EXPECT_EQ(other->view()->nextResponder(), other.get());
    EXPECT_EQ(other->nextResponder(), shell->view().get());
    EXPECT_EQ(other->view()->viewController(), other);

    other->removeFromParentViewController();
    EXPECT_EQ(other->parentViewController(), nullptr);
    // The tab is the one left: taking its view out of the tree did not end its being a child.
    EXPECT_EQ(shell->childViewControllers().size(), 1u);
    shell->addChildViewController(shell);
    EXPECT_EQ(shell->childViewControllers().size(), 1u) << "a controller cannot hold itself";
}

TEST_F(ViewControllerTest, PresentingSlidesUpAndDismissingSlidesDownWithCompletionsAtTheEnd)
{
    auto window = std::make_shared<Window>();
    auto root = make("root");
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    log->clear();

    auto editor = make("editor");
    int presented = 0;
    ASSERT_TRUE(root->presentViewController(editor, true, [&] { ++presented; }));
    EXPECT_EQ(root->presentedViewController(), editor);
    EXPECT_EQ(editor->presentingViewController(), root.get());
    // The outgoing screen is told before the new one even loads. The "did" calls wait for the end
    // of the slide.
    EXPECT_EQ(*log, (std::vector<std::string> {"root willDisappear", "editor load", "editor willAppear"}));
    EXPECT_EQ(editor->view()->frame(), window->bounds()) << "the model is at its end at once";
    RunLoop::main().advance(ViewController::presentationDuration / 2);
    // The presentation holds what is on screen during the animation, while the frame already has
    // its final value. As y grows downwards, a centre below the middle means the view has not yet
    // arrived.
    double shownY = editor->view()->presentation().center.y;
    EXPECT_GT(shownY, window->bounds().midY()) << "on screen it is still coming up";
    EXPECT_EQ(presented, 0);
    // One and a half durations have now passed, so the slide is over and the completion has run
    // exactly once.
    RunLoop::main().advance(ViewController::presentationDuration);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(log->back(), "editor didAppear");

    // One presentation at a time from a screen; the presented screen may present another.
    EXPECT_FALSE(root->presentViewController(make("second"), false, [] { FAIL() << "a refused presentation runs no completion"; }));
    auto third = make("third");
    ASSERT_TRUE(editor->presentViewController(third, false));
    EXPECT_EQ(editor->presentedViewController(), third);

    // Dismissing from the root takes down everything above it.
    log->clear();
    int dismissed = 0;
    root->dismissViewControllerAnimated(true, [&] { ++dismissed; });
    // Only the editor slides down; the third screen on top of it is taken away without waiting for
    // the clock.
    EXPECT_EQ(editor->presentedViewController(), nullptr) << "what the editor presents goes at once";
    EXPECT_EQ(dismissed, 0);
    RunLoop::main().advance(1);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(editor->view()->superview(), nullptr);
    // Looks for the entries anywhere in the log, so their order relative to the third screen's
    // calls is left open.
    EXPECT_NE(std::find(log->begin(), log->end(), "root didAppear"), log->end());
    EXPECT_NE(std::find(log->begin(), log->end(), "editor didDisappear"), log->end());

    // Nothing to dismiss: the completion still runs, once.
    root->dismissViewControllerAnimated(true, [&] { ++dismissed; });
    // A short turn of the loop, so the completion need not run inside the call itself. The count
    // of 2 is one for each dismissal.
    RunLoop::main().advance(0.1);
    EXPECT_EQ(dismissed, 2);

    // Not in a window: refused.
    auto offscreen = make("offscreen");
    EXPECT_FALSE(offscreen->presentViewController(make("x"), false));
}

TEST_F(ViewControllerTest, AlertControllersShowTheKitAlertAndRunTheHandlerAfterGoing)
{
    auto window = std::make_shared<Window>();
    auto root = make("root");
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    log->clear();

    auto alert = AlertController::make("是否修改昵称", "", AlertControllerStyle::Alert);
    std::vector<std::string> chosen;
    alert->addAction(AlertAction::make("修改", AlertActionStyle::Default, [&](AlertAction& a) {
        // The suffix is added if root still presents something when the handler runs. The bare
        // title expected below therefore proves that the alert had gone first.
        chosen.push_back(a.title() + (root->presentedViewController() ? " (alert still up)" : ""));
    }));
    alert->addAction(AlertAction::make("不修改", AlertActionStyle::Cancel, [&](AlertAction& a) { chosen.push_back(a.title()); }));
    ASSERT_TRUE(root->presentViewController(alert, true));
    EXPECT_TRUE(log->empty()) << "an alert leaves the screen under it in view";
    auto shown = AlertView::visibleAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->buttonTitles(), (std::vector<std::string> {"不修改", "修改"})) << "cancel on the left";
    RunLoop::main().advance(1);

    // The index follows the order of addAction, not the order on screen: 0 is "修改", though the
    // leftmost button is "不修改".
    alert->pressAction(0);
    EXPECT_EQ(chosen, (std::vector<std::string> {"修改"}));
    // The clock has not moved since the press, so the alert must leave at once and not after an
    // animation.
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // An action sheet: a column of buttons, and a tap above it cancels.
    auto sheet = AlertController::make("选择相片来源", "", AlertControllerStyle::ActionSheet);
    sheet->addAction(AlertAction::make("现在拍摄", AlertActionStyle::Default, [&](AlertAction& a) { chosen.push_back(a.title()); }));
    sheet->addAction(AlertAction::make("相册选取", AlertActionStyle::Default, [&](AlertAction& a) { chosen.push_back(a.title()); }));
    sheet->addAction(AlertAction::make("取消", AlertActionStyle::Cancel, [&](AlertAction& a) { chosen.push_back(a.title()); }));
    ASSERT_TRUE(root->presentViewController(sheet, true));
    RunLoop::main().advance(1);
    ASSERT_EQ(sheet->sheetButtons().size(), 3u);
    // A null target converts to the coordinates of the top of the tree, so the two buttons can be
    // compared. Buttons keep the order in which actions were added: 1 is the album, 2 is cancel.
    Rect cancel = sheet->sheetButtons()[2]->convertRectTo(sheet->sheetButtons()[2]->bounds(), nullptr);
    Rect album = sheet->sheetButtons()[1]->convertRectTo(sheet->sheetButtons()[1]->bounds(), nullptr);
    EXPECT_GT(cancel.y(), album.maxY()) << "cancel stands apart at the foot";
    // The cancel button ends 8 above the bottom edge of the window.
    EXPECT_NEAR(cancel.maxY(), window->bounds().height() - 8, 1e-9);
    EXPECT_TRUE(driver::tap(*sheet->sheetButtons()[1]));
    EXPECT_EQ(chosen.back(), "相册选取");
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // The same sheet can be presented again after it has gone, with its actions still in place.
    ASSERT_TRUE(root->presentViewController(sheet, false));
    driver::tapAt({100, 100});
    // A tap outside the buttons runs the cancel action's handler, just as pressing its button
    // would.
    EXPECT_EQ(chosen.back(), "取消");
    EXPECT_EQ(root->presentedViewController(), nullptr);
}
