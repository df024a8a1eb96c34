/*
 * Checks the outbox and the WeChat and QQ services that send through it. An accepted share becomes
 * a JSON message in the outbox folder with its pictures in files beside it, and the tests read
 * these back from disk. Sign-in runs the other way: a request opens a pending sign-in, a return
 * URL goes to handleOpenURL, and a delegate hears the outcome. Registration and the installed
 * flags are shared by the whole process, so the order of steps inside a test matters.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Services/QQAuth.h"
#include "Kit/Services/QQShare.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceSettings.h"
#include "Kit/Services/WeChatApi.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {
// A picture's leading bytes followed by filler: enough for the outbox to choose .gif or .jpg,
// though neither string is a complete picture.
const std::string kGif = std::string("GIF89a") + std::string(10, '\1');
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "jpeg";

// Folds a missing file and text that does not parse into one default Json, so callers can compare
// fields without unwrapping anything first.
Json readMessage(const std::filesystem::path& path)
{
    auto text = readFile(path);
    return text ? parseJson(*text).value_or(Json()) : Json();
}

// Keeps the responses in order of arrival, so a test can check both how many came and what they
// held.
struct WeChatAnswers : WeChatApiDelegate {
    std::vector<WeChatResponse> responses;
    void onResp(const WeChatResponse& response) override { responses.push_back(response); }
};

// Turns each callback into a word, so one comparison covers which callback ran, how often and in
// what order. The cancelled flag splits one callback into two words.
struct QQAnswers : QQAuthDelegate {
    std::vector<std::string> calls;
    void tencentDidLogin() override { calls.push_back("login"); }
    void tencentDidNotLogin(bool cancelled) override { calls.push_back(cancelled ? "cancelled" : "failed"); }
    void tencentDidNotNetWork() override { calls.push_back("network"); }
};
} // namespace

class ShareLibrariesTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useManual(); }
    void TearDown() override { Clock::useReal(); }
    test::TemporaryHome home;
};

TEST_F(ShareLibrariesTest, OutboxWritesTheMessageWithItsPictures)
{
    // Each picture is passed under a name, and the message refers to its file by that name plus
    // File: picture becomes pictureFile, thumb becomes thumbFile.
    auto path = Outbox::deliver("wechat", "timeline", {{"title", "分享图片 "}}, {{"picture", kGif}, {"thumb", kJpeg}});
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(path->parent_path(), Paths::outbox());
    Json message = readMessage(*path);
    EXPECT_EQ(message["title"], "分享图片 ");
    EXPECT_EQ(message["service"], "wechat");
    EXPECT_EQ(message["target"], "timeline");
    // Exact equality works because the manual clock has not moved since the delivery.
    EXPECT_EQ(message["sentAt"], Clock::wallNow());
    ASSERT_TRUE(message["pictureFile"].is_string());
    EXPECT_TRUE(message["pictureFile"].get<std::string>().ends_with(".gif"));
    EXPECT_TRUE(message["thumbFile"].get<std::string>().ends_with(".jpg"));
    EXPECT_EQ(readFile(Paths::outbox() / message["pictureFile"].get<std::string>()), kGif);
    EXPECT_EQ(readFile(Paths::outbox() / message["thumbFile"].get<std::string>()), kJpeg);

    // Two messages in the same second stay apart and keep their order.
    auto second = Outbox::deliver("qq", "chat", {{"kind", "text"}});
    ASSERT_TRUE(second);
    EXPECT_EQ(Outbox::messages(), (std::vector<std::filesystem::path>{*path, *second}));

    // Invalid UTF-8 in a caller's text is replaced, not a reason to lose the message.
    EXPECT_TRUE(Outbox::deliver("qq", "chat", {{"text", std::string("a\xff")}}));
}

TEST_F(ShareLibrariesTest, OutboxRefusesStrangeNamesAndReportsFailedWrites)
{
    // Each bad name is tried as service, as target and as picture name. In the last case the rest
    // of the message is valid, so the empty outbox checked below shows that names are judged
    // before anything is listed.
    for (const char* bad : {"", "../x", "a/b", "a b"}) {
        EXPECT_FALSE(Outbox::deliver(bad, "chat", Json::object())) << bad;
        EXPECT_FALSE(Outbox::deliver("qq", bad, Json::object())) << bad;
        EXPECT_FALSE(Outbox::deliver("qq", "chat", Json::object(), {{bad, "x"}})) << bad;
    }
    EXPECT_FALSE(Outbox::deliver("qq", "chat", Json::array()));
    EXPECT_TRUE(Outbox::messages().empty());

    // When the folder cannot be written the send fails and leaves nothing behind.
    std::filesystem::remove_all(home.path() / "Outbox");
    // A plain file now holds the folder's name, so neither the message nor its picture can be
    // written beneath it.
    ASSERT_TRUE(writeFileAtomically(home.path() / "Outbox", "not a folder"));
    EXPECT_FALSE(Outbox::deliver("qq", "chat", {{"kind", "text"}}, {{"picture", kGif}}));
}

TEST_F(ShareLibrariesTest, WeChatSendsOnlyWhenRegisteredInstalledAndGivenSomething)
{
    WeChatSendRequest emoticon;
    emoticon.text = "分享图片 ";
    emoticon.message = {"分享图片 ", "分享gif", kJpeg, WeChatEmoticon{kGif}};
    emoticon.scene = WeChatScene::Timeline;

    EXPECT_FALSE(WeChatApi::sendReq(emoticon)); // not registered
    EXPECT_FALSE(WeChatApi::registerApp("wx bad"));
    ASSERT_TRUE(WeChatApi::registerApp("wxAB12"));
    // From here the app is registered but WeChat is absent, so the refusal that follows can be put
    // down to the installed flag alone.
    ServiceSettings::setWeChatInstalled(false);
    EXPECT_FALSE(WeChatApi::isWXAppInstalled());
    EXPECT_FALSE(WeChatApi::sendReq(emoticon));
    EXPECT_TRUE(Outbox::messages().empty());

    ServiceSettings::setWeChatInstalled(true);
    EXPECT_TRUE(WeChatApi::sendReq(emoticon));
    ASSERT_EQ(Outbox::messages().size(), 1u);
    Json sent = readMessage(Outbox::messages()[0]);
    EXPECT_EQ(sent["target"], "timeline");
    EXPECT_EQ(sent["media"]["kind"], "emoticon");
    EXPECT_EQ(sent["description"], "分享gif");
    EXPECT_EQ(readFile(Paths::outbox() / sent["pictureFile"].get<std::string>()), kGif);

    WeChatSendRequest text;
    // With textOnly set the text itself is what gets sent, so an empty one is refused and the same
    // request passes once it has words.
    text.textOnly = true;
    EXPECT_FALSE(WeChatApi::sendReq(text)); // nothing to say
    text.text = "你好";
    EXPECT_TRUE(WeChatApi::sendReq(text));
    WeChatSendRequest emptyMessage; // a message without a media object carries nothing
    emptyMessage.text = "x";
    EXPECT_FALSE(WeChatApi::sendReq(emptyMessage));
    EXPECT_EQ(Outbox::messages().size(), 2u);
    // No scene was set on the text request, so this also pins the default target, session.
    EXPECT_EQ(readMessage(Outbox::messages()[1])["target"], "session");
}

TEST_F(ShareLibrariesTest, WeChatSignInAnswerMustMatchTheSignInUnderWay)
{
    ASSERT_TRUE(WeChatApi::registerApp("wxAB12"));
    WeChatAnswers answers;
    // No sign-in is pending yet, so there is no state to build a return URL from.
    EXPECT_FALSE(WeChatApi::authReturnUrlForTesting(0));
    EXPECT_FALSE(WeChatApi::sendAuthReq({"snsapi_userinfo", ""})); // the caller must bring a state
    ASSERT_TRUE(WeChatApi::sendAuthReq({"snsapi_userinfo", "s-1"}));
    auto url = WeChatApi::authReturnUrlForTesting(0);
    ASSERT_TRUE(url);
    // The scheme is the app id in lower case: wxAB12 is answered on wxab12.
    EXPECT_TRUE(url->starts_with("wxab12://oauth?"));

    EXPECT_FALSE(WeChatApi::handleOpenURL("tencent1://oauth?state=s-1&code=x", answers));
    // The line above has the right state under a foreign scheme; this has the right scheme with a
    // foreign state. Neither may use up the pending sign-in, since the genuine URL must still work
    // afterwards.
    EXPECT_FALSE(WeChatApi::handleOpenURL("wxab12://oauth?state=other&code=planted", answers));
    EXPECT_TRUE(answers.responses.empty());
    EXPECT_TRUE(WeChatApi::handleOpenURL(*url, answers));
    EXPECT_FALSE(WeChatApi::handleOpenURL(*url, answers)); // one answer per sign-in
    ASSERT_EQ(answers.responses.size(), 1u);
    // Points into the responses vector, which grows again when the second sign-in is answered. Use
    // it before then, as that growth may move the elements.
    auto* auth = std::get_if<WeChatAuthResponse>(&answers.responses[0]);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth->errorCode, 0);
    EXPECT_EQ(auth->state, "s-1");
    EXPECT_EQ(auth->code.size(), 32u);

    // A stand-in set to answer comes back by itself through the app's open-URL path.
    std::vector<std::string> returned;
    // Takes the place of the app's open-URL entry: it notes the URL and passes it to
    // handleOpenURL, so the automatic answer goes through the same state check as the one above.
    ServiceSettings::setReturnToApp([&](const std::string& u) {
        returned.push_back(u);
        return WeChatApi::handleOpenURL(u, answers);
    });
    ServiceSettings::setAnswersSignIn(true);
    ASSERT_TRUE(WeChatApi::sendAuthReq({"snsapi_userinfo", "s-2"}));
    // The answer does not arrive inside sendAuthReq. It waits for the run loop, and one second of
    // manual time is enough to bring it.
    EXPECT_TRUE(returned.empty());
    RunLoop::main().advance(1.0);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(answers.responses.size(), 2u);
}

TEST_F(ShareLibrariesTest, QQSignInTakesOnlyItsOwnAnswer)
{
    auto answers = std::make_shared<QQAnswers>();
    // Creating the object also registers the app id for the whole process, which QQShare relies on
    // in its own test.
    auto auth = QQAuth::create("100200", answers);
    EXPECT_EQ(QQAuth::registeredAppId(), "100200");

    ServiceSettings::setQQInstalled(false);
    EXPECT_FALSE(auth->authorize({"get_user_info"}, false));
    ServiceSettings::setQQInstalled(true);
    // QQ is installed again, so what is refused here is the empty permission list.
    EXPECT_FALSE(auth->authorize({}, false));
    ASSERT_TRUE(auth->authorize({"get_user_info", "get_simple_userinfo"}, false));
    auto url = auth->returnUrlForTesting(QQAuth::Outcome::Agreed, 3600);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->starts_with("tencent100200://"));

    // Another app's scheme, or this scheme with a made-up state, plants nothing.
    std::string planted = "tencent100200://auth?state=guess&result=ok&access_token=evil&openid=evil&expires_in=3600";
    // The scheme and every field but the state look right, so this turns on the state alone. The
    // pending sign-in must survive it, because the genuine URL is accepted further down.
    EXPECT_FALSE(QQAuth::handleOpenURL(planted));
    EXPECT_FALSE(QQAuth::handleOpenURL("tencent999://auth?result=ok"));
    EXPECT_FALSE(QQAuth::handleOpenURL("not a url"));
    EXPECT_TRUE(answers->calls.empty());
    EXPECT_TRUE(auth->accessToken().empty());

    EXPECT_TRUE(QQAuth::handleOpenURL(*url));
    EXPECT_FALSE(QQAuth::handleOpenURL(*url)); // replayed
    EXPECT_EQ(answers->calls, std::vector<std::string>{"login"});
    EXPECT_EQ(auth->accessToken().size(), 32u);
    EXPECT_EQ(auth->openId().size(), 32u);
    // The 3600 seconds given to returnUrlForTesting are added to the manual clock's present time,
    // which stands still, so the sum is exact.
    EXPECT_EQ(auth->expirationDate(), Clock::wallNow() + 3600);

    struct Case {
        QQAuth::Outcome outcome;
        const char* told;
    } cases[] = {
        {QQAuth::Outcome::Cancelled, "cancelled"},
        {QQAuth::Outcome::Failed, "failed"},
        {QQAuth::Outcome::NoNetwork, "network"},
        {QQAuth::Outcome::AgreedWithoutToken, "login"},
    };
    // An answer uses up its sign-in, so each outcome needs a fresh authorize. The delegate's list
    // is cleared too, or the words of earlier rounds would add up.
    for (const Case& c : cases) {
        answers->calls.clear();
        ASSERT_TRUE(auth->authorize({"get_user_info"}, false));
        ASSERT_TRUE(QQAuth::handleOpenURL(*auth->returnUrlForTesting(c.outcome)));
        EXPECT_EQ(answers->calls, std::vector<std::string>{c.told});
    }
    // The last case was told as login all the same, so a delegate cannot take that callback as
    // proof of a token and has to look at accessToken. The empty value also shows that the token
    // of the first sign-in is gone.
    EXPECT_TRUE(auth->accessToken().empty()); // the last answer carried none

    // A sign-in object whose owner is gone still consumes its answer without calling anyone.
    ASSERT_TRUE(auth->authorize({"get_user_info"}, false));
    url = auth->returnUrlForTesting(QQAuth::Outcome::Agreed);
    // Releases the test's own reference to the delegate while the sign-in is still pending; the
    // return URL was taken beforehand.
    answers.reset();
    EXPECT_TRUE(QQAuth::handleOpenURL(*url));
}

TEST_F(ShareLibrariesTest, QQShareAnswersResultCodesAndWritesWhatItSent)
{
    QQMessageRequest text {QQTextContent{"你好"}};
    // Has to come before QQAuth::create below, which registers the app id and would turn this
    // answer into a successful send.
    EXPECT_EQ(QQShare::sendToQQ(text), QQSendAppNotRegistered);
    auto answers = std::make_shared<QQAnswers>();
    auto auth = QQAuth::create("100200", answers);

    struct Case {
        QQMessageRequest request;
        bool qzone;
        int expected;
    } cases[] = {
        {{QQTextContent{"你好"}}, false, QQSendSent},
        {{QQTextContent{""}}, false, QQSendContentInvalid},
        {{QQImageContent{kGif, kGif, "分享图片 ", "分享gif"}}, false, QQSendSent},
        {{QQImageContent{"", kJpeg, "t", "d"}}, false, QQSendContentInvalid},
        {{QQNewsContent{"https://example.org/p?id=1", "t", "d", kJpeg}}, true, QQSendSent},
        {{QQNewsContent{"javascript:alert(1)", "t", "d", kJpeg}}, true, QQSendContentInvalid},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        int result = c.qzone ? QQShare::sendToQzone(c.request) : QQShare::sendToQQ(c.request);
        EXPECT_EQ(result, c.expected);
        // Adds 1 for an accepted request and 0 for a refused one. The table has three of each, so
        // three messages are expected, in table order: text at 0, image at 1, news at 2.
        sent += result == QQSendSent;
    }
    auto messages = Outbox::messages();
    ASSERT_EQ(messages.size(), sent);
    Json picture = readMessage(messages[1]);
    EXPECT_EQ(picture["kind"], "image");
    EXPECT_EQ(picture["target"], "chat");
    EXPECT_EQ(readFile(Paths::outbox() / picture["pictureFile"].get<std::string>()), kGif);
    EXPECT_EQ(readMessage(messages[2])["target"], "qzone");

    ServiceSettings::setQQInstalled(false);
    EXPECT_FALSE(QQShare::isQQInstalled());
    // The same text was sent a moment ago, so the different code comes from the installed flag,
    // and the unchanged count shows that no message was written.
    EXPECT_EQ(QQShare::sendToQQ(text), QQSendNotInstalled);
    EXPECT_EQ(Outbox::messages().size(), sent);
}

TEST_F(ShareLibrariesTest, OutboxDescribesPicturesFromTheirHeaders)
{
    // The content does not matter here, only the size. Each picture gets its own width and height,
    // so swapped or mixed-up dimensions would show.
    auto bitmap = [](int w, int h) {
        Bitmap b = Bitmap::make(w, h);
        for (auto& byte : b.pixels)
            byte = 0x7F;
        return b;
    };
    const std::string png = PngCodec::encode(bitmap(7, 5)).value();
    const std::string jpeg = JpegCodec::encode(bitmap(9, 4), 0.8).value();
    const std::string gif = GifEncoder::encode({bitmap(6, 2), bitmap(6, 2), bitmap(6, 2)}, {0.1, 0.1, 0.1}, 0).value();
    // The cut cases end inside the header. A PNG has its width in bytes 16 to 19 and its height in
    // 20 to 23, so 20 bytes hold the width alone; a GIF cut at 8 likewise ends before its height.
    // Then neither dimension is reported, while the format, known from the first bytes, still is.
    // Empty input has no format and is called bin.
    struct Case {
        std::string name, bytes;
        Json expected;
    } cases[] = {
        {"png", png, {{"bytes", png.size()}, {"format", "png"}, {"width", 7}, {"height", 5}}},
        {"jpeg", jpeg, {{"bytes", jpeg.size()}, {"format", "jpg"}, {"width", 9}, {"height", 4}}},
        {"gif", gif, {{"bytes", gif.size()}, {"format", "gif"}, {"width", 6}, {"height", 2}, {"frames", 3}}},
        {"empty", "", {{"bytes", 0}, {"format", "bin"}}},
        {"png cut in its header", png.substr(0, 20), {{"bytes", 20}, {"format", "png"}}},
        {"jpeg without a frame header", jpeg.substr(0, 4), {{"bytes", 4}, {"format", "jpg"}}},
        {"gif header only", gif.substr(0, 8), {{"bytes", 8}, {"format", "gif"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Outbox::describePicture(c.bytes), c.expected) << c.name;

    // Cut anywhere, a GIF counts no frame it does not hold in full, and nothing reads past the end.
    for (size_t length = 13; length < gif.size(); ++length) {
        Json d = Outbox::describePicture(gif.substr(0, length));
        EXPECT_LE(d["frames"].get<int>(), 3) << length;
    }
    // The loop above would also accept a constant 3, so this asks for a count that really drops
    // when half of the file is gone.
    EXPECT_LT(Outbox::describePicture(gif.substr(0, gif.size() / 2))["frames"].get<int>(), 3);
}
