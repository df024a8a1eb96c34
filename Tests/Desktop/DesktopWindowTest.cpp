#include "Desktop/DesktopSession.h"
#include "Server/SampleServer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

using namespace kit;
using kit::test::DesktopSession;

// The real window on a virtual X display: it opens scaled to fit the display, a click of the
// X pointer on the tab bar switches the tab, and a screenshot shows the new page.
TEST(DesktopWindowTest, ClickOnATabSwitchesThePageOnScreen)
{
    if (auto missing = DesktopSession::missingTool())
        GTEST_SKIP() << *missing;

    test::TemporaryHome home;
    mirel::server::SampleServer server;
    ASSERT_GT(server.start(0), 0);
    DesktopSession session(home.path(), server.apiBase(), "desktop-window-tab.png");
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_NE(session.opened->find("(53%)"), std::string::npos) << *session.opened;
    EXPECT_LT(session.geometry.height, 768);
    EXPECT_NEAR(static_cast<double>(session.geometry.width) / session.geometry.height, 375.0 / 667.0, 0.01);

    // The first tab, the duel square: its list area under the green bar, grey while the list is
    // empty and white once the sample server's rows are in (which may be before the first
    // screenshot). The about page's icon will stand there.
    const Color listGrey = Color::rgb255(245, 245, 245), green = Color::rgb255(65, 190, 115);
    std::optional<Color> seen;
    EXPECT_TRUE(session.waitForColour(187.5, 200,
        [&](const Color& c) { return DesktopSession::near(c, listGrey) || DesktopSession::near(c, Color::white()); }, 5, &seen))
        << "the square's list area: seen " << DesktopSession::describe(seen) << " after " << session.lastWait << "; screenshot "
        << session.screenshot;
    EXPECT_TRUE(session.waitForColour(5, 40, green)) << "the navigation bar";

    // A click on "关于", the fifth item of the tab bar, shows the about page.
    ASSERT_TRUE(session.click(4.5 * 75, 667 - 30));
    EXPECT_TRUE(session.waitForColour(187.5, 200, green)) << "the about page's icon";
    std::printf("screenshot: %s\n", session.screenshot.c_str());

    // Asked to stop, the app ends its life cycle and exits cleanly.
    session.app->signal(SIGTERM);
    EXPECT_EQ(session.app->wait(20), 0) << session.app->output();
}

// Ctrl+Q ends the program with status 0 even when SDL's wake-up messages reach the X server
// after the window is destroyed (a preloaded library makes SDL send one at the app's first wait
// and holds them back until then): the error that comes back for the gone window is the
// teardown's own, not the program's failure.
TEST(DesktopWindowTest, CtrlQEndsWellWhenAWakeUpReachesTheWindowAfterItWent)
{
    if (auto missing = DesktopSession::missingTool())
        GTEST_SKIP() << *missing;
    auto delay = test::builtProgram("x-wakeup-delay.so");
    ASSERT_TRUE(delay) << "x-wakeup-delay.so is built with this test program";

    test::TemporaryHome home;
    mirel::server::SampleServer server;
    ASSERT_GT(server.start(0), 0);
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const test::Environment appEnvironment = {{"LD_PRELOAD", delay->string()},
        // The preloaded library comes before the sanitizer's run-time in a sanitized build.
        {"ASAN_OPTIONS", std::string(sanitizerOptions ? sanitizerOptions : "") + ":verify_asan_link_order=0"}};
    DesktopSession session(home.path(), server.apiBase(), "desktop-window-quit.png", R"({"isFirstLaunch": true})", appEnvironment);
    ASSERT_TRUE(session.ok()) << session.error();
    EXPECT_TRUE(session.waitForColour(5, 40, Color::rgb255(65, 190, 115))) << "the square's navigation bar";
    ASSERT_TRUE(session.app->waitForLine("holding wake-up messages back", 30)) << session.app->output();

    // Pressed on the X keyboard into the focused window, as a user would: keys sent to the window
    // by id would themselves fail once the window is gone.
    ASSERT_TRUE(test::ChildProcess::capture({"xdotool", "windowfocus", "--sync", session.windowId, "key", "ctrl+q"}, session.env));
    EXPECT_EQ(session.app->wait(30), 0) << session.app->output();
    EXPECT_NE(session.app->output().find("after the window was destroyed"), std::string::npos) << "no wake-up message was held back";
}
