/*
 * Sends requests through CSNetWokingConnect to a local test server and checks both ends: what the
 * server received, and what the callbacks and the log collector were given. A typical test sets up
 * settings or a misbehaviour for one path, sends with an Outcome behind both callbacks, waits in
 * finish, then reads apiRequests or events. Log events travel apart from the reply, so they are
 * awaited separately with waitForEvents, and a short settle afterwards catches surplus ones. The
 * tests at the end need no server: they check how replies are read, URLs stripped and failures
 * worded.
 */
#include "Kit/Core/Digest.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Network/ServerReply.h"
#include "NetworkFixture.h"
#include "Server/PostService.h"
#include "Support/HostileServer.h"
#include "Support/PictureSupport.h"

#include <httplib.h>

#include <algorithm>

using namespace mirel;
using mirel::server::Misbehaviour;

namespace {

// `levels` openings, a 0, then as many closings.
std::string deeplyNested(int levels, const std::string& open, const std::string& close)
{
    // Two levels of "[" and "]" give "[[0]]". Plain loops build the text, so 100000 levels cost no
    // stack here.
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += open;
    text += "0";
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

class CSNetWokingConnectTest : public test::NetworkFixture {
protected:
    // The whole header is compared, so a change to a version, a separator or the platform name
    // shows up as a failure.
    std::string userAgent() { return "software memora/appver=2.3.1|sysver=9.3;iOS"; }

    // Sorted because the order in which events arrive is not what the tests check. Expected lists
    // must therefore be alphabetical, with "request_error" and "request_server_error" ahead of
    // "request_time".
    std::vector<std::string> actions()
    {
        std::vector<std::string> out;
        for (auto& [action, message] : events())
            out.push_back(action);
        std::sort(out.begin(), out.end());
        return out;
    }

    // What a GET of the API host's "h" ends in while the server misbehaves so: one failure, its
    // error (a default one after a reply, which the caller's checks then show).
    NetError failureOfGet(const Misbehaviour& misbehaviour)
    {
        // The misbehaviour is keyed by the path the server sees: "h" joined to the API base
        // becomes "/api/h".
        server.setMisbehaviourForTesting("/api/h", misbehaviour);
        Outcome outcome;
        CSNetWokingConnect::requestWithURLForHeader("h", {}, "GET", "T", replyInto(outcome), failureInto(outcome));
        finish(outcome);
        // An EXPECT because a fatal ASSERT needs a function that returns void.
        EXPECT_EQ(outcome.failures, 1);
        return outcome.error;
    }

    std::string messageOf(const std::string& action)
    {
        for (auto& [a, m] : events()) {
            if (a == action)
                return m;
        }
        return "<none>";
    }
};

TEST_F(CSNetWokingConnectTest, SendsTheSessionHeadersAndJoinsPathsVerbatim)
{
    // Each request is finished before the next is sent, which fixes the order in the list of
    // received requests read below.
    Outcome withTicket;
    // The base already ends in a slash and the path begins with one; both are kept, giving
    // "/api//theme/plaza". The last_id of 2^53 + 1 must reach the query digit for digit.
    CSNetWokingConnect::requestWithURLForHeader("/theme/plaza", {{"last_id", std::int64_t{9007199254740993}}}, "GET", "T-123",
        replyInto(withTicket), failureInto(withTicket));
    finish(withTicket);
    Outcome noTicket;
    CSNetWokingConnect::requestWithURLForHeader("user/", {}, "GET", std::nullopt, replyInto(noTicket), failureInto(noTicket));
    finish(noTicket);
    // An empty ticket is treated like an absent one: the header is left out, not sent with an
    // empty value.
    Outcome emptyTicket;
    CSNetWokingConnect::requestWithURLForHeader("user/", {}, "GET", "", replyInto(emptyTicket), failureInto(emptyTicket));
    finish(emptyTicket);

    auto sent = apiRequests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].path, "/api//theme/plaza");
    EXPECT_EQ(sent[0].query, "last_id=9007199254740993");
    EXPECT_EQ(sent[0].header("ticket"), "T-123");
    EXPECT_EQ(sent[0].header("User-Agent"), userAgent());
    for (int i : {1, 2}) {
        EXPECT_EQ(sent[i].path, "/api/user/");
        EXPECT_EQ(sent[i].header("ticket"), std::nullopt);
        EXPECT_EQ(sent[i].header("User-Agent"), userAgent());
    }
    // The refusal arrives through the reply callback, because the server did answer with an
    // envelope.
    EXPECT_EQ(noTicket.reply->value("message", ""), "login first");
}

TEST_F(CSNetWokingConnectTest, EncodesParametersByMethod)
{
    // One parameter of each plain type. They are sent sorted by key, whatever order they are
    // written in here: true becomes 1 and false 0, a space becomes %20 and not a plus sign, and
    // the Chinese character becomes its three UTF-8 bytes.
    Params params{{"s", std::string("a b&中")}, {"n", std::int64_t{-7}}, {"d", 0.5}, {"yes", true}, {"no", false}};
    Outcome get, put, post;
    CSNetWokingConnect::requestWithURLForHeader("q?x=1", params, "GET", "T", replyInto(get), failureInto(get));
    finish(get);
    CSNetWokingConnect::requestWithURLForHeader("q", params, "PUT", "T", replyInto(put), failureInto(put));
    finish(put);
    CSNetWokingConnect::requestWithURLForHeader("q", params, "POST", "T", replyInto(post), failureInto(post));
    finish(post);

    auto sent = apiRequests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].method, "GET");
    // The path already has a query, so the parameters are joined to x=1 with "&" instead of a
    // second "?".
    EXPECT_EQ(sent[0].query, "x=1&d=0.5&n=-7&no=0&s=a%20b%26%E4%B8%AD&yes=1");
    EXPECT_EQ(sent[0].body, "");
    // PUT and POST share the encoding but carry it in the body.
    for (int i : {1, 2}) {
        EXPECT_EQ(sent[i].method, i == 1 ? "PUT" : "POST");
        EXPECT_EQ(sent[i].contentType, "application/x-www-form-urlencoded");
        EXPECT_EQ(sent[i].body, "d=0.5&n=-7&no=0&s=a%20b%26%E4%B8%AD&yes=1");
    }
}

TEST_F(CSNetWokingConnectTest, OneBinaryValueMakesAMultipartFormWithTheFileTwice)
{
    // The length is given because the bytes end in two zeros; built from the pointer alone, the
    // string would stop before them.
    std::string png("\x89PNG\r\n\x1a\n\0\0", 10);
    Outcome upload;
    // The BinaryData value is what turns the form into multipart; the integer beside it becomes an
    // ordinary text part.
    CSNetWokingConnect::requestPostImageWithURLForHeaderBaseUrl(server.storageBase(), "mobile/image/upload",
        {{"image", BinaryData{png}}, {"tp", std::int64_t{1}}}, "POST", "T-9", replyInto(upload), failureInto(upload));
    finish(upload);

    auto sent = apiRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/storage/mobile/image/upload");
    EXPECT_EQ(sent[0].header("ticket"), "T-9");
    EXPECT_TRUE(sent[0].contentType.starts_with("multipart/form-data; boundary="));
    auto images = sent[0].partsNamed("image");
    // The same bytes go out first as a bare field without file name or type, then as a file part.
    // The order is checked too.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].content, png);
    EXPECT_EQ(images[0].fileName, "");
    EXPECT_EQ(images[0].contentType, "");
    EXPECT_EQ(images[1].content, png);
    EXPECT_EQ(images[1].fileName, "upload.png");
    EXPECT_EQ(images[1].contentType, "multipart/form-data");
    auto tp = sent[0].partsNamed("tp");
    // Values that are not binary are sent once.
    ASSERT_EQ(tp.size(), 1u);
    EXPECT_EQ(tp[0].content, "1");
    // The multipart upload is a logging path.
    EXPECT_TRUE(waitForEvents(1));
}

TEST_F(CSNetWokingConnectTest, UnsupportedMethodsAndMissingTokensSendNothing)
{
    // All six calls share one Outcome, so a single stray callback from one of them shows in the
    // count. Method names are case-sensitive, the upload form refuses GET, kind 2 needs a token
    // that is not empty, and kinds 0 and 7 send nothing. A null return is the caller's one sign of
    // this, as neither callback runs.
    Outcome outcome;
    EXPECT_EQ(CSNetWokingConnect::requestWithURLForHeader("x", {}, "DELETE", "T", replyInto(outcome), failureInto(outcome)), nullptr);
    EXPECT_EQ(CSNetWokingConnect::requestWithURLForHeader("x", {}, "get", "T", replyInto(outcome), failureInto(outcome)), nullptr);
    EXPECT_EQ(CSNetWokingConnect::requestPostImageWithURLForHeaderBaseUrl(server.storageBase(), "x", {}, "GET", "T", replyInto(outcome), failureInto(outcome)), nullptr);
    EXPECT_EQ(CSNetWokingConnect::requestWithURL(2, "oauth2/userinfo", {{"access_token", std::string()}}, "GET", replyInto(outcome), failureInto(outcome)), nullptr);
    EXPECT_EQ(CSNetWokingConnect::requestWithURL(0, "users/show", {}, "GET", replyInto(outcome), failureInto(outcome)), nullptr);
    EXPECT_EQ(CSNetWokingConnect::requestWithURL(7, "x", {}, "GET", replyInto(outcome), failureInto(outcome)), nullptr);
    // A request sent by mistake needs time to reach the server; without this wait the checks below
    // could pass too early.
    settle();
    EXPECT_EQ(outcome.calls(), 0);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(CSNetWokingConnectTest, RequestKinds)
{
    // The fraction .75 shows that the timestamp header is cut to 1700000123 and not rounded up to
    // 1700000124.
    kit::Clock::useManual(1700000123.75);
    kit::UserDefaults::standard().setString("login_token", "LT");
    AppConfig::shared().signingText = "s1gn1ngText0123456789a";
    // Points kind 2 at the test server, so that its request can be inspected like the others.
    AppConfig::shared().weixinApiBase = server.baseUrl() + "weixin/";

    Outcome signedKind, whole, storage, weixin;
    ASSERT_NE(CSNetWokingConnect::requestWithURL(3, "a", {}, "GET", replyInto(signedKind), failureInto(signedKind)), nullptr);
    finish(signedKind);
    // Kind 5 takes a complete URL instead of a path. The double slash and the query must pass
    // unchanged, which is why target is compared below rather than path.
    CSNetWokingConnect::requestWithURL(5, server.baseUrl() + "x//y?z=1", {}, "GET", replyInto(whole), failureInto(whole));
    finish(whole);
    CSNetWokingConnect::requestWithURL(6, "u", {}, "POST", replyInto(storage), failureInto(storage));
    finish(storage);
    CSNetWokingConnect::requestWithURL(2, "sns/userinfo", {{"access_token", std::string("tok")}}, "GET", replyInto(weixin), failureInto(weixin));
    finish(weixin);

    auto sent = apiRequests();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].path, "/api/a");
    EXPECT_EQ(sent[0].header("ticket-token"), "LT");
    EXPECT_EQ(sent[0].header("req-timestamp"), "1700000123");
    // The key is the MD5 of the seconds, an underscore and the signing text. It must use the same
    // seconds as the timestamp header, which the stopped clock guarantees here.
    EXPECT_EQ(sent[0].header("secret-key"), kit::md5Hex("1700000123_s1gn1ngText0123456789a", true));
    EXPECT_EQ(sent[0].header("User-Agent"), "Tandrel");
    EXPECT_EQ(sent[1].target, "/x//y?z=1");
    EXPECT_EQ(sent[1].header("User-Agent"), std::nullopt);
    EXPECT_EQ(sent[2].path, "/storage/u");
    EXPECT_EQ(sent[3].path, "/weixin/sns/userinfo");
    EXPECT_EQ(sent[3].query, "access_token=tok");
    // None of these kinds sends a "ticket" header; the signed kind uses "ticket-token" instead.
    for (auto& r : sent)
        EXPECT_EQ(r.header("ticket"), std::nullopt);
}

TEST_F(CSNetWokingConnectTest, EveryReplyReachesTheBlockAndServerErrorsAreLogged)
{
    // A server error here means rt equal to 0. A reply with rt 2 or without rt is delivered and
    // not logged as an error. An empty body also reaches the reply callback, but with no value.
    // JSON is accepted under the text types as well.
    struct Case {
        const char* body;
        const char* contentType;
        bool hasReply;
        bool serverError;
    } cases[] = {
        {R"({"rt": 1, "x": 2})", "application/json", true, false},
        {R"({"rt": 0, "message": "login first"})", "application/json", true, true},
        {R"({"message": "no rt"})", "text/html", true, false},
        {R"({"rt": 2})", "text/plain; charset=utf-8", true, false},
        {"", "application/json", false, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Events pile up at the server, so they are cleared for each row before its own are
        // counted.
        server.community().clearEventsForTesting();
        server.setMisbehaviourForTesting("/api/r", Misbehaviour{.contentType = c.contentType, .body = c.body});
        Outcome outcome;
        CSNetWokingConnect::requestWithURLForHeader("r", {{"access_token", std::string("secret")}}, "GET", "T", replyInto(outcome), failureInto(outcome));
        finish(outcome);
        EXPECT_EQ(outcome.replies, 1);
        EXPECT_EQ(outcome.reply.has_value(), c.hasReply);
        if (c.hasReply) {
            EXPECT_EQ(*outcome.reply, *kit::parseJson(c.body));
        }
        // First waits for the expected number, then a little longer, so that an extra event would
        // also be seen by the comparison below.
        ASSERT_TRUE(waitForEvents(c.serverError ? 2 : 1));
        settle(0.2);
        std::vector<std::string> expected = {"request_time"};
        if (c.serverError)
            expected.insert(expected.begin(), "request_server_error");
        EXPECT_EQ(actions(), expected);
        if (c.serverError) {
            EXPECT_EQ(messageOf("request_server_error"), "login first");
        }
        // The token in the query never reaches the log collector.
        EXPECT_TRUE(messageOf("request_time").ends_with("_" + server.apiBase() + "r")) << messageOf("request_time");
    }
}

TEST_F(CSNetWokingConnectTest, ReportsTheElapsedMilliseconds)
{
    kit::Clock::useManual(1700000000.0);
    // The delay has to outlast the clock step below. A reply handled before the step would be
    // timed at less than 1250 ms.
    server.setMisbehaviourForTesting("/api/slow", Misbehaviour{.delaySeconds = 0.3});
    Outcome outcome;
    CSNetWokingConnect::requestWithURL("slow", {}, "GET", replyInto(outcome), failureInto(outcome));
    // The reply is held back in real time while the app's clock moves on by 1.25 s.
    kit::RunLoop::main().advance(1.25);
    finish(outcome);
    ASSERT_TRUE(waitForEvents(1));
    // The message is the elapsed milliseconds, an underscore and the URL, so 1.25 s gives "1250_".
    EXPECT_EQ(messageOf("request_time"), "1250_" + server.apiBase() + "slow");
}

TEST_F(CSNetWokingConnectTest, FailuresEndInOneFailureCallbackWithEvents)
{
    // Keeps the row that never answers short: its 30 s delay is far beyond this limit.
    AppConfig::shared().requestTimeoutSeconds = 0.5;
    // The first two bodies are valid envelopes with rt 1, so it is the status or the content type
    // alone that makes them failures.
    struct Case {
        const char* name;
        Misbehaviour misbehaviour;
        long code;
    } cases[] = {
        {"status 500", Misbehaviour{.status = 500, .contentType = "application/json", .body = R"({"rt":1})"}, NetErrorCode::BadServerResponse},
        {"wrong content type", Misbehaviour{.contentType = "image/png", .body = R"({"rt":1})"}, NetErrorCode::CannotDecodeContentData},
        {"never answers", Misbehaviour{.delaySeconds = 30}, NetErrorCode::TimedOut},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.community().clearEventsForTesting();
        server.setMisbehaviourForTesting("/api/f", c.misbehaviour);
        Outcome outcome;
        CSNetWokingConnect::requestWithURL("f?device=1", {}, "GET", replyInto(outcome), failureInto(outcome));
        finish(outcome);
        EXPECT_EQ(outcome.failures, 1);
        EXPECT_EQ(outcome.error.code, c.code);
        EXPECT_FALSE(outcome.error.localizedDescription.empty());
        // A failure sends two events, its error and its duration.
        ASSERT_TRUE(waitForEvents(2));
        settle(0.2);
        EXPECT_EQ(actions(), (std::vector<std::string>{"request_error", "request_time"}));
        // The request was made with "?device=1", yet the logged URL ends at "f": the query is
        // dropped.
        EXPECT_EQ(messageOf("request_error"), std::to_string(c.code) + "_" + server.apiBase() + "f");
    }
}

TEST_F(CSNetWokingConnectTest, HostileRepliesGiveOneClearFailure)
{
    // A body must be a JSON object: a list or a bare text is valid JSON but still ends as
    // unreadable. The 10 MB body is reported by its size, not by its content. The garbage bytes
    // are given with length 10 because they begin with a zero; without it the body would be empty,
    // which counts as a reply and not as a failure.
    struct Case {
        const char* name;
        Misbehaviour misbehaviour;
        long code;
    } cases[] = {
        {"malformed JSON", Misbehaviour{.contentType = "application/json", .body = R"({"rt": 1, "t": )"}, NetErrorCode::CannotReadJson},
        {"a JSON array", Misbehaviour{.contentType = "application/json", .body = R"([{"rt": 1}])"}, NetErrorCode::CannotReadJson},
        {"a JSON text", Misbehaviour{.contentType = "text/plain", .body = R"("rt")"}, NetErrorCode::CannotReadJson},
        {"10 MB of garbage", Misbehaviour{.contentType = "text/html", .body = std::string(10 * 1024 * 1024, '\xfe')}, NetErrorCode::DataLengthExceedsMaximum},
        {"a dropped connection", Misbehaviour{.dropConnection = true}, NetErrorCode::NetworkConnectionLost},
        {"garbage bytes", Misbehaviour{.contentType = "application/json", .body = std::string("\x00\xff{\"rt\":1}", 10)}, NetErrorCode::CannotReadJson},
        // Well-formed, but deep enough that copying the value would overflow the stack.
        {"100 000 levels of objects", Misbehaviour{.contentType = "application/json", .body = deeplyNested(100000, R"({"rt":1,"a":)", "}")}, NetErrorCode::CannotReadJson},
        {"100 000 levels of arrays", Misbehaviour{.contentType = "application/json", .body = deeplyNested(100000, "[", "]")}, NetErrorCode::CannotReadJson},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // failureOfGet has already checked that there was exactly one failure, so the code and the
        // text remain.
        const NetError error = failureOfGet(c.misbehaviour);
        EXPECT_EQ(error.code, c.code);
        EXPECT_FALSE(error.localizedDescription.empty());
    }
}

// A camera photo as a phone keeps it: 6000 x 4000, with grain enough to weigh about 6.6 MB.
std::string cameraPhoto()
{
    // Grain values run from 0 to 13. Smooth gradients alone would compress to a far smaller file.
    constexpr std::uint32_t kGrain = 14;
    std::uint32_t seed = 7;
    const kit::Bitmap pixels = kit::test::makeBitmap(6000, 4000, [&](int x, int y) {
        // A fixed starting seed and unsigned arithmetic, which wraps at 2^32, give the same
        // picture on each run. The grain is taken from the upper bits because the low bits of such
        // a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t grain = (seed >> 16) % kGrain;
        // Each colour is a gradient plus the same grain. At x 240, y 160 and grain 5, all three
        // are 10 + 5 = 15. The gradients reach 249, so a grain of 13 makes 262; the mask turns
        // that into 6 and stops it from spilling into the next channel.
        return 0xFF000000u | ((x / 24 + grain) & 0xFF) << 16 | ((y / 16 + grain) & 0xFF) << 8 | (((x + y) / 40 + grain) & 0xFF);
    });
    return kit::JpegCodec::encode(pixels, 0.9).value();
}

// Pictures posted through the app's own upload form (the picture twice, as a field and a file
// part): an ordinary camera photo is stored and served back byte for byte, and one the server
// refuses, by its envelope or by its front door's HTTP status alone, is said as what the server
// said, never as being offline.
TEST_F(CSNetWokingConnectTest, TheUploadFormTakesACameraPhotoAndARefusalIsSaidAsOne)
{
    // The server checks each photo before it answers, with nothing moving on the line: the
    // fixture's 5 s of silence is under a second of work on an idle machine, and more than a
    // loaded sanitizer build may take. This test is not about the time-out.
    AppConfig::shared().requestTimeoutSeconds = 60;
    // The text for having no answer at all. No row expects it, so treating a refusal as being
    // offline fails the comparison at the end.
    const char* offline = "上传图片失败：没有网络！";
    // The ticket is issued by the test server itself, so the uploads below go out as a signed-in
    // device's.
    const std::string ticket = server.community().signIn("device-of-a-photographer");
    const std::string photo = cameraPhoto();
    ASSERT_GT(photo.size(), 6'000'000u);
    // The second row pads the photo by the cap plus one minus its size. That subtraction is
    // unsigned, so a photo larger than the cap would wrap to an enormous length.
    ASSERT_LT(photo.size(), 7'500'000u);
    // The third row needs just over half the form's bound, since the picture is sent twice: with a
    // bound of 100, a picture of 51 bytes already makes 102.
    struct Case {
        const char* name;
        std::string bytes;
        const char* said; // nullptr: stored
    } cases[] = {
        {"a 6000 x 4000 camera photo", photo, nullptr},
        {"a picture one byte over the cap", photo + std::string(server::PostService::kMaxUploadBytes + 1 - photo.size(), '\0'), server::PostService::kTooLarge},
        {"a form past the front door's bound", std::string(server::PostService::kMaxUploadFormBytes / 2 + 1, 'x'), "内容太大了"},
    };
    // A plain HTTP client fetches the stored picture, so this check does not depend on the code
    // under test.
    httplib::Client pictures("127.0.0.1", server.port());
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome upload;
        Params params;
        // Copies the bytes, because the served picture is compared with c.bytes later. The map is
        // then moved into the call; a braced list would have made a further copy of these
        // megabytes.
        params.emplace("image", BinaryData {c.bytes});
        CSNetWokingConnect::requestPostImageWithURLForHeaderBaseUrl(server.storageBase(), "mobile/image/upload", std::move(params), "POST", ticket,
            replyInto(upload), failureInto(upload));
        // Waits as long as the raised time-out allows, so the wait does not give up before the
        // request does.
        finish(upload, 60);
        // A refusal may come as a reply with an envelope or as a failure with an HTTP status. Both
        // are folded into one result, so the same message check fits either.
        const ReplyResult result = upload.replies ? ReplyReader::resultOf(upload.reply) : ReplyResult(upload.error);
        if (!c.said) {
            ASSERT_TRUE(ReplyReader::isSuccess(result)) << ReplyReader::messageOf(result);
            auto served = pictures.Get("/pic/" + ReplyReader::replyOf(result).value("file_path", ""));
            ASSERT_TRUE(served);
            EXPECT_EQ(served->status, 200);
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of picture
            // data.
            EXPECT_TRUE(served->body == c.bytes) << "served back byte for byte";
            continue;
        }
        EXPECT_FALSE(ReplyReader::isSuccess(result));
        EXPECT_EQ(ReplyReader::failureMessage(result, offline), c.said);
    }
}

// What a refusal with an HTTP status says: the envelope's message when it has one, a refusal
// as too large as such, any other as the server's error; only no answer at all is offline.
TEST_F(CSNetWokingConnectTest, AnHttpRefusalIsSaidAsTheServersNotAsNoNetwork)
{
    const char* offline = "获取新图失败：没有网络！";
    // All five rows end in the failure callback, even those with a readable envelope, so the
    // server's message has to travel inside the error. Two rows share status 413: the envelope's
    // own words win, and the HTML page falls back to the fixed text.
    struct Case {
        const char* name;
        Misbehaviour misbehaviour;
        std::string said;
    } cases[] = {
        {"413 in the envelope", Misbehaviour {.status = 413, .contentType = "application/json", .body = R"({"rt": 0, "message": "内容太大了"})"}, "内容太大了"},
        {"413 from a proxy", Misbehaviour {.status = 413, .contentType = "text/html", .body = "<html>Request Entity Too Large</html>"}, ReplyReader::kTooLarge},
        {"503 in the envelope", Misbehaviour {.status = 503, .contentType = "application/json", .body = R"({"rt": 0, "message": "服务器忙，请稍后再试"})"}, "服务器忙，请稍后再试"},
        {"502 from a proxy", Misbehaviour {.status = 502, .contentType = "text/html", .body = "<html>Bad Gateway</html>"}, "抱歉，服务器出错啦！"},
        {"a dropped connection", Misbehaviour {.dropConnection = true}, offline},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplyReader::failureMessage(ReplyResult(failureOfGet(c.misbehaviour)), offline), c.said);
    }
}

// An API host that redirects to another host or port: the ticket, the signed request's token
// and key, and the sign-in's device id never reach the other one, and the redirect is one
// failure. A sign-in redirected that way is a failed sign-in whose foreign ticket is never used.
TEST_F(CSNetWokingConnectTest, CredentialsAndTheSignInBodyStayWithTheirHost)
{
    // Answers like a successful sign-in, so a client that followed the redirect would show it by
    // taking this ticket.
    kit::test::HostileServer elsewhere([](const kit::test::HostileRequest&) {
        return kit::test::HostileReply::json(R"({"rt": 1, "t": "THEIR-TICKET", "id": 1})");
    });
    ASSERT_GT(elsewhere.start(), 0);
    // POST gets 307 because that status asks for the same method and body again, which is how a
    // sign-in body would be passed on. The first character of the path is cut since baseUrl ends
    // in a slash: "/api/user/" becomes "api/user/". The other server is declared first, so it
    // outlives this handler's reference to it.
    kit::test::HostileServer api([&](const kit::test::HostileRequest& r) {
        return kit::test::HostileReply::redirect(r.method == "POST" ? 307 : 302, elsewhere.baseUrl() + r.path.substr(1));
    });
    ASSERT_GT(api.start(), 0);
    ASSERT_TRUE(AppConfig::shared().setApiUrl(api.baseUrl() + "api/"));
    kit::UserDefaults::standard().setString(SettingsKeys::login_token, "LOGIN-TOKEN");

    Outcome withTicket, signedKind, plain;
    CSNetWokingConnect::requestWithURLForHeader("user/", {}, "GET", "MY-TICKET", replyInto(withTicket), failureInto(withTicket));
    finish(withTicket);
    CSNetWokingConnect::requestWithURL(3, "a", {}, "POST", replyInto(signedKind), failureInto(signedKind));
    finish(signedKind);
    CSNetWokingConnect::requestWithURL("sign_in", {{"device_id", std::string("MY-DEVICE")}, {"tp", std::int64_t{1}}}, "POST",
        replyInto(plain), failureInto(plain));
    finish(plain);
    // The redirect itself is reported as the failure, with its status kept: 302 for the GET and
    // 307 for the two POSTs.
    for (auto* outcome : {&withTicket, &signedKind, &plain}) {
        EXPECT_EQ(outcome->failures, 1);
        EXPECT_EQ(outcome->error.code, NetErrorCode::BadServerResponse);
        EXPECT_EQ(outcome->error.httpStatus, outcome == &withTicket ? 302 : 307);
    }

    // A known old value, so that both overwriting and clearing the stored ticket would be noticed.
    ASSERT_TRUE(AppSettings::setString(SettingsKeys::ticketStr, "OLD"));
    std::vector<std::string> posted;
    // Listens for both notifications, so the wrong one would be recorded as well. The address of
    // posted serves as the observer's key, which lets one removeObserver call drop both; that must
    // happen before posted goes out of scope, as the handlers refer to it.
    for (const char* name : {Notifications::GetTemplate, Notifications::loginFirst})
        kit::NotificationCenter::defaultCenter().addObserver(&posted, name, [&](const kit::Notification& n) { posted.push_back(n.name); });
    LoginModel::shareLoginModel().deviceTokenStr = "MY-DEVICE";
    LoginModel::shareLoginModel().signIn();
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return !posted.empty(); }, 10));
    // The loop above stops at the first notification; this leaves time for a second one to be
    // recorded.
    settle();
    kit::NotificationCenter::defaultCenter().removeObserver(&posted);
    EXPECT_EQ(posted, std::vector<std::string>{"loginFirstNotifition"});
    EXPECT_EQ(LoginModel::storedTicket(), "OLD");

    auto received = api.requests();
    auto apiCalls = std::count_if(received.begin(), received.end(), [](auto& r) { return r.path.starts_with("/api/"); });
    // The three direct requests and the one made by signIn. It shows that the requests did reach
    // the first host, so the empty list below means something.
    EXPECT_EQ(apiCalls, 4);
    // The text after << is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(elsewhere.requests().empty()) << elsewhere.requests().front().path;
}

TEST_F(CSNetWokingConnectTest, OnlyTheListedPathsSendEvents)
{
    // Whether events are sent depends on the entry point and the method, not on the reply: kind 4
    // logs its GET but not its form POST.
    struct Case {
        const char* name;
        std::function<void(Outcome&)> send;
        bool logs;
    } cases[] = {
        {"form POST with headers", [&](Outcome& o) { CSNetWokingConnect::requestWithURLForHeader("e", {{"a", std::string("1")}}, "POST", "T", replyInto(o), failureInto(o)); }, false},
        {"PUT with headers", [&](Outcome& o) { CSNetWokingConnect::requestWithURLForHeader("e", {}, "PUT", "T", replyInto(o), failureInto(o)); }, false},
        {"form POST to a base", [&](Outcome& o) { CSNetWokingConnect::requestPostImageWithURLForHeaderBaseUrl(server.apiBase(), "e", {}, "POST", "T", replyInto(o), failureInto(o)); }, false},
        {"form POST by kind", [&](Outcome& o) { CSNetWokingConnect::requestWithURL(4, "e", {}, "POST", replyInto(o), failureInto(o)); }, false},
        {"form POST without headers", [&](Outcome& o) { CSNetWokingConnect::requestWithURL("e", {}, "POST", replyInto(o), failureInto(o)); }, true},
        {"GET by kind", [&](Outcome& o) { CSNetWokingConnect::requestWithURL(4, "e", {}, "GET", replyInto(o), failureInto(o)); }, true},
    };
    // With rt 0 a logging path has two events to send, the server error and the duration, so a
    // quiet path is tested against both.
    server.setMisbehaviourForTesting("/api/e", Misbehaviour{.contentType = "application/json", .body = R"({"rt":0,"message":"坏了"})"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.community().clearEventsForTesting();
        Outcome outcome;
        c.send(outcome);
        finish(outcome);
        EXPECT_EQ(outcome.replies, 1);
        if (c.logs) {
            ASSERT_TRUE(waitForEvents(2));
        }
        // For the quiet rows this wait is the whole test: a stray event gets time to arrive before
        // the count must be 0.
        settle(0.2);
        EXPECT_EQ(events().size(), c.logs ? 2u : 0u);
    }
    // The sign-in's path writes the URL beside the server's message.
    EXPECT_EQ(messageOf("request_server_error"), "坏了");
    // Cleared only now, because the check above reads the events left by the table's last row, the
    // GET by kind, whose message is the server's text alone.
    server.community().clearEventsForTesting();
    Outcome plain;
    CSNetWokingConnect::requestWithURL("e", {}, "POST", replyInto(plain), failureInto(plain));
    finish(plain);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(messageOf("request_server_error"), "坏了_" + server.apiBase() + "e");
}

TEST(ServerReplyTest, ReadsRtAndStripsUrlsForEvents)
{
    // Numeric text and 1.0 count as numbers. Null, other text, a list and an absent reply give no
    // value at all, which must stay distinct from 0, the value that marks a server error.
    EXPECT_EQ(replyRt(*kit::parseJson(R"({"rt": 1})")), 1);
    EXPECT_EQ(replyRt(*kit::parseJson(R"({"rt": "0"})")), 0);
    EXPECT_EQ(replyRt(*kit::parseJson(R"({"rt": 1.0})")), 1);
    EXPECT_EQ(replyRt(*kit::parseJson(R"({"rt": null})")), std::nullopt);
    EXPECT_EQ(replyRt(*kit::parseJson(R"({"rt": "x"})")), std::nullopt);
    EXPECT_EQ(replyRt(*kit::parseJson(R"([1])")), std::nullopt);
    EXPECT_EQ(replyRt(std::optional<kit::Json>()), std::nullopt);

    // The query and the fragment go, and so does a user and password before the host. An "@" after
    // the host's slash belongs to the path and stays, as does a double slash.
    EXPECT_EQ(urlForEvents("http://h:1/a//b?access_token=x#f"), "http://h:1/a//b");
    EXPECT_EQ(urlForEvents("https://user:pw@h/p?q"), "https://h/p");
    EXPECT_EQ(urlForEvents("http://h/p@x"), "http://h/p@x");
}

} // namespace

TEST(ReplyReaderTest, FailureMessageSaysOfflineOnlyWithoutAReplyAndFallsBackToTheServerError)
{
    const char* offline = "获取新图失败：没有网络！";
    // A default NetError carries no answer from the server and is the one row that reads as
    // offline. A missing, empty or non-text message falls back to the general server error,
    // whatever rt says.
    struct Case {
        ReplyResult result;
        std::string expected;
    } cases[] = {
        {NetError {}, offline},
        {*kit::parseJson(R"({"rt": 0, "message": "请先登录"})"), "请先登录"},
        {*kit::parseJson(R"({"rt": 0})"), "抱歉，服务器出错啦！"},
        {*kit::parseJson(R"({"rt": 0, "message": ""})"), "抱歉，服务器出错啦！"},
        {*kit::parseJson(R"({"rt": 7, "message": 3})"), "抱歉，服务器出错啦！"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplyReader::failureMessage(c.result, offline), c.expected);
    // The third argument replaces that fallback. It differs just in its final mark, an ASCII "!"
    // instead of the full-width one, which is enough to tell the two apart.
    EXPECT_EQ(ReplyReader::failureMessage(*kit::parseJson(R"({"rt": 0})"), offline, "抱歉，服务器出错啦!"), "抱歉，服务器出错啦!");
}
