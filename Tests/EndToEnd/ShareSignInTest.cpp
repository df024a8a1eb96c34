#include "EndToEnd/LaunchFixture.h"

#include "Kit/Core/Files.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Services/QQAuth.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Main/Share/QQConnect.h"
#include "Main/Share/ShareKit.h"

using namespace mirel;
using namespace mirel::test;

class ShareSignInTest : public LaunchFixture {};

// A QQ share without a sign-in waits for it; the sign-in comes back through the app's open-URL
// path, where only QQ's answer to this sign-in is taken, and then the share goes out.
TEST_F(ShareSignInTest, AQQShareWaitsForTheSignInThatComesBackThroughTheApp)
{
    launch();
    auto& app = kit::Application::shared();
    ShareKitObject text;
    text.type = ShareKitObject::Text;
    text.title = "一起来斗图";

    EXPECT_FALSE(ShareKit::sharedInstance().shareObject(text, false, true));
    EXPECT_TRUE(kit::Outbox::messages().empty());
    auto auth = QQConnect::sharedInstance().tencentOAuth();
    ASSERT_TRUE(auth && auth->isSigningIn());

    // Planted answers: another scheme, a guessed state, no state at all.
    const std::string scheme = kit::QQAuth::callbackScheme(auth->appId());
    for (const std::string& url : {
             std::string("tencent100://auth?result=ok&access_token=x&openid=y&expires_in=60"),
             scheme + "://auth?state=0000&result=ok&access_token=x&openid=y&expires_in=60",
             scheme + "://auth?result=ok&access_token=x&openid=y&expires_in=60",
         })
        EXPECT_FALSE(app.receiveOpenURL(url)) << url;
    EXPECT_FALSE(QQConnect::sharedInstance().isAuthorized());
    EXPECT_TRUE(kit::Outbox::messages().empty());

    std::string answer = *auth->returnUrlForTesting(kit::QQAuth::Outcome::Agreed);
    EXPECT_TRUE(app.receiveOpenURL(answer));
    EXPECT_TRUE(QQConnect::sharedInstance().isAuthorized());
    auto messages = kit::Outbox::messages();
    ASSERT_EQ(messages.size(), 1u);
    auto sent = kit::parseJson(*kit::readFile(messages[0])).value();
    EXPECT_EQ(sent["service"], "qq");
    EXPECT_EQ(sent["target"], "qzone");
    EXPECT_EQ(sent["text"], "一起来斗图");
    // The token never reaches the outbox; it is kept in the keychain only.
    EXPECT_EQ(kit::readFile(messages[0])->find(auth->accessToken()), std::string::npos);

    // The same answer a second time is nobody's.
    EXPECT_FALSE(app.receiveOpenURL(answer));
    EXPECT_EQ(kit::Outbox::messages().size(), 1u);
}
