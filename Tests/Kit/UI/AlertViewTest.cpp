#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/AlertView.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {
class Recorder : public AlertViewDelegate {
public:
    std::vector<int> taps;
    void clickedButtonAtIndex(AlertView& alert, int index) override
    {
        EXPECT_FALSE(alert.isVisible()); // closed before it reports
        taps.push_back(index);
    }
};
} // namespace

TEST(AlertViewTest, AButtonClosesTheAlertThenRunsItsHandlerAndTellsTheDelegate)
{
    test::TemporaryHome home;
    auto shell = std::make_shared<Window>();
    shell->makeKeyAndVisible();
    auto recorder = std::make_shared<Recorder>();
    auto alert = AlertView::make("是否修改昵称", "", "不修改", {"修改"}, recorder);
    bool handled = false;
    alert->addAction({"第三个", AlertView::ActionStyle::Destructive, [&] { handled = true; }});
    alert->show();
    EXPECT_TRUE(alert->window()->isKeyWindow());
    EXPECT_EQ(alert->window()->windowLevel(), Window::levelAlert);
    std::vector<std::shared_ptr<Button>> buttons;
    for (auto& v : alert->subviews())
        if (auto b = std::dynamic_pointer_cast<Button>(v))
            buttons.push_back(b);
    ASSERT_EQ(buttons.size(), 3u);
    // Three buttons stand in a column, below the title.
    EXPECT_LT(buttons[0]->bottom(), buttons[1]->top() + 1);
    EXPECT_TRUE(driver::tap(*buttons[2]));
    EXPECT_TRUE(handled);
    EXPECT_EQ(recorder->taps, (std::vector<int> {2}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(shell->isKeyWindow());
    // Tapping where the alert was reaches the shell again.
    driver::tapAt({187, 333});
    EXPECT_EQ(recorder->taps.size(), 1u);
}

// When an alert closes, the window that was key before it is key again, not whichever window is
// in front: a window shown above the app without becoming key (a guide, a banner) must not take
// the key, or every later window would stack above it. Alerts over alerts unwind in order.
TEST(AlertViewTest, TheKeyWindowBeforeTheAlertIsKeyAgain)
{
    test::TemporaryHome home;
    auto shell = std::make_shared<Window>();
    shell->makeKeyAndVisible();
    auto guide = std::make_shared<Window>();
    guide->setWindowLevel(Window::keyWindowLevel() + 2);
    guide->setHidden(false);
    ASSERT_TRUE(shell->isKeyWindow());

    auto first = AlertView::make("一", "", "好", {});
    auto second = AlertView::make("二", "", "好", {});
    first->show();
    second->show();
    EXPECT_TRUE(second->window()->isKeyWindow());
    auto firstWindow = first->window();
    second->dismiss();
    EXPECT_TRUE(firstWindow->isKeyWindow()) << "the alert below is key again";
    first->dismiss();
    EXPECT_TRUE(shell->isKeyWindow()) << "not the guide in front of it";
    EXPECT_EQ(Window::keyWindowLevel(), Window::levelNormal);

    // The window before is gone meanwhile: the front-most one left takes the key.
    auto third = AlertView::make("三", "", "好", {});
    third->show();
    shell->setHidden(true);
    third->dismiss();
    EXPECT_TRUE(guide->isKeyWindow());
}
