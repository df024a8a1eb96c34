/*
 * Runs the two-step theme application and its status screen from end to end against the sample
 * server. Tests put text into the screens' own fields and trigger their actions, then read the
 * outcome from the navigation stack, the messages shown, the requests the server recorded and the
 * stored isCheckIn flag. Where a test checks where back or apply-again leads, findThemes() has to
 * run before fillStepOne(), because its screen must lie beneath the steps. submit() carries on
 * from step 2 to an answered status screen, while statusScreen() opens one directly. The last test
 * measures the notice strip at three screen sizes instead.
 */
#include "ThemeListsFixture.h"

#include "Kit/Graphics/TextLayout.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Text/TextField.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Support/Common.h"
#include "Main/Theme/CheckThemeViewController.h"
#include "Main/Theme/CreateThemeViewController.h"
#include "Main/Theme/FindThemeViewController.h"
#include "Main/Theme/FinishThemeViewController.h"
#include "Main/Theme/ThemeApplicationForm.h"

#include <functional>
#include <optional>

namespace mirel::test {

namespace {

const std::string kLongText = "我做表情包已经五年了，每天都在群里斗图，从来没有输过，原创表情也有好几百张了。"; // well over 30
// The length limit seen from both sides: thirty characters are enough for step 1 to open step 2,
// and the twenty-nine below bring the too-short message in either step. Plain ASCII keeps the byte
// count and the character count equal.
const std::string kThirty(30, 'a');
const std::string kTwentyNine(29, 'a');

// Labels under `root` that hold more lines than they show: a label shows only the whole lines
// of its font that its height holds, up to its line limit.
std::vector<std::string> cutLabels(kit::View& root)
{
    std::vector<std::string> cut;
    // A std::function rather than an auto lambda, because the body has to call itself by name to
    // descend into the subviews.
    std::function<void(kit::View&)> walk = [&](kit::View& v) {
        // Labels limited to one line are left out. A limit of 0 means no limit, so such labels are
        // still measured.
        if (auto* label = dynamic_cast<kit::Label*>(&v); label && label->numberOfLines() != 1 && !label->text().empty()) {
            kit::TextLayout::Options wrap;
            wrap.width = label->frame().width();
            // Lays the text out afresh at the label's own width to learn how many lines it would
            // take. The colour is only there to complete the call and does not change the count.
            int needed = kit::TextLayout(label->text(), label->font(), kit::Color::black(), wrap).lineCount();
            // A positive limit caps what can be expected: text that wraps to five lines in a label
            // limited to two needs room for two.
            if (label->numberOfLines() > 0)
                needed = std::min(needed, label->numberOfLines());
            // The small addition absorbs rounding in the division: a height of exactly three lines
            // that comes out as 2.9999999999 still counts as three, while 2.9 still counts as two.
            if (std::floor(label->frame().height() / label->font().lineHeight() + 1e-6) < needed)
                cut.push_back(label->text());
        }
        for (auto& sub : v.subviews())
            walk(*sub);
    };
    walk(root);
    return cut;
}

} // namespace

class ThemeApplicationTest : public ThemeListsFixture {
protected:
    // Returns only once the list has loaded and things have settled, so the steps pushed
    // afterwards lie on a finished screen that later pops can return to.
    std::shared_ptr<FindThemeViewController> findThemes()
    {
        auto screen = push(std::make_shared<FindThemeViewController>());
        waitFor([&] { return screen->loaded(); });
        settle();
        return screen;
    }

    // Fills step 1 with entries that pass its checks and goes on to step 2. The cast gives null if
    // another screen is on top, for instance because step 1 refused an entry, so callers assert
    // the result before using it.
    std::shared_ptr<FinishThemeViewController> fillStepOne()
    {
        auto step1 = push(std::make_shared<CreateThemeViewController>());
        step1->nameTextFiled()->setText("小明");
        step1->qqTextFiled()->setText("12345678");
        step1->plainTextView()->setText(kLongText);
        step1->nextButtonClick();
        transition();
        return std::dynamic_pointer_cast<FinishThemeViewController>(top());
    }

    // Submits step 2 with `subject` (tapped `taps` times) and waits for the status screen's answer.
    std::shared_ptr<CheckThemeViewController> submit(FinishThemeViewController& step2, const std::string& subject, int taps = 1)
    {
        step2.nameTextFiled()->setText(subject);
        step2.plainTextView()->setText(kLongText);
        // The taps follow one another with no waiting in between, so a second one reaches step 2
        // while the first application is still out.
        for (int i = 0; i < taps; ++i)
            step2.nextButtonClick();
        waitFor([&] { return std::dynamic_pointer_cast<CheckThemeViewController>(top()) != nullptr; });
        transition();
        auto status = std::dynamic_pointer_cast<CheckThemeViewController>(top());
        // If the status screen never came up, the cast gave null. The null is handed back for the
        // caller to assert on, rather than being dereferenced here.
        if (status)
            waitFor([&] { return status->answered(); });
        settle();
        return status;
    }

    // Opens the status screen without going through the steps. Server answers and the isCheckIn
    // flag must be set up before the call, since the check has already been answered when it
    // returns.
    std::shared_ptr<CheckThemeViewController> statusScreen()
    {
        auto status = push(std::make_shared<CheckThemeViewController>());
        waitFor([&] { return status->answered(); });
        settle();
        return status;
    }
};

// Pins both the checks and their precedence. The first two rows have several faults at once: with
// everything empty the name is asked for, and with only the name given the qq is.
TEST_F(ThemeApplicationTest, StepOneChecksItsEntriesInOrder)
{
    struct Case {
        std::string name, qq, introduction;
        std::optional<std::string> message; // none: step 2 opens
    };
    // The qq rows fix the accepted form as five to ten ASCII digits: 4 and 11 digits are refused,
    // 5 and 10 pass, and a sign, a space, a letter or full-width digits are refused even when the
    // length would fit.
    const Case cases[] = {
        {"", "", "", CreateThemeViewController::noNameText},
        {"小明", "", "", CreateThemeViewController::noQQText},
        {"小明", "12345", "", CreateThemeViewController::noIntroductionText},
        {"小明", "1234", kThirty, CreateThemeViewController::badQQText},
        {"小明", "12345678901", kThirty, CreateThemeViewController::badQQText},
        {"小明", "+1234", kThirty, CreateThemeViewController::badQQText},
        {"小明", " 12345", kThirty, CreateThemeViewController::badQQText},
        {"小明", "123 456", kThirty, CreateThemeViewController::badQQText},
        {"小明", "12a456", kThirty, CreateThemeViewController::badQQText},
        {"小明", "１２３４５", kThirty, CreateThemeViewController::badQQText}, // full-width digits
        {"小明", "12345", kTwentyNine, CreateThemeViewController::shortIntroductionText},
        {" ", "12345", kThirty, std::nullopt}, // names are taken as typed
        {"小明", "12345", kThirty, std::nullopt},
        {"小明", "1234567890", kThirty, std::nullopt},
    };
    for (const Case& c : cases) {
        auto step1 = push(std::make_shared<CreateThemeViewController>());
        step1->nameTextFiled()->setText(c.name);
        step1->qqTextFiled()->setText(c.qq);
        step1->plainTextView()->setText(c.introduction);
        step1->nextButtonClick();
        // Read right after the click, before transition() moves time on, so the list holds what
        // the click itself put up.
        const auto messages = hudTexts(*step1->view());
        transition();
        auto step2 = std::dynamic_pointer_cast<FinishThemeViewController>(top());
        if (c.message) {
            EXPECT_FALSE(step2) << c.qq;
            // Compares the whole list, so a second message beside the expected one fails too.
            EXPECT_EQ(messages, std::vector<std::string> {*c.message}) << c.name << "/" << c.qq;
        } else {
            ASSERT_TRUE(step2) << c.qq;
            EXPECT_EQ(step2->themeName(), c.name);
            EXPECT_EQ(step2->qq(), c.qq);
            EXPECT_EQ(step2->introduction(), c.introduction);
            // An accepted row leaves two screens on the stack. This pop removes step 2 and the one
            // after the branch removes step 1, so the next row starts from the same stack.
            stack()->popViewControllerAnimated(true);
            transition();
        }
        stack()->popViewControllerAnimated(true);
        transition();
    }
}

TEST_F(ThemeApplicationTest, AReturnClosesTheKeyboardAndThePlaceholderFollowsTheText)
{
    auto step1 = push(std::make_shared<CreateThemeViewController>());
    // The tap needs the text view to have its place on the screen, so layout is forced first.
    step1->view()->layoutIfNeeded();
    ASSERT_TRUE(kit::driver::tap(*step1->plainTextView()));
    EXPECT_TRUE(step1->plainTextView()->isFirstResponder());
    ASSERT_TRUE(kit::driver::type("你好"));
    EXPECT_TRUE(step1->textHintLabel()->isHidden());
    // Return must act as "done": the text stays as it was, with no line break added, and the
    // keyboard focus is given up.
    kit::driver::pressReturn();
    EXPECT_EQ(step1->plainTextView()->text(), "你好");
    EXPECT_FALSE(step1->plainTextView()->isFirstResponder());
    // Return took the focus away, so it has to be given back before the deletions can reach the
    // text view. Two deletions empty the two-character text, which brings the placeholder back.
    step1->plainTextView()->becomeFirstResponder();
    kit::driver::deleteBackward();
    kit::driver::deleteBackward();
    EXPECT_FALSE(step1->textHintLabel()->isHidden());
}

TEST_F(ThemeApplicationTest, StepTwoChecksAndSendsTheFiveTexts)
{
    // Cleared first, so that finding it true after the submission shows that the submission set
    // it.
    AppSettings::setBool(SettingsKeys::isCheckIn, false);
    findThemes();
    auto step2 = fillStepOne();
    ASSERT_TRUE(step2);
    struct Case {
        std::string subject, reason, message;
    };
    // The rows share one step 2, because a refused entry leaves the screen open. Each row has a
    // single fault: no subject, no reason, or a reason one character short of thirty.
    for (const Case& c : {Case {"", kLongText, FinishThemeViewController::noThemeText}, Case {"斗图", "", FinishThemeViewController::noReasonText},
             Case {"斗图", kTwentyNine, FinishThemeViewController::shortReasonText}}) {
        step2->nameTextFiled()->setText(c.subject);
        step2->plainTextView()->setText(c.reason);
        step2->nextButtonClick();
        EXPECT_TRUE(shows(*step2->view(), c.message)) << c.message;
    }
    // Gives a request sent by mistake time to arrive; only then does an empty record show that
    // refused entries stay on the device.
    settle();
    EXPECT_TRUE(asked("activity/assist_admin/information").empty());

    // A tap while the application is out sends nothing more.
    auto status = submit(*step2, "新主题", 2);
    ASSERT_TRUE(status);
    EXPECT_FALSE(step2->isSending());
    auto sent = asked("activity/assist_admin/information");
    ASSERT_EQ(sent.size(), 1u);
    // The name, qq and introduction were entered in step 1, so finding them here shows that step 2
    // carries them along and sends them with its own two texts.
    EXPECT_EQ(sent[0].param("name"), "小明");
    EXPECT_EQ(sent[0].param("qq"), "12345678");
    EXPECT_EQ(sent[0].param("introduction"), kLongText);
    EXPECT_EQ(sent[0].param("subject"), "新主题");
    EXPECT_EQ(sent[0].param("reason"), kLongText);
    EXPECT_TRUE(AppSettings::boolValue(SettingsKeys::isCheckIn));

    // First check: waiting; the screen's back returns to find-themes, past both steps.
    EXPECT_EQ(status->shown(), CheckThemeViewController::Shown::Waiting);
    ASSERT_TRUE(status->waitPassView());
    EXPECT_EQ(cutLabels(*status->waitPassView()), std::vector<std::string> {}) << "every line of the explanation shows";
    EXPECT_FALSE(status->passView());
    status->backAction();
    transition();
    EXPECT_TRUE(std::dynamic_pointer_cast<FindThemeViewController>(top()));

    // Looked at again, the application has passed and "isCheckIn" is cleared.
    auto again = statusScreen();
    EXPECT_EQ(again->shown(), CheckThemeViewController::Shown::Passed);
    EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::isCheckIn));
}

// Leaving step 2 while the application is out: the server records it, and so does the app, so
// "我要开通主题" then shows its status instead of a second application that would replace it.
TEST_F(ThemeApplicationTest, AnApplicationAnsweredAfterStepTwoIsLeftIsRemembered)
{
    // Starts false, so the wait further down can only be satisfied by the late answer.
    AppSettings::setBool(SettingsKeys::isCheckIn, false);
    auto find = findThemes();
    auto step2 = fillStepOne();
    ASSERT_TRUE(step2);
    // Has to be in place before the click, so that the answer is still outstanding when step 2 is
    // left.
    misbehaveApi(server, "activity/assist_admin/information", std::nullopt, 1.0);
    step2->nameTextFiled()->setText("新主题");
    step2->plainTextView()->setText(kLongText);
    step2->nextButtonClick();
    // The request must have reached the server before the screen goes away; otherwise the test
    // would cover an application that was never sent.
    ASSERT_TRUE(waitFor([&] { return asked("activity/assist_admin/information").size() == 1; }));
    // The test's own shared pointer would keep step 2 alive after the pop. It is swapped for a
    // weak one, which can then show that the screen is really gone.
    std::weak_ptr<FinishThemeViewController> weakStep2 = step2;
    step2.reset();
    stack()->popToViewController(find, false);
    settle();
    ASSERT_TRUE(weakStep2.expired()) << "step 2 is gone before the answer";

    ASSERT_TRUE(waitFor([&] { return AppSettings::boolValue(SettingsKeys::isCheckIn); }));
    settle();
    EXPECT_EQ(top(), find) << "nothing is pushed for a screen that is gone";
    // With the flag set by the late answer, this entry point opens the status screen rather than
    // step 1.
    find->pushUpViewController();
    transition();
    EXPECT_TRUE(std::dynamic_pointer_cast<CheckThemeViewController>(top())) << "the status, not a second application";
}

TEST_F(ThemeApplicationTest, ARefusedApplicationSaysWhyAndStaysFilled)
{
    findThemes();
    auto step2 = fillStepOne();
    ASSERT_TRUE(step2);
    // Only a non-empty message from the server is shown as it is. A missing one and an empty one
    // both fall back to the general error text.
    for (const auto& [body, shown] : {std::pair {R"({"rt": 0, "message": "今天申请的人太多了"})", "今天申请的人太多了"},
             std::pair {R"({"rt": 0})", "抱歉，服务器出错啦！"}, std::pair {R"({"rt": 0, "message": ""})", "抱歉，服务器出错啦！"}}) {
        misbehave("activity/assist_admin/information", body);
        step2->nameTextFiled()->setText("新主题");
        step2->plainTextView()->setText(kLongText);
        step2->nextButtonClick();
        // A tap while an application is out sends nothing, so the next row may only click once
        // this one has been answered.
        ASSERT_TRUE(waitFor([&] { return !step2->isSending(); }));
        settle();
        EXPECT_TRUE(shows(*step2->view(), shown)) << body;
        EXPECT_EQ(top(), step2);
        EXPECT_EQ(step2->nameTextFiled()->text(), "新主题");
        EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::isCheckIn));
    }
}

// Covers how a reply maps to a view, the flag and a message. Waiting sets the flag, passed and
// refused clear it, and an unknown status or a failed check leaves it alone.
TEST_F(ThemeApplicationTest, EachStatusBuildsItsViewAndAFailedCheckBuildsNone)
{
    struct Case {
        const char* body;
        bool checkInBefore;
        CheckThemeViewController::Shown shown;
        bool checkInAfter;
        const char* message; // heads-up, or none
    };
    // Rows that change the flag start from the opposite value, so the change is visible. The rows
    // that show nothing expect the flag just as it was, whether true or false.
    const Case cases[] = {
        {R"({"rt": 1, "status": 2})", false, CheckThemeViewController::Shown::Waiting, true, nullptr},
        {R"({"rt": 1, "status": 0})", true, CheckThemeViewController::Shown::Passed, false, nullptr},
        {R"({"rt": 1, "status": 1, "rej": "名字不好"})", true, CheckThemeViewController::Shown::Refused, false, nullptr},
        {R"({"rt": 1, "status": 9})", true, CheckThemeViewController::Shown::Nothing, true, nullptr},
        // A refusal is no status, even with a status beside it or none at all (which would read as passed).
        {R"({"rt": 0, "message": "请先登录"})", true, CheckThemeViewController::Shown::Nothing, true, "请先登录"},
        {R"({"rt": 0, "status": 0})", true, CheckThemeViewController::Shown::Nothing, true, "抱歉，服务器出错啦！"},
        {R"({"rt": 0, "status": 1, "rej": "x"})", false, CheckThemeViewController::Shown::Nothing, false, "抱歉，服务器出错啦！"},
    };
    for (const Case& c : cases) {
        misbehave("activity/assist_admin/checkin_status", c.body);
        AppSettings::setBool(SettingsKeys::isCheckIn, c.checkInBefore);
        auto status = statusScreen();
        EXPECT_EQ(status->shown(), c.shown) << c.body;
        EXPECT_EQ(AppSettings::boolValue(SettingsKeys::isCheckIn), c.checkInAfter) << c.body;
        // Tells only whether some view was built; which one it should be is covered by shown()
        // above.
        const bool anyView = status->waitPassView() || status->passView() || status->noPassView();
        EXPECT_EQ(anyView, c.shown != CheckThemeViewController::Shown::Nothing) << c.body;
        if (c.message)
            EXPECT_EQ(hudTexts(*status->view()), std::vector<std::string> {c.message}) << c.body;
        else
            EXPECT_TRUE(hudTexts(*status->view()).empty()) << c.body;
        stack()->popViewControllerAnimated(true);
        transition();
    }

    // The server's own answer to a user who never applied is a refusal.
    server.clearMisbehavioursForTesting();
    AppSettings::setBool(SettingsKeys::isCheckIn, true);
    auto never = statusScreen();
    EXPECT_EQ(never->shown(), CheckThemeViewController::Shown::Nothing);
    EXPECT_TRUE(shows(*never->view(), "还没有提交申请"));
    EXPECT_TRUE(AppSettings::boolValue(SettingsKeys::isCheckIn));
}

TEST_F(ThemeApplicationTest, ARefusalShowsItsReasonOrTheDefaultOne)
{
    for (const auto& [body, reason] : {std::pair {R"({"rt": 1, "status": 1, "rej": "名字不好"})", "名字不好"},
             std::pair {R"({"rt": 1, "status": 1, "rej": ""})", CheckThemeViewController::defaultRejectionText},
             std::pair {R"({"rt": 1, "status": 1})", CheckThemeViewController::defaultRejectionText}}) {
        misbehave("activity/assist_admin/checkin_status", body);
        auto status = statusScreen();
        ASSERT_EQ(status->shown(), CheckThemeViewController::Shown::Refused) << body;
        EXPECT_EQ(status->reasonLabel()->text(), reason);
        EXPECT_EQ(status->reapplyButton()->currentTitle(), "重新申请");
        stack()->popViewControllerAnimated(true);
        transition();
    }
    // A reason taller than its label makes the bubble taller by the difference.
    misbehave("activity/assist_admin/checkin_status", R"({"rt": 1, "status": 1, "rej": ")" + std::string(400, 'w') + R"("})");
    auto status = statusScreen();
    ASSERT_TRUE(status->reasonBackground());
    EXPECT_GT(status->reasonBackground()->height(), 191);
    EXPECT_EQ(status->reasonLabel()->height(), 91);
}

TEST_F(ThemeApplicationTest, ApplyingAgainWorksFromBothRoutes)
{
    // Through both steps: the server refuses a theme name in use.
    auto find = findThemes();
    auto step2 = fillStepOne();
    ASSERT_TRUE(step2);
    auto status = submit(*step2, "猫猫表情屋");
    ASSERT_TRUE(status);
    ASSERT_EQ(status->shown(), CheckThemeViewController::Shown::Refused);
    EXPECT_EQ(status->reasonLabel()->text(), "已经有同名的主题了，换一个试试吧");
    EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::isCheckIn));
    // Fires the button's touch event rather than calling a method, so the wiring of the button is
    // tested as well.
    status->reapplyButton()->sendActions(kit::TouchUpInside);
    transition();
    // Applying again drops both filled steps along with the status screen, and the user is back at
    // find-themes.
    EXPECT_EQ(top(), find);

    // Straight from find-themes: a new first step takes the status screen's place.
    AppSettings::setBool(SettingsKeys::isCheckIn, true);
    find->pushUpViewController();
    transition();
    auto direct = std::dynamic_pointer_cast<CheckThemeViewController>(top());
    ASSERT_TRUE(direct);
    ASSERT_TRUE(waitFor([&] { return direct->answered(); }));
    settle();
    ASSERT_EQ(direct->shown(), CheckThemeViewController::Shown::Refused);
    direct->reapplyButton()->sendActions(kit::TouchUpInside);
    transition();
    auto controllers = stack()->viewControllers();
    // Guards the index below, which reads the second screen from the top.
    ASSERT_GE(controllers.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<CreateThemeViewController>(controllers.back()));
    // The status screen must be replaced, not covered; otherwise back from the new step 1 would
    // lead to the old refusal.
    EXPECT_EQ(controllers[controllers.size() - 2], find);
}

// The notice over each step shows both of its lines inside its strip at every phone width: a
// label fits only whole lines of its font into its height, and 35 points held one line of
// the bold 14-point notice.
TEST_F(ThemeApplicationTest, TheNoticeShowsBothItsLines)
{
    for (const char* profile : {"320x480", "375x667", "414x736"}) {
        SCOPED_TRACE(profile);
        // The profile has to change before the constants are reset, and both before screenWidth()
        // is read, so that the strip is laid out for the new width.
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(profile));
        resetScreenConstantsForTesting();
        for (const char* notice : {"英雄有出处，装B要适度。你若是人才，谁也拦不住。", "靠什么主题来装B，说出来听听，不靠谱不给过哦~"}) {
            kit::View parent(kit::Rect {0, 0, screenWidth(), 400});
            const double bottom = ThemeApplicationForm::addNoticeStrip(parent, notice);
            ASSERT_EQ(parent.subviews().size(), 1u);
            auto& strip = *parent.subviews().front();
            EXPECT_DOUBLE_EQ(bottom, 40);
            auto label = std::dynamic_pointer_cast<kit::Label>(strip.subviews().front());
            ASSERT_TRUE(label);
            kit::TextLayout::Options wrap;
            wrap.width = label->frame().width();
            // On a wide screen the notice may fit on one line, so two is the most that is asked
            // for, not a fixed demand.
            const int needed = std::min(2, kit::TextLayout(notice, label->font(), kit::Color::black(), wrap).lineCount());
            EXPECT_GE(static_cast<int>(std::floor(label->frame().height() / label->font().lineHeight() + 1e-6)), needed);
            EXPECT_GE(label->frame().y(), -1) << "no further out than the lines' leading";
            EXPECT_LE(label->frame().maxY(), strip.bounds().height() + 1);
        }
    }
    // The main screen and its constants are shared by the whole process; left alone, later tests
    // would run at 414x736.
    kit::Screen::main().setProfile(kit::Screen::defaultProfile());
    resetScreenConstantsForTesting();
}

} // namespace mirel::test
