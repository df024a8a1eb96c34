/*
 * Checks the two share sheets through simulated taps, rendered pixels and hand-stepped time. The
 * fixture puts a key window on a 375 x 667 screen and switches to the manual clock; a test
 * presents a sheet through StandardShare, advances the run loop, taps, then looks at what the
 * handler received and whether the sheet has left the pop-up window. Sheets and pop-up window are
 * shared singletons, so they are reset around every test and on each change of screen profile. A
 * sheet pointer must therefore be fetched after the profile is chosen.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Services/ServiceSettings.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Controls/AlertView.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Share/DiscussShareV.h"
#include "Main/Share/QVShareV.h"
#include "Main/Share/StandardShare.h"
#include "Main/Support/Common.h"
#include "Main/Widgets/KXPopWindow.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace mirel;

class ShareSheetsTest : public ::testing::Test {
protected:
    // Literal coordinates in the tests rest on this profile: a sheet 220 high on a 667 high screen
    // starts at y = 447.
    void SetUp() override
    {
        kit::Clock::useManual();
        useProfile("375x667");
        shell = std::make_shared<kit::Window>();
        shell->setBackgroundColor(kit::Color::white());
        shell->makeKeyAndVisible();
        kit::Window::setMainWindow(shell);
    }
    // Sheets are released while the fixture's window still exists, since members are destroyed
    // only after TearDown. The screen constants are reset after the default profile is back, so
    // nothing computed for a test's profile carries over.
    void TearDown() override
    {
        resetSheets();
        kit::Screen::main().setProfile(kit::Screen::defaultProfile());
        resetScreenConstantsForTesting();
        kit::Clock::useReal();
    }
    // The order matters: old singletons go first, then the profile changes, then the cached
    // constants are dropped, so the next singleton() call builds its sheet from the new size. The
    // name must be a known profile because the lookup result is dereferenced unchecked.
    void useProfile(const char* name)
    {
        resetSheets();
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(name));
        resetScreenConstantsForTesting();
    }
    static void resetSheets()
    {
        QVShareV::resetSingletonForTesting();
        DiscussShareV::resetSingletonForTesting();
        KXPopWindow::resetSharedWindowForTesting();
    }
    // The order is relied on by index: 0 to 3 are the top row from left to right, 4 is the save
    // button. The pointers own nothing, so the caller has to keep the sheet alive while using
    // them.
    static std::vector<kit::Button*> buttonsOf(const QVShareV& sheet)
    {
        return {sheet.wechat().get(), sheet.moment().get(), sheet.qq().get(), sheet.qzone().get(), sheet.saveButton().get()};
    }
    // A detached sheet has no superview and so gives false, as does one placed in some other
    // window.
    static bool onWindow(const kit::View& sheet) { return sheet.superview() == KXPopWindow::sharedWindow().get(); }

    // Declared before the window, so it is constructed first and destroyed last.
    kit::test::TemporaryHome home;
    kit::WindowPtr shell;
};

TEST_F(ShareSheetsTest, ButtonsAreLaidOutAcrossTheScreenWidth)
{
    struct Case {
        const char* profile;
        double width;
        // Left edges come from equal gaps between four 52-wide buttons inside margins of 28. At
        // 375 the gap is (375 - 56 - 208) / 3 = 37, a step of 89: 28, 117, 206, 295. At 320 it is
        // 56 / 3, which is not a whole number, hence the tolerance in the comparison. Both
        // 320-wide profiles expect the same values, so height must not affect the row.
        std::vector<double> lefts;
    } cases[] = {
        {"375x667", 375, {28, 117, 206, 295}},
        {"320x568", 320, {28, 28 + 52 + 56 / 3.0, 28 + 2 * (52 + 56 / 3.0), 28 + 3 * (52 + 56 / 3.0)}},
        {"320x480", 320, {28, 28 + 52 + 56 / 3.0, 28 + 2 * (52 + 56 / 3.0), 28 + 3 * (52 + 56 / 3.0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        useProfile(c.profile);
        auto sheet = QVShareV::singleton();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->height(), 220);
        EXPECT_EQ(sheet->title()->frame(), (kit::Rect {28, 12, c.width - 28, 17}));
        auto buttons = buttonsOf(*sheet);
        std::vector<std::int64_t> tags;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(buttons[i]->left(), c.lefts[i], 1e-9) << i;
            EXPECT_EQ(buttons[i]->top(), 44);
            EXPECT_EQ(buttons[i]->size(), (kit::Size {52, 73}));
        }
        EXPECT_NEAR(buttons[3]->right(), c.width - 28, 1e-9);
        // Save sits alone in a second row under the first button; 147 + 73 = 220 ends exactly at
        // the sheet's height.
        EXPECT_EQ(buttons[4]->frame(), (kit::Rect {28, 147, 52, 73}));
        for (auto* button : buttons)
            tags.push_back(button->tag());
        EXPECT_EQ(tags, (std::vector<std::int64_t> {2, 3, 4, 5, 8}));
        EXPECT_EQ(buttons[0]->titleForState(kit::ControlStateNormal), "微信");
        EXPECT_EQ(buttons[4]->titleForState(kit::ControlStateNormal), "保存到本地");
    }
}

TEST_F(ShareSheetsTest, TargetsWhoseAppIsMissingCannotBeTapped)
{
    // Set before the sheet is first created and drawn, so the buttons start out disabled.
    kit::ServiceSettings::setWeChatInstalled(false);
    std::vector<std::int64_t> tapped;
    auto sheet = QVShareV::singleton();
    StandardShare::present([&](std::int64_t tag) { tapped.push_back(tag); });
    kit::RunLoop::main().advance(0.31);
    auto shown = kit::driver::renderScreen();
    // Optional picture for looking at by eye; no check depends on it.
    if (const char* out = std::getenv("MIREL_SHEET_PNG"))
        kit::driver::writePng(*shown, out);
    // The disabled WeChat picture is grey, the QQ one keeps its colour.
    auto onDisc = [&](const kit::Button& b) { return kit::Point {b.left() + 8, sheet->top() + b.top() + 26}; }; // inside the disc, beside the drawing
    kit::Color wechat = kit::driver::pixelAt(*shown, onDisc(*sheet->wechat()));
    kit::Color qq = kit::driver::pixelAt(*shown, onDisc(*sheet->qq()));
    // Grey means nearly equal channels, while the QQ disc must have clearly more blue than red.
    EXPECT_NEAR(wechat.r, wechat.g, 0.05);
    EXPECT_GT(qq.b - qq.r, 0.3);
    EXPECT_FALSE(sheet->wechat()->isEnabled());
    EXPECT_FALSE(sheet->moment()->isEnabled());
    EXPECT_TRUE(sheet->qq()->isEnabled());
    EXPECT_TRUE(sheet->qzone()->isEnabled());
    EXPECT_TRUE(sheet->saveButton()->isEnabled());
    EXPECT_EQ(sheet->wechat()->currentImage(), kit::Image::named("weixin1.png"));
    EXPECT_EQ(sheet->moment()->currentImage(), kit::Image::named("friends1.png"));
    kit::RunLoop::main().advance(0.31);
    // The tap's result is not asserted, since what counts is that the handler stays silent.
    kit::driver::tap(*sheet->wechat());
    EXPECT_TRUE(tapped.empty());

    // Drawing again after WeChat arrived enables its buttons.
    StandardShare::present([&](std::int64_t tag) { tapped.push_back(tag); });
    kit::RunLoop::main().advance(0.31);
    EXPECT_FALSE(sheet->wechat()->isEnabled());
    kit::ServiceSettings::setWeChatInstalled(true);
    kit::ServiceSettings::setQQInstalled(false);
    // Changing the settings alone does not refresh a sheet already on screen; availability is read
    // again when it is drawn, so a redraw is requested and rendered before the checks.
    sheet->setNeedsDisplay();
    kit::driver::renderScreen();
    EXPECT_TRUE(sheet->wechat()->isEnabled());
    EXPECT_FALSE(sheet->qzone()->isEnabled());
    EXPECT_EQ(sheet->qq()->currentImage(), kit::Image::named("qq1.png"));
    EXPECT_EQ(sheet->qzone()->currentImage(), kit::Image::named("kongjian1.png"));
}

TEST_F(ShareSheetsTest, EachButtonHandsItsTagToTheHandlerThenTheSheetGoes)
{
    auto sheet = QVShareV::singleton();
    auto buttons = buttonsOf(*sheet);
    for (size_t i = 0; i < buttons.size(); ++i) {
        // Fresh for each button, and present installs a new handler each time round, so a tap
        // counted twice or sent to an earlier handler would show up.
        std::vector<std::int64_t> tapped;
        bool showingDuringHandler = false;
        StandardShare::present([&](std::int64_t tag) {
            tapped.push_back(tag);
            showingDuringHandler = onWindow(*sheet);
        });
        // Checked before the clock moves: the frame already holds its final place, y = 447, as
        // soon as present returns.
        EXPECT_EQ(sheet->frame(), (kit::Rect {0, 667 - 220, 375, 220}));
        EXPECT_EQ(sheet->title()->text(), "分享到");
        kit::RunLoop::main().advance(0.31);
        ASSERT_TRUE(kit::driver::tap(*buttons[i]));
        EXPECT_EQ(tapped, std::vector<std::int64_t> {buttons[i]->tag()});
        EXPECT_TRUE(showingDuringHandler); // synchronously, before the sheet goes
        EXPECT_FALSE(onWindow(*sheet));
        kit::RunLoop::main().advance(0.31);
        // The sheet leaves the window during the tap, but the window itself is only expected to be
        // hidden after this further step of time.
        EXPECT_TRUE(KXPopWindow::sharedWindow()->isHidden());
    }
}

TEST_F(ShareSheetsTest, TheLastScreenToShowTheSheetGetsTheTap)
{
    auto sheet = QVShareV::singleton();
    std::vector<std::string> calls;
    StandardShare::present([&](std::int64_t) { calls.push_back("first"); });
    sheet->bindTitle("第一屏");
    StandardShare::present([&](std::int64_t) { calls.push_back("second"); });
    // The second present must replace the title as well as the handler, or the first screen's text
    // would remain.
    EXPECT_EQ(sheet->title()->text(), "分享到");
    kit::RunLoop::main().advance(0.31);
    kit::driver::tap(*sheet->qq());
    EXPECT_EQ(calls, std::vector<std::string> {"second"});

    // No handler: the alert says so and the sheet still closes.
    sheet->setHandler({});
    // Shown directly because present would install a handler again.
    sheet->show();
    kit::RunLoop::main().advance(0.31);
    kit::driver::tap(*sheet->saveButton());
    EXPECT_FALSE(onWindow(*sheet));
    auto alert = kit::AlertView::visibleAlerts();
    ASSERT_FALSE(alert.empty());
    EXPECT_EQ(alert.back()->title(), "提示");
    EXPECT_EQ(alert.back()->message(), "找不到回调");
    // Visible alerts are reached through a static list, so this one is closed here and not left
    // open for whatever runs next.
    alert.back()->pressButton(0);
}

TEST_F(ShareSheetsTest, ATapOnTheDimmedAreaTakesTheSheetAway)
{
    auto sheet = QVShareV::singleton();
    int calls = 0;
    StandardShare::present([&](std::int64_t) { ++calls; });
    kit::RunLoop::main().advance(0.31);
    kit::driver::tapAt({187, 100}); // above the sheet
    kit::RunLoop::main().advance(0.31);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(KXPopWindow::sharedWindow()->isHidden());
    EXPECT_FALSE(onWindow(*sheet));
    // Nothing of the sheet is left in the window for whatever shows there next.
    EXPECT_TRUE(KXPopWindow::sharedWindow()->subviews().empty());

    StandardShare::present([&](std::int64_t) { ++calls; });
    kit::RunLoop::main().advance(0.31);
    EXPECT_TRUE(onWindow(*sheet));
    kit::driver::tap(*sheet->wechat());
    // One call in total: the presentation dismissed by the outside tap never reached its handler,
    // and the same sheet works again afterwards.
    EXPECT_EQ(calls, 1);
}

TEST_F(ShareSheetsTest, TheDiscussionSheetHandsOverShareTypes)
{
    auto sheet = DiscussShareV::singleton();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->qzone()->frame(), (kit::Rect {295, 44, 52, 73}));
    std::vector<ShareType> types;
    // Deliberately not in left-to-right order, so the recorded types must follow the taps and not
    // the layout.
    for (auto button : {sheet->saveButton(), sheet->moment(), sheet->wechat()}) {
        StandardShare::presentDiscuss([&](ShareType type) { types.push_back(type); });
        kit::RunLoop::main().advance(0.31);
        ASSERT_TRUE(kit::driver::tap(*button));
        EXPECT_FALSE(sheet->superview());
    }
    EXPECT_EQ(types, (std::vector<ShareType> {ShareTypeSaveToAlbum, ShareTypeWeChatMoment, ShareTypeWeChat}));
    // Ties the enum to the save button's tag, which the plain sheet passes as a bare number.
    EXPECT_EQ(static_cast<std::int64_t>(ShareTypeSaveToAlbum), 8);

    kit::ServiceSettings::setQQInstalled(false);
    StandardShare::presentDiscuss([](ShareType) {});
    // No rendering or clock step separates this from presentDiscuss, so presenting must itself
    // bring the buttons up to date.
    EXPECT_FALSE(sheet->qq()->isEnabled());
    EXPECT_TRUE(sheet->wechat()->isEnabled());
}
