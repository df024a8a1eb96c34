#include "Desktop/DesktopSession.h"
#include "Server/SampleServer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>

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

    // The first tab, the duel square: its empty list area under the green bar. The about
    // page's icon will stand where this grey is.
    const Color listGrey = Color::rgb255(245, 245, 245), green = Color::rgb255(65, 190, 115);
    EXPECT_TRUE(session.waitForColour(187.5, 200, listGrey));
    EXPECT_TRUE(session.waitForColour(5, 40, green)) << "the navigation bar";

    // A click on "关于", the fifth item of the tab bar, shows the about page.
    ASSERT_TRUE(session.click(4.5 * 75, 667 - 30));
    EXPECT_TRUE(session.waitForColour(187.5, 200, green)) << "the about page's icon";
    std::printf("screenshot: %s\n", session.screenshot.c_str());

    // Asked to stop, the app ends its life cycle and exits cleanly.
    session.app->signal(SIGTERM);
    EXPECT_EQ(session.app->wait(20), 0) << session.app->output();
}
