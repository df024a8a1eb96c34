/*
 * Checks ShareKit on top of its two connectors, WeChat and QQ, by reading the outbox messages that
 * each share leaves. WeChat shares go out at once, while a QQ share without a valid sign-in first
 * starts one and waits for the answer URL to come through the registry. QQ's messages are
 * collected in a vector, whereas the messages of ShareKit itself appear as a HUD in the main
 * window. The clock is manual, so those HUDs disappear when a test advances the run loop.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Services/QQAuth.h"
#include "Kit/Services/ServiceSettings.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Share/KXOpenURLManager.h"
#include "Main/Share/OutboxJson.h"
#include "Main/Share/QQConnect.h"
#include "Main/Share/ShareKit.h"
#include "Main/Share/WeChatConnect.h"
#include "Main/Support/KXCommon.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;
using mirel::test::readJson;

namespace {
constexpr const char* kQQAppId = "100200300";

// A picture of the given size in points at the given scale, with some colour so its JPEG is real.
kit::ImagePtr picture(int widthPoints, int heightPoints, double scale = 2)
{
    // Bitmaps are measured in pixels, so 300 by 100 points at scale 2 make 600 by 200 pixels.
    kit::Bitmap bitmap = kit::Bitmap::make(static_cast<int>(widthPoints * scale), static_cast<int>(heightPoints * scale));
    for (auto& byte : bitmap.pixels)
        byte = 0x80;
    return kit::Image::make(std::move(bitmap), scale);
}

kit::ImagePtr animation()
{
    // Three frames of 80 by 60 pixels at scale 2, which is 40 by 30 points. The thumbnail expected
    // for it below, 20 by 15 pixels, is half of the size in points.
    std::vector<kit::Bitmap> frames(3, kit::Bitmap::make(80, 60));
    return kit::Image::makeAnimated(std::move(frames), {0.1, 0.1, 0.1}, 2);
}

std::string gifBytes()
{
    std::vector<kit::Bitmap> frames(3, kit::Bitmap::make(80, 60));
    return kit::GifEncoder::encode(frames, {0.1, 0.1, 0.1}, 0).value();
}


// The picture file beside a message, decoded.
kit::ImagePtr attached(const kit::Json& message, const std::string& role)
{
    // The role names the entry, so "thumb" reads "thumbFile", a name relative to the outbox. A
    // missing or undecodable file gives null, which callers assert before they use it.
    auto bytes = kit::readFile(kit::Paths::outbox() / message[role + "File"].get<std::string>());
    return bytes ? kit::ImageDecoder::decode(*bytes).value_or(nullptr) : nullptr;
}
} // namespace

// Sets up both services as registered but leaves QQ signed out, so a test that wants a QQ share to
// go out directly calls signIn first. The WeChat connector is a shared instance, while the QQ
// connector, its registry and the service are made anew for each test.
class ShareKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::Clock::useManual();
        window = std::make_shared<kit::Window>();
        window->makeKeyAndVisible();
        // The window is made the main one so that globalMessage can find the service's HUD among
        // its subviews.
        kit::Window::setMainWindow(window);
        WeChatConnect::sharedWeChat().registerWithAppKey("wxAB12", "", std::nullopt);
        connector = QQConnect::create(registry);
        connector->registerWithAppKey(kQQAppId, "", std::nullopt);
        // Only the HUD text is kept, without style and duration. The alert callback stays empty,
        // so no test here should bring about the network alert.
        connector->setMessages({[this](const std::string& text, std::int64_t, std::int64_t) { qqMessages.push_back(text); }, {}});
        service = ShareKit::create(connector);
    }
    void TearDown() override { kit::Clock::useReal(); }

    // Writes the record in the form the connector reads from the keychain, without going through a
    // sign-in. A negative lifetime gives a record that has already expired.
    void signIn(double expiresIn = 3600)
    {
        kit::Json record = {{"qq_accessToken", "TOKEN"}, {"qq_uid", "UID"}, {"qq_expires", kit::Clock::wallNow() + expiresIn}};
        ASSERT_TRUE(kit::Keychain::set(QQConnect::storedSignInKey, record.dump()));
    }
    // Reads the whole outbox in its listed order; the tests take the last entry as the newest
    // message.
    std::vector<kit::Json> sent()
    {
        std::vector<kit::Json> out;
        for (const auto& path : kit::Outbox::messages())
            out.push_back(readJson(path));
        return out;
    }
    // The label of the first HUD found in the window, or an empty string when there is none, which
    // the tests read as "no message".
    std::string globalMessage()
    {
        for (auto& view : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<kit::ProgressHud>(view))
                return hud->labelText();
        return {};
    }

    kit::test::TemporaryHome home;
    kit::WindowPtr window;
    KXOpenURLManager registry;
    std::shared_ptr<QQConnect> connector;
    std::shared_ptr<ShareKit> service;
    std::vector<std::string> qqMessages;
};

TEST_F(ShareKitTest, WeChatMessagesFollowThePayloadKind)
{
    const std::string gif = gifBytes();
    // An empty media stands for a message without a media object, and an empty thumb demands that
    // the message has no thumbnail at all.
    struct Case {
        std::string name;
        std::int64_t type;
        kit::ImagePtr img;
        std::string media;          // the media object's kind; empty for a text
        std::optional<std::pair<int, int>> thumb; // thumbnail pixels
    } cases[] = {
        // A web page keeps a picture of up to 300 points as its thumbnail; a wider one is halved.
        {"page 300", ShareKitObject::WebPage, picture(300, 100), "webPage", std::pair {600, 200}},
        {"page 301", ShareKitObject::WebPage, picture(301, 100), "webPage", std::pair {151, 50}},
        {"page without picture", ShareKitObject::WebPage, nullptr, "webPage", std::nullopt},
        {"picture", ShareKitObject::Picture, picture(120, 90), "picture", std::pair {60, 45}},
        {"text", ShareKitObject::Text, picture(120, 90), "", std::nullopt},
        {"animated", ShareKitObject::AnimatedPicture, animation(), "emoticon", std::pair {20, 15}},
    };
    // Both destinations run the same rows, since chat and moments should differ in nothing but the
    // scene number, 0 or 1.
    for (bool moment : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (moment ? " to moments" : " to a chat"));
            ShareKitObject obj;
            obj.type = c.type;
            obj.title = "分享图片 ";
            obj.desc = "描述";
            obj.img = c.img;
            obj.url = "https://example.org/p/1";
            // A picture without its file's bytes (one made in the app) is encoded.
            obj.imageData = c.type == ShareKitObject::AnimatedPicture ? gif : "";
            // Messages of earlier rows stay in the outbox, so a row must add exactly one.
            size_t before = kit::Outbox::messages().size();
            EXPECT_TRUE(moment ? service->shareToWeChatMoment(obj) : service->shareToWeChat(obj));
            auto messages = sent();
            ASSERT_EQ(messages.size(), before + 1);
            const kit::Json& m = messages.back();
            EXPECT_EQ(m["service"], "wechat");
            EXPECT_EQ(m["scene"], moment ? 1 : 0);
            EXPECT_EQ(m["text"], "分享图片 "); // the title, for every kind
            EXPECT_EQ(m["title"], "分享图片 ");
            EXPECT_EQ(m["description"], "描述");
            EXPECT_EQ(m["textOnly"], c.type == ShareKitObject::Text);
            if (c.media.empty())
                EXPECT_TRUE(m["media"].is_null());
            else
                EXPECT_EQ(m["media"]["kind"], c.media);
            // Halving starts from points and yields one pixel per point: 120 by 90 points become
            // 60 by 45 pixels, and 301 points become 150.5, rounded up to 151. A web picture of
            // 300 points keeps its full 600 pixels.
            if (c.thumb) {
                EXPECT_EQ(m["thumb"]["width"], c.thumb->first);
                EXPECT_EQ(m["thumb"]["height"], c.thumb->second);
                // Decoding the file checks that the recorded size is that of the actual
                // attachment.
                auto thumb = attached(m, "thumb");
                ASSERT_TRUE(thumb);
                EXPECT_EQ(thumb->pixelWidth(), c.thumb->first);
            } else {
                EXPECT_FALSE(m.contains("thumb"));
            }
            if (c.type == ShareKitObject::WebPage) {
                EXPECT_EQ(m["media"]["url"], "https://example.org/p/1");
            }
            if (c.type == ShareKitObject::Picture) { // the picture itself, as JPEG
                EXPECT_EQ(m["picture"]["format"], "jpg");
                // The full picture keeps its pixels: 120 by 90 points at scale 2.
                EXPECT_EQ(m["picture"]["width"], 240);
                EXPECT_EQ(m["picture"]["height"], 180);
            }
            if (c.type == ShareKitObject::AnimatedPicture) { // the file bytes as they are
                EXPECT_EQ(kit::readFile(kit::Paths::outbox() / m["pictureFile"].get<std::string>()), gif);
                EXPECT_EQ(m["picture"]["frames"], 3);
                EXPECT_EQ(m["picture"]["bytes"], gif.size());
            }
        }
    }
    EXPECT_EQ(globalMessage(), ""); // no success message for a share
}

TEST_F(ShareKitTest, WeChatMissingOrRefusingSharesNothingAndSaysSo)
{
    ShareKitObject obj;
    obj.type = ShareKitObject::Picture;
    obj.title = "分享图片 ";
    obj.img = picture(40, 40);

    // With the app missing, the user gets a request to install it, not the general failure text
    // that refused kinds produce further down.
    kit::ServiceSettings::setWeChatInstalled(false);
    EXPECT_FALSE(service->shareToWeChat(obj));
    EXPECT_EQ(globalMessage(), "请先安装微信客户端");
    kit::RunLoop::main().advance(1.9);
    EXPECT_EQ(globalMessage(), "请先安装微信客户端");
    // Now 2.4 s in all, which covers the two seconds shown and the fade after them.
    kit::RunLoop::main().advance(0.5);
    EXPECT_EQ(globalMessage(), ""); // two seconds
    EXPECT_TRUE(kit::Outbox::messages().empty());

    kit::ServiceSettings::setWeChatInstalled(true);
    for (std::int64_t type : {std::int64_t {4}, std::int64_t {-1}}) { // kinds that carry nothing
        obj.type = type;
        EXPECT_FALSE(service->shareToWeChatMoment(obj));
        EXPECT_EQ(globalMessage(), "分享失败, 请重试");
    }
    // The picture is still set but imageData is empty. For this kind the file's bytes are
    // required, and the still is not sent in their place.
    obj.type = ShareKitObject::AnimatedPicture; // an animated picture without its bytes
    EXPECT_FALSE(service->shareToWeChat(obj));
    EXPECT_TRUE(kit::Outbox::messages().empty());
}

TEST_F(ShareKitTest, QQMessagesGoToTheTargetTheKindAllows)
{
    // With a valid sign-in stored, the shares go out inside the call and return true; without it
    // each would wait for QQ's answer.
    signIn();
    const std::string gif = gifBytes();
    // The target follows the kind as well as the flags: pictures and animations reach the chat
    // even when Qzone was asked for, while pages and texts can go to either.
    struct Case {
        std::int64_t type;
        bool toQQ, toQzone;
        std::string kind;   // content kind; empty: nothing sent
        std::string target;
    } cases[] = {
        {ShareKitObject::WebPage, true, false, "news", "chat"},
        {ShareKitObject::WebPage, false, true, "news", "qzone"},
        {ShareKitObject::Picture, true, false, "image", "chat"},
        {ShareKitObject::Picture, false, true, "image", "chat"}, // pictures go to the chat target
        {ShareKitObject::Text, false, true, "text", "qzone"},
        {ShareKitObject::AnimatedPicture, false, true, "image", "chat"},
        {ShareKitObject::AnimatedPicture, true, true, "image", "chat"},
        {ShareKitObject::Text, true, true, "text", "chat"}, // toQQ wins
        {ShareKitObject::Picture, false, false, "", ""},
        {9, true, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.type << " toQQ " << c.toQQ << " toQzone " << c.toQzone);
        ShareKitObject obj;
        obj.type = c.type;
        obj.title = "分享图片 ";
        obj.desc = "分享gif";
        obj.img = picture(120, 90);
        obj.url = "https://example.org/p/1";
        obj.imageData = c.type == ShareKitObject::AnimatedPicture ? gif : "";
        // Rows that send nothing must leave this count unchanged, so a message that went out in
        // spite of a false result is noticed.
        size_t before = kit::Outbox::messages().size();
        EXPECT_EQ(service->shareObject(obj, c.toQQ, c.toQzone), !c.kind.empty());
        auto messages = sent();
        if (c.kind.empty()) {
            EXPECT_EQ(messages.size(), before);
            continue;
        }
        ASSERT_EQ(messages.size(), before + 1);
        const kit::Json& m = messages.back();
        EXPECT_EQ(m["service"], "qq");
        EXPECT_EQ(m["kind"], c.kind);
        EXPECT_EQ(m["target"], c.target);
        if (c.type == ShareKitObject::AnimatedPicture) { // the same bytes as data and as preview
            EXPECT_EQ(kit::readFile(kit::Paths::outbox() / m["pictureFile"].get<std::string>()), gif);
            EXPECT_EQ(kit::readFile(kit::Paths::outbox() / m["previewFile"].get<std::string>()), gif);
        } else if (c.type == ShareKitObject::Picture) { // full-size JPEG and a JPEG preview
            EXPECT_EQ(m["picture"]["format"], "jpg");
            EXPECT_EQ(m["picture"]["width"], 240);
            // The preview keeps the full 240 pixels of width, unlike WeChat's halved thumbnail; it
            // is reduced in quality instead of size.
            EXPECT_EQ(m["preview"]["width"], 240);
        } else if (c.type == ShareKitObject::Text) {
            EXPECT_EQ(m["text"], "分享图片 ");
        }
    }
}

// A picture with its file's bytes goes to every service as those bytes (a JPEG is not encoded
// again, a PNG stays a PNG); only the thumbnail or preview is made from the picture shown.
TEST_F(ShareKitTest, APicturesFileIsSentAsItIs)
{
    // 50 by 40 pixels, while the picture shown is 40 by 32, so neither the size nor the format
    // would fit if the shown one were encoded instead.
    const std::string png = kit::PngCodec::encode(picture(50, 40, 1)->bitmap()).value();
    ShareKitObject obj;
    obj.type = ShareKitObject::Picture;
    obj.title = "分享图片 ";
    obj.desc = "分享图片";
    obj.img = picture(20, 16); // a smaller stand-in shown for it
    obj.imageData = png;
    // Needed for the QQ half alone; the WeChat share does not look at this record.
    signIn();
    ASSERT_TRUE(service->shareToWeChat(obj));
    ASSERT_TRUE(service->shareObject(obj, true, false));
    auto messages = sent();
    ASSERT_EQ(messages.size(), 2u);
    for (const kit::Json& m : messages) {
        SCOPED_TRACE(m["service"].get<std::string>());
        // One comparison serves both services, as each names its attachment under pictureFile.
        EXPECT_EQ(kit::readFile(kit::Paths::outbox() / m["pictureFile"].get<std::string>()), png);
    }
}

TEST_F(ShareKitTest, QQShareSignsInThroughTheOpenUrlRegistryFirst)
{
    ShareKitObject obj;
    obj.type = ShareKitObject::Picture;
    obj.title = "分享图片 ";
    obj.desc = "分享图片";
    obj.img = picture(50, 50);

    signIn(-1); // an expired sign-in counts as none
    // False means not sent yet, not refused: the share is kept as the success callback of the
    // sign-in that this call starts.
    EXPECT_FALSE(service->shareObject(obj, false, true));
    EXPECT_TRUE(kit::Outbox::messages().empty());
    ASSERT_TRUE(registry.handlers().contains(QQConnect::urlHandlerName));

    // Another app cannot complete the sign-in: a guessed state, another app's scheme.
    std::string scheme = std::string("tencent") + kQQAppId;
    EXPECT_FALSE(registry.openURL(scheme + "://auth?state=guess&result=ok&access_token=x&openid=y&expires_in=99"));
    EXPECT_FALSE(registry.openURL("tencent1://auth?result=ok&access_token=x&openid=y&expires_in=99"));
    EXPECT_TRUE(kit::Outbox::messages().empty());
    // The two foreign answers must also leave the running sign-in intact, since the proper answer
    // below still has to complete it.
    EXPECT_FALSE(connector->isAuthorized());

    // QQ's own answer signs in and the waiting share goes out, to the target of its kind.
    EXPECT_TRUE(registry.openURL(*connector->tencentOAuth()->returnUrlForTesting(kit::QQAuth::Outcome::Agreed)));
    EXPECT_EQ(qqMessages, std::vector<std::string> {"授权成功"});
    auto messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    // The waiting share asked for Qzone, but a picture goes to the chat, so the choice of target
    // also holds for a delayed share.
    EXPECT_EQ(messages[0]["target"], "chat");
    EXPECT_EQ(messages[0]["kind"], "image");

    // Signed in now: the next share goes out at once.
    EXPECT_TRUE(service->shareObject(obj, true, false));
    EXPECT_EQ(kit::Outbox::messages().size(), 2u);
}

TEST_F(ShareKitTest, AWaitingQQShareIsDroppedWhenTheSignInDoesNotComplete)
{
    ShareKitObject text;
    text.type = ShareKitObject::Text;
    text.title = "你好";

    // Starts a sign-in and waits. The cancelled answer is still claimed by the handler, but it
    // drops the waiting text.
    EXPECT_FALSE(service->shareObject(text, true, false));
    EXPECT_TRUE(registry.openURL(*connector->tencentOAuth()->returnUrlForTesting(kit::QQAuth::Outcome::Cancelled)));
    EXPECT_EQ(qqMessages, std::vector<std::string> {"授权已取消"});
    EXPECT_TRUE(kit::Outbox::messages().empty());

    // Two waiting shares: only the later one goes out.
    ShareKitObject later = text;
    later.title = "第二次";
    EXPECT_FALSE(service->shareObject(text, true, false));
    // The second call replaces the first sign-in along with its waiting share, so a single answer
    // sends a single message. Title and target both differ, which shows which of the two survived.
    EXPECT_FALSE(service->shareObject(later, false, true));
    EXPECT_TRUE(registry.openURL(*connector->tencentOAuth()->returnUrlForTesting(kit::QQAuth::Outcome::Agreed)));
    auto messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["text"], "第二次");
    EXPECT_EQ(messages[0]["target"], "qzone");

    // QQ missing and no sign-in: nothing sent, nothing waits.
    qqMessages.clear();
    // The step before left a valid sign-in. Without removing it, the next share would not need to
    // sign in, and the path under test would not be reached.
    ASSERT_TRUE(kit::Keychain::remove(QQConnect::storedSignInKey));
    kit::ServiceSettings::setQQInstalled(false);
    EXPECT_FALSE(service->shareObject(text, true, false));
    EXPECT_EQ(qqMessages, std::vector<std::string> {"请先安装QQ客户端"});
    EXPECT_FALSE(connector->tencentOAuth()->isSigningIn());
    // Still just the one message from the step before.
    EXPECT_EQ(kit::Outbox::messages().size(), 1u);
}
