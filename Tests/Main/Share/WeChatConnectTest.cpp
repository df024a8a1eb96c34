/*
 * Drives the shared WeChat connector through registration, the installed check and incoming URLs,
 * and reads the effects back from the service recorder, the API and the settings. The connector is
 * one object for the whole process, so each test opens a temporary home first; the URL test counts
 * on starting with no app id registered.
 */
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceSettings.h"
#include "Kit/Services/WeChatApi.h"
#include "Main/Share/WeChatConnect.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

TEST(WeChatConnectTest, RegistersTheAppIdAndKeepsNoSecret)
{
    kit::test::TemporaryHome home;
    auto& connector = WeChatConnect::sharedWeChat();
    EXPECT_EQ(&connector, &WeChatConnect::sharedWeChat());
    const std::string secret = "0123456789abcdef0123456789abcdef";

    connector.registerWithAppKey("wx5a1b2c", secret, std::nullopt);
    auto withSecret = kit::ServiceRecorder::shared().calls();
    // Without this the second reading would hold both registrations and the size check of one
    // would fail.
    kit::ServiceRecorder::shared().clear();
    connector.registerWithAppKey("wx5a1b2c", "", std::nullopt);
    auto withoutSecret = kit::ServiceRecorder::shared().calls();

    // An empty secret registers exactly as the real one does, and the secret goes nowhere.
    ASSERT_EQ(withSecret.size(), 1u);
    ASSERT_EQ(withoutSecret.size(), 1u);
    EXPECT_EQ(withSecret[0].operation, "registerApp");
    EXPECT_EQ(withSecret[0].arguments, withoutSecret[0].arguments);
    // Searches the arguments' whole text, so the secret would be found under whatever name it was
    // passed.
    EXPECT_EQ(withSecret[0].arguments.dump().find(secret), std::string::npos);
    EXPECT_EQ(kit::WeChatApi::registeredAppId(), "wx5a1b2c");

    // Both states are set in turn, so a fixed or remembered answer would fail one of the two
    // checks.
    kit::ServiceSettings::setWeChatInstalled(false);
    EXPECT_FALSE(connector.isInstalledWechatApp());
    kit::ServiceSettings::setWeChatInstalled(true);
    EXPECT_TRUE(connector.isInstalledWechatApp());
}

TEST(WeChatConnectTest, TakesOnlyUrlsOfItsOwnScheme)
{
    kit::test::TemporaryHome home;
    auto& connector = WeChatConnect::sharedWeChat();
    EXPECT_FALSE(connector.handleOpenURL("wx5a1b2c://sendreply?errCode=0")); // not registered
    connector.registerWithAppKey("wx5a1b2c", "", std::nullopt);
    // The scheme is compared without regard to case: the id was registered in lower case.
    EXPECT_TRUE(connector.handleOpenURL("WX5A1B2C://sendreply?errCode=0"));
    EXPECT_FALSE(connector.handleOpenURL("tencent100200://sendreply?errCode=0"));
    // Here the app id is the host and the scheme is https, so it is not the app's own URL.
    EXPECT_FALSE(connector.handleOpenURL("https://wx5a1b2c/sendreply"));
    EXPECT_FALSE(connector.handleOpenURL("wx5a1b2c://oauth?state=none&code=planted")); // no sign-in under way
}
