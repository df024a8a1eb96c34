/*
 * Checks QQConnect from registration through sign-in to sharing. A sign-in registers a URL
 * handler, the answer URL comes back through the KXOpenURLManager, and an accepted one is stored
 * in the keychain before the waiting success callback runs. The fixture replaces the on-screen
 * messages by vectors and stops the clock, so texts, durations and expiry times compare exactly.
 * Shares are checked by reading back the messages and attachments left in the outbox. Most tests
 * must call registerWithAppKey first, since the sign-in object is made there.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceSettings.h"
#include "Main/Share/KXOpenURLManager.h"
#include "Main/Share/OutboxJson.h"
#include "Main/Share/QQConnect.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;
using mirel::test::readJson;

namespace {
constexpr const char* kAppId = "100200300";

// One HUD as handed to the message callback. The defaulted comparison lets whole vectors of them
// be checked at once, so an extra or missing HUD fails too. In the expectations below style 0 goes
// with success and 2 with a failure.
struct Shown {
    std::string text;
    std::int64_t style;
    std::int64_t seconds;
    bool operator==(const Shown&) const = default;
};

kit::ImagePtr stillPicture()
{
    return kit::Image::make(kit::Bitmap::make(4, 4));
}

kit::ImagePtr animatedPicture()
{
    return kit::Image::makeAnimated({kit::Bitmap::make(4, 4), kit::Bitmap::make(4, 4)}, {0.1, 0.1});
}

class QQConnectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With the clock standing still, an expiry computed in a test equals the one the connector
        // computes, without a tolerance.
        kit::Clock::useManual();
        connector = QQConnect::create(registry);
        // The first callback receives HUDs and the second alerts. Both write into this fixture, so
        // a test can also tell which way a message took.
        connector->setMessages({[this](const std::string& text, std::int64_t style, std::int64_t seconds) {
                                    huds.push_back({text, style, seconds});
                                },
            [this](const std::string& text) { alerts.push_back(text); }});
    }
    void TearDown() override { kit::Clock::useReal(); }

    // A fatal assertion needs a function returning void, and on failure it leaves this helper but
    // not the calling test.
    void storeSignIn(const kit::Json& record) { ASSERT_TRUE(kit::Keychain::set(QQConnect::storedSignInKey, record.dump())); }
    // Builds the URL with which QQ would answer the sign-in now in progress, or an empty string
    // when there is none to be had. It needs a registered connector, because it goes through
    // tencentOAuth(). The default lifetime of 7776000 s is 90 days.
    std::string returnUrl(kit::QQAuth::Outcome outcome, double expiresIn = 7776000)
    {
        return connector->tencentOAuth()->returnUrlForTesting(outcome, expiresIn).value_or("");
    }

    kit::test::TemporaryHome home;
    // Declared before connector, so the fixture lets go of the connector first and the registry is
    // still there at that point.
    KXOpenURLManager registry;
    std::shared_ptr<QQConnect> connector;
    std::vector<Shown> huds;
    std::vector<std::string> alerts;
};

// The app id reaches the recorded service call, but the app key must not appear in the arguments
// of any call.
TEST_F(QQConnectTest, RegistrationMakesTheSignInObjectAndKeepsNoKey)
{
    EXPECT_EQ(&QQConnect::sharedInstance(), &QQConnect::sharedInstance());
    connector->registerWithAppKey(kAppId, "Ab28Hc60Qx94Kx45", std::nullopt);
    ASSERT_TRUE(connector->tencentOAuth());
    EXPECT_EQ(connector->tencentOAuth()->appId(), kAppId);
    // Comparing the whole object also catches an additional argument, which a look at appId alone
    // would miss.
    EXPECT_EQ(kit::ServiceRecorder::shared().calls().at(0).arguments, (kit::Json{{"appId", kAppId}}));
    for (const auto& call : kit::ServiceRecorder::shared().calls())
        EXPECT_EQ(call.arguments.dump().find("Ab28Hc60Qx94Kx45"), std::string::npos);
    EXPECT_TRUE(registry.handlers().empty()); // the handler comes with the first sign-in
}

TEST_F(QQConnectTest, StoredSignInCountsUntilItsExpirySecond)
{
    // Read once: the clock does not move, so the row expiring at now tests the very last second
    // that still counts, and now - 1 the first that does not.
    double now = kit::Clock::wallNow();
    struct Case {
        const char* name;
        kit::Json record;
        bool authorized;
    } cases[] = {
        {"complete", {{"qq_accessToken", "t"}, {"qq_uid", "u"}, {"qq_expires", now}}, true},
        {"expired a second ago", {{"qq_accessToken", "t"}, {"qq_uid", "u"}, {"qq_expires", now - 1}}, false},
        {"no uid", {{"qq_accessToken", "t"}, {"qq_expires", now + 100}}, false},
        {"no token", {{"qq_uid", "u"}, {"qq_expires", now + 100}}, false},
        {"empty token", {{"qq_accessToken", ""}, {"qq_uid", "u"}, {"qq_expires", now + 100}}, false},
        {"no expiry", {{"qq_accessToken", "t"}, {"qq_uid", "u"}}, false},
        {"expiry of another kind", {{"qq_accessToken", "t"}, {"qq_uid", "u"}, {"qq_expires", "tomorrow"}}, false},
    };
    EXPECT_FALSE(connector->isAuthorized()); // nothing stored
    // Each record overwrites the one before under the same key, so rows do not add up.
    for (const Case& c : cases) {
        storeSignIn(c.record);
        EXPECT_EQ(connector->isAuthorized(), c.authorized) << c.name;
    }
    ASSERT_TRUE(kit::Keychain::set(QQConnect::storedSignInKey, "{damaged"));
    EXPECT_FALSE(connector->isAuthorized());

    // The complete record expires at now, so a single second on the clock turns it from valid to
    // expired.
    storeSignIn(cases[0].record);
    kit::RunLoop::main().advance(1.0);
    EXPECT_FALSE(connector->isAuthorized());
}

// The check itself does the move: isAuthorized finds no record in the keychain, takes the one from
// the settings, stores it in the keychain and removes the old copy.
TEST_F(QQConnectTest, ASignInLeftInTheSettingsMovesToTheKeychain)
{
    kit::Json record = {{"qq_accessToken", "t"}, {"qq_uid", "u"}, {"qq_expires", kit::Clock::wallNow() + 60}};
    auto& defaults = kit::UserDefaults::standard();
    defaults.setObject(QQConnect::storedSignInKey, record);
    // Written to the file first, so that the reload further down shows whether the file was
    // cleaned and not merely the values in memory.
    ASSERT_TRUE(defaults.synchronize());

    EXPECT_TRUE(connector->isAuthorized());
    EXPECT_EQ(kit::parseJson(kit::Keychain::get(QQConnect::storedSignInKey).value_or("")).value_or(kit::Json()), record);
    EXPECT_FALSE(defaults.hasKey(QQConnect::storedSignInKey));
    defaults.reload();
    EXPECT_FALSE(defaults.hasKey(QQConnect::storedSignInKey)); // gone from the file too
    EXPECT_TRUE(connector->isAuthorized());

    // The keychain's record wins over one that reappears in the settings.
    defaults.setObject(QQConnect::storedSignInKey, {{"qq_accessToken", "other"}});
    // The settings record has no uid and would not count alone, so a true answer shows that the
    // keychain was used. The stray record is left where it is.
    EXPECT_TRUE(connector->isAuthorized());
    EXPECT_TRUE(defaults.hasKey(QQConnect::storedSignInKey));
}

TEST_F(QQConnectTest, SignInWithoutQQInstalledKeepsNothing)
{
    // Registered first, so that the message below comes from the missing app and not from a
    // missing registration, which has its own text.
    connector->registerWithAppKey(kAppId, "", std::nullopt);
    kit::ServiceSettings::setQQInstalled(false);
    EXPECT_FALSE(connector->isInstalledQQApp());
    int succeeded = 0;
    connector->authorizeQQSuccess([&] { ++succeeded; }, [] {});
    EXPECT_EQ(huds, (std::vector<Shown>{{"请先安装QQ客户端", 2, 2}}));
    EXPECT_TRUE(registry.handlers().empty());
    EXPECT_FALSE(connector->tencentOAuth()->isSigningIn());
    // An index of -1 means no authorize call was recorded: the attempt ends before QQ is asked.
    EXPECT_EQ(kit::ServiceRecorder::shared().indexOf("qq", "authorize"), -1);
}

TEST_F(QQConnectTest, ASuccessfulSignInIsStoredThenTheWaitingShareRuns)
{
    connector->registerWithAppKey(kAppId, "", std::nullopt);
    int succeeded = 0;
    int failed = 0;
    connector->authorizeQQSuccess([&] {
        EXPECT_TRUE(connector->isAuthorized()); // stored before the share runs
        ++succeeded;
    },
        [&] { ++failed; });
    ASSERT_EQ(registry.handlers().size(), 1u);
    // The handler is found under the connector's fixed name, which is also why a second sign-in
    // replaces it instead of adding another.
    EXPECT_TRUE(registry.handlers().contains(QQConnect::urlHandlerName));
    auto authorize = kit::ServiceRecorder::shared().calls("qq").back();
    EXPECT_EQ(authorize.operation, "authorize");
    EXPECT_EQ(authorize.arguments, (kit::Json{{"permissions", {"get_user_info", "get_simple_userinfo"}}, {"inBrowser", false}}));

    std::string url = returnUrl(kit::QQAuth::Outcome::Agreed, 3600);
    EXPECT_TRUE(registry.openURL(url));
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(huds, (std::vector<Shown>{{"授权成功", 0, 1}}));
    // The stored record has to match what the sign-in object holds, and its expiry is an absolute
    // time: the present plus the 3600 s granted.
    kit::Json stored = connector->storedSignIn();
    EXPECT_EQ(stored["qq_accessToken"], connector->tencentOAuth()->accessToken());
    EXPECT_EQ(stored["qq_uid"], connector->tencentOAuth()->openId());
    EXPECT_EQ(stored["qq_expires"], kit::Clock::wallNow() + 3600);
    // A new sign-in goes straight to the keychain; the settings serve just as a source for older
    // records.
    EXPECT_FALSE(kit::UserDefaults::standard().hasKey(QQConnect::storedSignInKey));

    EXPECT_FALSE(registry.openURL(url)); // the same answer again is nobody's
    EXPECT_EQ(succeeded, 1);
}

TEST_F(QQConnectTest, OnlyTheLatestWaitingShareSurvivesASecondSignIn)
{
    connector->registerWithAppKey(kAppId, "", std::nullopt);
    std::vector<int> ran;
    connector->authorizeQQSuccess([&] { ran.push_back(1); }, [] {});
    // Taken before the second sign-in starts, because afterwards returnUrl answers that one and
    // the first answer could no longer be made.
    std::string firstAnswer = returnUrl(kit::QQAuth::Outcome::Agreed);
    connector->authorizeQQSuccess([&] { ran.push_back(2); }, [] {});
    EXPECT_EQ(registry.handlers().size(), 1u);

    EXPECT_FALSE(registry.openURL(firstAnswer)); // answers the sign-in that was replaced
    EXPECT_TRUE(registry.openURL(returnUrl(kit::QQAuth::Outcome::Agreed)));
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST_F(QQConnectTest, ForeignOrPlantedUrlsStoreNothing)
{
    connector->registerWithAppKey(kAppId, "", std::nullopt);
    int succeeded = 0;
    // A sign-in has to be in progress here. Without it no handler would be registered, and the
    // URLs would be declined without having been looked at.
    connector->authorizeQQSuccess([&] { ++succeeded; }, [] {});
    std::string scheme = std::string("tencent") + kAppId;
    // The first URL has the right scheme but a state that was not issued, the second belongs to
    // another app id, and the last two have other schemes. None may be claimed, stored or shown to
    // the user.
    for (const std::string& url : {
             scheme + "://auth?state=guessed&result=ok&access_token=evil&openid=evil&expires_in=3600",
             std::string("tencent42://auth?result=ok&access_token=evil"),
             std::string("wx5a1b2c://oauth?code=1"),
             std::string("https://example.org/"),
         })
        EXPECT_FALSE(registry.openURL(url)) << url;
    EXPECT_EQ(succeeded, 0);
    EXPECT_TRUE(huds.empty());
    EXPECT_TRUE(connector->storedSignIn().is_null());
}

TEST_F(QQConnectTest, FailedSignInsTellTheUserAndDropTheWaitingShare)
{
    connector->registerWithAppKey(kAppId, "", std::nullopt);
    // Holds the complete set of messages for an outcome, so an empty list demands silence on that
    // channel. A missing network is told by an alert, the other outcomes by a HUD.
    struct Case {
        kit::QQAuth::Outcome outcome;
        double expiresIn;
        std::vector<Shown> huds;
        std::vector<std::string> alerts;
    } cases[] = {
        {kit::QQAuth::Outcome::Cancelled, 0, {{"授权已取消", 2, 1}}, {}},
        {kit::QQAuth::Outcome::Failed, 0, {{"授权失败, 请重试", 2, 1}}, {}},
        {kit::QQAuth::Outcome::NoNetwork, 0, {}, {"亲, 网络不给力啊"}},
        // A sign-in that is not kept never shows "授权成功" first; its failure stays the usual 2 s.
        {kit::QQAuth::Outcome::AgreedWithoutToken, 0, {{"授权失败, 请重试, accessToken未返回", 2, 2}}, {}},
        // A token that is already spent would only send the waiting share into another sign-in.
        {kit::QQAuth::Outcome::Agreed, -60, {{"授权失败, 请重试", 2, 2}}, {}},
    };
    for (const Case& c : cases) {
        // The fixture collects messages for the whole test, so both lists are emptied before each
        // outcome.
        huds.clear();
        alerts.clear();
        int succeeded = 0;
        int failed = 0;
        connector->authorizeQQSuccess([&] { ++succeeded; }, [&] { ++failed; });
        // The handler claims the URL even when the sign-in failed, because it did answer the
        // sign-in in progress.
        ASSERT_TRUE(registry.openURL(returnUrl(c.outcome, c.expiresIn)));
        EXPECT_EQ(huds, c.huds);
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(succeeded, 0);
        // In these outcomes the failure callback is not called either; the user learns of the
        // failure from the message alone.
        EXPECT_EQ(failed, 0);
        EXPECT_FALSE(connector->isAuthorized());
    }
}

// Without an app id there is no sign-in object to ask. The attempt ends in the general failure
// text and leaves no handler behind.
TEST_F(QQConnectTest, SignInBeforeRegistrationFailsVisibly)
{
    int succeeded = 0;
    connector->authorizeQQSuccess([&] { ++succeeded; }, [] {});
    EXPECT_EQ(huds, (std::vector<Shown>{{"授权失败, 请重试", 2, 1}}));
    EXPECT_TRUE(registry.handlers().empty());
}

TEST_F(QQConnectTest, AStandInQQThatAnswersCompletesTheSignInByItself)
{
    connector->registerWithAppKey(kAppId, "", std::nullopt);
    kit::ServiceSettings::setAnswersSignIn(true);
    // Stands in for the system opening the app by URL: the answer enters the registry just as an
    // outside URL would.
    kit::ServiceSettings::setReturnToApp([this](const std::string& url) { return registry.openURL(url); });
    int succeeded = 0;
    connector->authorizeQQSuccess([&] { ++succeeded; }, [] {});
    // The answer does not come inside the call but from the run loop, within the second advanced
    // below.
    EXPECT_EQ(succeeded, 0);
    kit::RunLoop::main().advance(1.0);
    EXPECT_EQ(succeeded, 1);
    EXPECT_TRUE(connector->isAuthorized());
}

// No sign-in is stored here and the shares still go out, so shareObject of the connector does not
// check for one. When both targets are set, the chat wins. With neither target, or with a kind
// such as 7 that is not known, nothing is sent.
TEST_F(QQConnectTest, SharesPickTheirTargetByKind)
{
    connector->registerWithAppKey(kAppId, "", std::nullopt);
    using K = ShareKitObject::Kind;
    struct Case {
        std::int64_t type;
        bool toQQ;
        bool toQzone;
        bool sent;
        const char* target;
        const char* kind;
    } cases[] = {
        {K::WebPage, true, false, true, "chat", "news"},
        {K::WebPage, false, true, true, "qzone", "news"},
        {K::Picture, false, true, true, "chat", "image"},  // pictures go to the QQ chat even for Qzone
        {K::Text, false, true, true, "qzone", "text"},
        {K::AnimatedPicture, false, true, true, "chat", "image"},
        {K::AnimatedPicture, true, true, true, "chat", "image"},
        {K::Text, true, true, true, "chat", "text"},
        {K::Picture, false, false, false, "", ""},
        {7, true, false, false, "", ""},
    };
    for (const Case& c : cases) {
        // The object carries every payload at once, so the kind alone decides what is used.
        ShareKitObject object;
        object.type = c.type;
        object.title = "分享图片 ";
        object.desc = "分享图片";
        object.url = "https://example.org/page";
        object.img = stillPicture();
        object.imageData = "GIF89a-bytes";
        // The outbox keeps the messages of earlier rows, so each row is judged by the growth in
        // count.
        size_t before = kit::Outbox::messages().size();
        EXPECT_EQ(connector->shareObject(object, c.toQQ, c.toQzone), c.sent) << c.type << c.toQQ << c.toQzone;
        auto messages = kit::Outbox::messages();
        ASSERT_EQ(messages.size(), before + (c.sent ? 1 : 0));
        // Nothing was added for this row, so the last message, if there is one, belongs to an
        // earlier row.
        if (!c.sent)
            continue;
        kit::Json message = readJson(messages.back());
        EXPECT_EQ(message["target"], c.target) << c.type;
        EXPECT_EQ(message["kind"], c.kind) << c.type;
    }
}

TEST_F(QQConnectTest, ShareContentFollowsThePayload)
{
    connector->registerWithAppKey(kAppId, "", std::nullopt);
    // Returns the newest message with the contents of its two attachments. A message names its
    // files relative to the outbox, and a missing or unreadable one comes back as an empty string.
    auto lastAttachments = [] {
        kit::Json message = readJson(kit::Outbox::messages().back());
        auto read = [&](const char* key) {
            return message.contains(key) ? kit::readFile(kit::Paths::outbox() / message[key].get<std::string>()).value_or("") : "";
        };
        return std::make_tuple(message, read("pictureFile"), read("previewFile"));
    };

    ShareKitObject picture;
    picture.type = ShareKitObject::Picture;
    picture.title = "分享图片 ";
    picture.desc = "分享图片";
    picture.img = stillPicture();
    ASSERT_TRUE(connector->shareObject(picture, true, false));
    auto [message, data, preview] = lastAttachments();
    EXPECT_EQ(message["title"], "分享图片 ");
    // The picture at full quality, the preview at half: both JPEG, and not the same bytes.
    EXPECT_TRUE(kit::JpegCodec::matches(data));
    EXPECT_TRUE(kit::JpegCodec::matches(preview));
    EXPECT_NE(data, preview);
    // The bytes must equal a fresh encoding at quality 1.0, which ties the attachment to this
    // picture and this quality.
    EXPECT_EQ(data, kit::JpegCodec::encode(picture.img->bitmap(), 1.0).value_or(""));

    ShareKitObject gif;
    gif.type = ShareKitObject::AnimatedPicture;
    // Not a real GIF: the bytes have to pass through untouched, so a decoding or encoding step on
    // the way would show.
    gif.imageData = "GIF89a-file-bytes";
    gif.desc = "分享gif";
    ASSERT_TRUE(connector->shareObject(gif, true, false));
    std::tie(message, data, preview) = lastAttachments();
    EXPECT_EQ(data, "GIF89a-file-bytes");
    EXPECT_EQ(preview, "GIF89a-file-bytes");

    ShareKitObject page;
    page.type = ShareKitObject::WebPage;
    page.url = "https://example.org/p";
    page.img = animatedPicture();
    ASSERT_TRUE(connector->shareObject(page, false, true));
    std::tie(message, data, preview) = lastAttachments();
    EXPECT_EQ(message["url"], "https://example.org/p");
    // An animated picture's preview is the whole animation as one GIF.
    auto decoded = kit::GifDecoder::decode(preview);
    ASSERT_TRUE(decoded);
    // The two frames of animatedPicture(); a preview made from a still would have one.
    EXPECT_EQ((*decoded)->frames().size(), 2u);

    ShareKitObject text;
    text.type = ShareKitObject::Text;
    // For a text share it is the title that becomes the message text.
    text.title = "你好";
    ASSERT_TRUE(connector->shareObject(text, true, false));
    std::tie(message, data, preview) = lastAttachments();
    EXPECT_EQ(message["text"], "你好");

    // What QQ refuses is not reported as sent.
    ShareKitObject noPicture;
    noPicture.type = ShareKitObject::Picture;
    EXPECT_FALSE(connector->shareObject(noPicture, true, false));
    kit::ServiceSettings::setQQInstalled(false);
    EXPECT_FALSE(connector->shareObject(text, true, false));
}

} // namespace
