/*
 * Drives the posting, commenting, nickname, report, block and upload calls of PostbbsModel against
 * the sample server that runs inside the test. A test starts a call with a block that writes into
 * a local outcome, turns the main run loop until that block has run, then compares the outcome
 * with the requests the server recorded and with the server's own board, users and events. Canned
 * replies and transport failures stand in for the real handler on a path, so tests that later want
 * the real one clear them first. Usage events travel apart from the replies, so they are polled
 * for, or given time to show up, before they are checked.
 */
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/HttpClient.h"
#include "Main/Network/PictureUploadBatch.h"
#include "Main/Network/PostbbsModel.h"
#include "Main/Network/ReplyReader.h"
#include "Server/CommunityData.h"
#include "Support/PictureSupport.h"
#include "WrapperFixture.h"

#include <httplib.h>

#include <mutex>
#include <set>

using namespace mirel;
using kit::Json;

namespace {

class PostbbsModelTest : public test::WrapperFixture {
protected:
    // What one call's block delivered. The calls are counted instead of flagged, so that a second
    // callback shows; the other two members hold what the latest one brought.
    struct Outcome {
        int calls = 0;
        bool success = false;
        ReplyResult result;
    };
    PostbbsModel::Block into(Outcome& outcome)
    {
        // Captures the outcome by reference, so it must outlive the call: tests wait for the
        // callback before the outcome goes out of scope or is reset for the next call.
        return [&outcome](bool ok, const ReplyResult& result) {
            ++outcome.calls;
            outcome.success = ok;
            outcome.result = result;
            // Checked inside the block because the thread can't be told afterwards; this way each
            // test that uses into() also checks the thread.
            EXPECT_TRUE(kit::RunLoop::main().isMainThread());
        };
    }

    static kit::ImagePtr still()
    {
        // Opaque, with a gradient in two colour bytes. Neither overflows into its neighbour: x * 6
        // ends at 39 * 6 = 234 and y * 8 at 29 * 8 = 232, both below 256. A larger picture would
        // need smaller factors.
        return kit::Image::make(kit::test::makeBitmap(40, 30, [](int x, int y) { return 0xFF000000u | (x * 6) << 16 | (y * 8) << 8 | 0x40; }));
    }
    static kit::ImagePtr animated()
    {
        std::vector<kit::Bitmap> frames;
        // A bar grows from the left by 6 pixels a frame: 6, 12, 18, then 24, the full width. No
        // two frames are alike, so none can be merged or dropped unnoticed.
        for (int i = 0; i < 4; ++i)
            frames.push_back(kit::test::makeBitmap(24, 24, [i](int x, int) { return x < 6 * (i + 1) ? 0xFFFF0000u : 0xFF0000FFu; }));
        // The delays are uneven on purpose: they add up to 0.8 s, so an encoder that shares the
        // time out gives 0.2 s a frame, which can't be mistaken for the 0.1 and 0.3 given here.
        return kit::Image::makeAnimated(frames, {0.1, 0.3, 0.1, 0.3});
    }

    // The picture bytes of the one upload sent, checked for its two "image" parts.
    std::string uploadedBytes()
    {
        auto sent = onlyRequest();
        EXPECT_EQ(sent.path, "/storage/mobile/image/upload");
        EXPECT_EQ(sent.header("ticket"), ticket);
        auto parts = sent.partsNamed("image");
        EXPECT_EQ(parts.size(), 2u);
        // A failed EXPECT carries on, and a function that returns a value can't use ASSERT, so
        // this return is what keeps the indexing below within bounds.
        if (parts.size() != 2)
            return "";
        EXPECT_EQ(parts[0].content, parts[1].content);
        EXPECT_EQ(parts[1].fileName, "upload.png");
        return parts[1].content;
    }
};

TEST_F(PostbbsModelTest, SendsEachFormAsItsServerExpects)
{
    // Declared ahead of the table because the lambdas in it capture this one object by reference;
    // it is reset for each row instead of being declared in the loop.
    Outcome outcome;
    // The large ids are chosen to show narrowing: 9007199254740993 is 2^53 + 1, which a double
    // would round to ...992, and 4294967296 is 2^32, which 32 bits would turn into 0. In the first
    // row classify_id and tp are not among the arguments, so their "1" has to come from the method
    // itself.
    struct Case {
        std::function<void()> send;
        const char* path;
        // Compared as a whole with what was sent, so a missing, extra or repeated parameter fails
        // as surely as a wrong value. The order of different names in the form doesn't matter.
        std::multimap<std::string, std::string> params;
    } cases[] = {
        {[&] { PostbbsModel::postbbsWithTitle("标题", "内容", "up/1.png,up/2.gif", 9007199254740993, 3, into(outcome)); },
            "/api/theme/9007199254740993/topic/add",
            {{"bbs_type", "3"}, {"classify_id", "1"}, {"content", "内容"}, {"pics", "up/1.png,up/2.gif"}, {"title", "标题"}, {"tp", "1"}}},
        {[&] { PostbbsModel::newApiPostbbsComment("hi", 7, 42, 0, "up/1.png", into(outcome)); },
            "/api/theme/topic/42/comment/add", {{"content", "hi"}, {"response_id", "0"}, {"theme_id", "7"}, {"urls", "up/1.png"}}},
        {[&] { PostbbsModel::postbbsComment("hi", 4294967296, 5, "", into(outcome)); },
            "/api/bbs/post/4294967296/comment", {{"content", "hi"}, {"response_id", "5"}, {"urls", ""}}},
        {[&] { PostbbsModel::postUserName("新名字", into(outcome)); }, "/api/user/name", {{"name", "新名字"}}},
        {[&] { PostbbsModel::postReportTopicId(42, 88, "坏人", into(outcome)); }, "/api/bbs/post/42/inform", {{"exam_id", "88"}, {"exam_name", "坏人"}}},
        {[&] { PostbbsModel::postScreenUserwithUserId(42, into(outcome)); }, "/api//user/block/user", {{"block_uid", "42"}}},
        {[&] { PostbbsModel::postScreenEmojiwithEmojiUrl("http://h/pic/a b.png", into(outcome)); },
            "/api//user/block/emotion", {{"block_url", "http://h/pic/a b.png"}}},
    };
    for (auto& c : cases) {
        outcome = {};
        c.send();
        waitForOneCall(outcome.calls);
        auto sent = onlyRequest();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.contentType, "application/x-www-form-urlencoded") << c.path;
        EXPECT_EQ(sent.params, c.params) << c.path;
        EXPECT_EQ(sent.header("ticket"), ticket);
    }
}

TEST_F(PostbbsModelTest, UploadsStillPicturesAsJpegAndAnimatedOnesAsGif)
{
    Outcome outcome;
    auto picture = still();
    PostbbsModel::postbbsImage(picture, into(outcome));
    waitForOneCall(outcome.calls);
    EXPECT_TRUE(outcome.success);
    // Encoding the same bitmap here at the same 0.5 quality must give the very bytes sent, so a
    // change of quality or format in the upload fails this line.
    EXPECT_EQ(uploadedBytes(), *kit::JpegCodec::encode(picture->bitmap(), 0.5));
    // The stored picture is served back from the picture host.
    std::string fullUrl = ReplyReader::replyOf(outcome.result).value("full_url", "");
    // The two fallbacks differ, so a reply that lacks both fields compares "" with the host plus
    // "?" and fails instead of passing on two empty values.
    EXPECT_EQ(fullUrl, server.pictureBase() + ReplyReader::replyOf(outcome.result).value("file_path", "?"));

    outcome = {};
    PostbbsModel::postbbsImage(animated(), into(outcome));
    waitForOneCall(outcome.calls);
    EXPECT_TRUE(outcome.success);
    std::string gif = uploadedBytes();
    ASSERT_TRUE(gif.starts_with("GIF8"));
    auto decoded = kit::ImageDecoder::decode(gif);
    ASSERT_TRUE(decoded);
    ASSERT_EQ((*decoded)->frames().size(), 4u);
    // GIF stores delays in hundredths of a second, so the tolerance allows for one such step and a
    // little floating-point error.
    for (double delay : (*decoded)->delays())
        EXPECT_NEAR(delay, 0.2, 0.011); // each frame an equal share of the 0.8 s
    EXPECT_EQ((*decoded)->loopCount(), 0);

    outcome = {};
    // When the caller hands over the data too, that is what goes out, not an encoding of the
    // picture. The text is no real GIF past its first six characters, so decoding and encoding it
    // again could not give it back.
    PostbbsModel::postbbsImage(picture, std::string("GIF89a-the-data-as-given"), into(outcome));
    waitForOneCall(outcome.calls);
    EXPECT_EQ(uploadedBytes(), "GIF89a-the-data-as-given");

    outcome = {};
    // The length 12 is the 8 bytes of the PNG signature plus the 4 of "rest".
    PostbbsModel::postbbsImageData(std::string("\x89PNG\r\n\x1a\nrest", 12), into(outcome));
    waitForOneCall(outcome.calls);
    EXPECT_EQ(uploadedBytes(), std::string("\x89PNG\r\n\x1a\nrest", 12));
}

// An upload's callback may hold the last reference to its screen: every copy of it is let go
// on the main thread, none by the worker that encoded the picture.
TEST_F(PostbbsModelTest, AnUploadsCallbackIsLetGoOnTheMainThread)
{
    // Captured by the callback so that the destruction of each copy leaves a trace of the thread
    // it happened on.
    struct Held {
        std::shared_ptr<std::vector<bool>> releases; // one entry per copy let go: on the main thread?
        Held(std::shared_ptr<std::vector<bool>> log) : releases(std::move(log)) {}
        Held(const Held&) = default;
        // Moving empties the source's shared_ptr, so a moved-from object logs nothing when it dies
        // and only real copies are counted.
        Held(Held&&) = default;
        ~Held()
        {
            if (releases)
                releases->push_back(kit::RunLoop::main().isMainThread());
        }
    };
    auto releases = std::make_shared<std::vector<bool>>();
    int calls = 0;
    {
        // The inner scope ends the test's own copy before the wait, on the main thread; copies
        // still alive after it belong to the upload.
        Held held(releases);
        PostbbsModel::postbbsImage(animated(), [held, &calls](bool, const ReplyResult&) { ++calls; });
    }
    waitForOneCall(calls);
    // The callback may run before the worker has finished with its task, so the workers are waited
    // for first, and then the loop is turned for releases that were posted to the main thread.
    kit::waitForGlobalQueueIdle();
    settle(0.1);
    ASSERT_FALSE(releases->empty());
    EXPECT_EQ(std::count(releases->begin(), releases->end(), false), 0) << "copies let go on a worker";
}

// A photo is megabytes: from the worker that reads it to the request that carries it, its bytes
// are moved, never copied (a copy on the main thread stalls the screen for a photo's size). The
// file part each upload starts with holds the very buffer the picture was read into, and the
// server gets the bytes unchanged. Pictures of both sizes: forms of a picture's size are built
// on the worker pool, small ones at once.
TEST_F(PostbbsModelTest, PreparedPicturesReachTheirRequestsWithoutACopy)
{
    // Makes a PNG that hardly compresses: the lambda is mutable, so the seed runs on from pixel to
    // pixel. At 200 by 200 that gives 40,000 noisy pixels and at 6 by 6 just 36, which puts the
    // sizes on the two sides of the limits asserted below.
    auto noise = [](int side, std::uint32_t seed) {
        return *kit::PngCodec::encode(kit::test::makeBitmap(side, side, [seed](int x, int y) mutable {
            seed = seed * 1664525u + 1013904223u + static_cast<std::uint32_t>(x * 31 + y);
            return 0xFF000000u | (seed >> 8);
        }));
    };
    // The two large pictures need different seeds, because the start observer recognises a picture
    // by its bytes; equal ones would overwrite each other's entry in sent.
    const std::vector<std::string> pictures {noise(200, 1), noise(6, 2), noise(200, 3)};
    ASSERT_GE(pictures[0].size(), 100'000u);
    ASSERT_LT(pictures[1].size(), 4'000u);

    // Guards read and sent, which are filled from the prepare functions and the start observer and
    // compared by the test at the end.
    std::mutex mutex;
    // Each picture's buffer: where it was read, where its request's file part holds it.
    std::vector<const char*> read(pictures.size()), sent(pictures.size());
    std::vector<PictureUploadBatch::Prepare> prepares;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // The index is captured by value, since the loop variable is gone by the time a worker
        // runs this; the rest is captured by reference and lives until the test ends.
        prepares.push_back([&, i]() -> std::expected<std::string, std::string> {
            std::string bytes = pictures[i]; // as read from its file, on the worker
            std::scoped_lock lock(mutex);
            // The address identifies the buffer for the rest of its way because moving a long
            // string hands over its heap block. That holds for the small picture too: even a tiny
            // PNG is longer than what a string keeps inside itself. Returning the local moves it
            // into the result.
            read[i] = bytes.data();
            return bytes;
        });
    }
    kit::HttpClient::shared().setStartObserverForTesting([&](const kit::HttpRequest& request) {
        std::scoped_lock lock(mutex);
        // Looks at parts that have a file name, finds the picture by content and then notes the
        // address, so a copied buffer is still recognised but shows up as a different pointer.
        for (const auto& part : request.parts)
            for (std::size_t i = 0; i < pictures.size(); ++i)
                if (part.fileName && part.data == pictures[i])
                    sent[i] = part.data.data();
    });
    std::optional<PictureUploadBatch::Outcome> outcome;
    auto batch = PictureUploadBatch::startPrepared(std::move(prepares), "file_path", [&](PictureUploadBatch::Outcome o) { outcome = std::move(o); });
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return outcome.has_value(); }, 20));
    // Removed before the ASSERT below can leave the test, because the observer refers to locals of
    // this function. For the same reason the wait above is an EXPECT, which always gets here.
    kit::HttpClient::shared().setStartObserverForTesting({});
    ASSERT_TRUE(outcome && outcome->ok);
    EXPECT_EQ(outcome->addresses.size(), pictures.size());
    {
        std::scoped_lock lock(mutex);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            // Without this check, a picture that was neither read nor sent would pass the next
            // line, as two null pointers are equal.
            EXPECT_NE(read[i], nullptr) << i;
            EXPECT_EQ(sent[i], read[i]) << "picture " << i << "'s bytes were copied on their way to its request";
        }
    }

    // Uploads may reach the server in any order, so they are compared without order, while a
    // picture sent twice or left out still changes the count.
    std::multiset<std::string> uploaded;
    for (auto& request : server.requests()) {
        if (request.path != "/storage/mobile/image/upload")
            continue;
        auto parts = request.partsNamed("image");
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0].content, parts[1].content);
        EXPECT_EQ(parts[1].fileName, "upload.png");
        uploaded.insert(parts[1].content);
    }
    EXPECT_EQ(uploaded, std::multiset<std::string>(pictures.begin(), pictures.end()));
}

TEST_F(PostbbsModelTest, AnUploadWithNothingToSendFailsWithoutSending)
{
    // The second row has data but no picture and must fail all the same: the picture is required
    // even where its bytes would not be used.
    struct Case {
        const char* name;
        std::function<void(PostbbsModel::Block)> send;
    } cases[] = {
        {"no picture", [](auto block) { PostbbsModel::postbbsImage(nullptr, block); }},
        {"no picture but data", [](auto block) { PostbbsModel::postbbsImage(nullptr, std::string("GIF89a"), block); }},
        {"no data", [](auto block) { PostbbsModel::postbbsImageData(std::nullopt, block); }},
        {"empty data", [](auto block) { PostbbsModel::postbbsImageData(std::string(), block); }},
        {"avatar without picture", [](auto block) { PostbbsModel::postUserAvatar(nullptr, block); }},
    };
    for (auto& c : cases) {
        Outcome outcome;
        c.send(into(outcome));
        // Checked before the loop has turned, so a block called from within the method itself
        // would fail here.
        EXPECT_EQ(outcome.calls, 0) << c.name << ": the callback comes later, as a reply would";
        waitForOneCall(outcome.calls);
        EXPECT_FALSE(outcome.success) << c.name;
        // An ASSERT, because std::get on the next line throws if the result holds a reply instead
        // of an error.
        ASSERT_TRUE(ReplyReader::isError(outcome.result)) << c.name;
        EXPECT_EQ(std::get<NetError>(outcome.result).code, ReplyReader::kNoPicture) << c.name;
    }
    EXPECT_TRUE(apiRequests().empty());
}

TEST_F(PostbbsModelTest, RepliesReachTheCallerOnceWhateverTheirRt)
{
    const std::string path = "/api/bbs/post/42/inform";
    for (auto& c : failureCases()) {
        serve(path, c);
        Outcome outcome;
        PostbbsModel::postReportTopicId(42, 1, "x", into(outcome));
        waitForOneCall(outcome.calls);
        EXPECT_FALSE(outcome.success) << c.name;
        // A null or empty body leaves nothing to parse, so the caller gets an error; any other
        // body must reach it unchanged as a reply, even though the call counts as failed. The null
        // test comes first so that the pointer is not read when null.
        bool error = !c.body || !*c.body;
        EXPECT_EQ(ReplyReader::isError(outcome.result), error) << c.name;
        if (!error) {
            EXPECT_EQ(ReplyReader::replyOf(outcome.result), Json::parse(c.body)) << c.name;
        }
    }
}

TEST_F(PostbbsModelTest, NewPostShowsTheServersHint)
{
    // With rt 1 the hint wins over the message, and the message is used if there is no hint. With
    // rt 0 the hint is ignored, so "Y" is shown. A hint that is not a string, such as 5, gives an
    // empty text instead of an exception.
    struct Case {
        const char* reply;
        bool success;
        const char* message;
    } cases[] = {
        {R"({"rt": 1, "hint": "X", "message": "Y"})", true, "X"},
        {R"({"rt": 1, "message": "Y"})", true, "Y"},
        {R"({"rt": 0, "hint": "X", "message": "Y"})", false, "Y"},
        {R"({"rt": 1, "hint": 5})", true, ""},
    };
    for (auto& c : cases) {
        Outcome outcome;
        // Handles a parsed reply directly, with no request, and has called the block by the time
        // it returns, so nothing is waited for.
        PostbbsModel::newPostReply(Json::parse(c.reply), into(outcome));
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.success, c.success) << c.reply;
        EXPECT_EQ(ReplyReader::messageOf(outcome.result), c.message) << c.reply;
    }
}

TEST_F(PostbbsModelTest, NicknameChangeIsLoggedOnlyOnSuccess)
{
    answer("/api/user/name", R"({"rt": 2})");
    Outcome refused;
    // This name differs from the accepted one below, so an event for the refused change, even a
    // late one, would fail the message check at the end.
    PostbbsModel::postUserName("不记录", into(refused));
    waitForOneCall(refused.calls);
    EXPECT_FALSE(refused.success);
    server.clearMisbehavioursForTesting();

    Outcome outcome;
    PostbbsModel::postUserName("斗图新人", into(outcome));
    waitForOneCall(outcome.calls);
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(server.community().user(userId)->name, "斗图新人");
    // The event has its own request and may arrive after the reply's callback, so it is polled for
    // up to 5 s.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] {
        for (auto& [action, message] : events()) {
            if (action == "bbs_modify_name_succ")
                return true;
        }
        return false;
    }, 5));
    for (auto& [action, message] : events()) {
        if (action == "bbs_modify_name_succ") {
            EXPECT_EQ(message, "斗图新人");
        }
    }
}

TEST_F(PostbbsModelTest, AvatarIsUploadedThenSet)
{
    answer("/storage/mobile/image/upload", R"({"rt": 0, "message": "太大了"})");
    Outcome failed;
    PostbbsModel::postUserAvatar(still(), into(failed));
    waitForOneCall(failed.calls);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(ReplyReader::messageOf(failed.result), "太大了");
    // The avatar is set by a second request that needs the upload's path, so a refused upload must
    // end the call before that request is made, with the upload's own message passed on.
    EXPECT_TRUE(server.requestsTo("/api/user/avatar").empty());
    server.clearMisbehavioursForTesting();

    Outcome outcome;
    PostbbsModel::postUserAvatar(still(), into(outcome));
    waitForOneCall(outcome.calls);
    EXPECT_TRUE(outcome.success);
    auto avatar = server.requestsTo("/api/user/avatar");
    ASSERT_EQ(avatar.size(), 1u);
    // An absent parameter becomes "", which fails the prefix check below instead of reading an
    // empty optional.
    std::string path = avatar[0].param("avatar_url").value_or("");
    EXPECT_TRUE(path.starts_with("up/"));
    EXPECT_EQ(server.community().user(userId)->avatar, path);
    EXPECT_TRUE(server.community().picture(path).has_value());
}

// The comment and avatar events count what users did: sent only when the server accepted it,
// the avatar's with the stored picture's path.
TEST_F(PostbbsModelTest, CommentAndAvatarEventsAreSentOnSuccessOnly)
{
    // Reads the collector afresh on each call, so it can serve as the condition of a wait.
    auto messagesOf = [&](std::string_view action) {
        std::vector<std::string> out;
        for (auto& [a, message] : events()) {
            if (a == action)
                out.push_back(message);
        }
        return out;
    };
    struct Case {
        const char* name;
        std::function<void(PostbbsModel::Block)> send;
        const char* path;
    } cases[] = {
        {"theme comment", [](PostbbsModel::Block b) { PostbbsModel::newApiPostbbsComment("接", 1, 42, 0, "", std::move(b)); },
            "/api/theme/topic/42/comment/add"},
        {"discussion comment", [](PostbbsModel::Block b) { PostbbsModel::postbbsComment("接", 43, 0, "", std::move(b)); },
            "/api/bbs/post/43/comment"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both replies carry an rt other than 1; the second has no message, so the refusal must be
        // recognised by rt alone.
        for (const char* refusal : {R"({"rt": 0, "message": "不行"})", R"({"rt": 2})"}) {
            answer(c.path, refusal);
            Outcome refused;
            c.send(into(refused));
            waitForOneCall(refused.calls);
            EXPECT_FALSE(refused.success);
        }
        failTransport(c.path);
        Outcome failed;
        c.send(into(failed));
        waitForOneCall(failed.calls);
        // An absence can only be checked after giving a wrongly sent event time to arrive; right
        // after the callback the list could be empty simply because the event was still on its
        // way.
        settle(0.5);
        EXPECT_TRUE(messagesOf("bbs_new_comment").empty());

        answer(c.path, R"({"rt": 1})");
        Outcome accepted;
        c.send(into(accepted));
        waitForOneCall(accepted.calls);
        EXPECT_TRUE(accepted.success);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !messagesOf("bbs_new_comment").empty(); }, 5));
        // The wait above ends at the first event, so the loop runs on a little for a second one to
        // show before the list is compared with exactly one empty message.
        settle(0.3);
        EXPECT_EQ(messagesOf("bbs_new_comment"), std::vector<std::string>{""});
        // Both rows log the same action, so events left from the first would break the second
        // row's check that there are none yet.
        server.community().clearEventsForTesting();
        server.clearMisbehavioursForTesting();
    }

    // The avatar: nothing for a refused upload or one that names no picture.
    for (const char* upload : {R"({"rt": 0, "message": "太大了"})", R"({"rt": 1})"}) {
        answer("/storage/mobile/image/upload", upload);
        Outcome failed;
        PostbbsModel::postUserAvatar(still(), into(failed));
        waitForOneCall(failed.calls);
        EXPECT_FALSE(failed.success) << upload;
    }
    settle(0.5);
    EXPECT_TRUE(messagesOf("bbs_modify_avatar_succ").empty());
    server.clearMisbehavioursForTesting();
    Outcome outcome;
    PostbbsModel::postUserAvatar(still(), into(outcome));
    waitForOneCall(outcome.calls);
    ASSERT_TRUE(outcome.success);
    auto avatar = server.requestsTo("/api/user/avatar");
    // Exactly one, counted over the whole test: the two failed uploads above must not have led to
    // an avatar request either.
    ASSERT_EQ(avatar.size(), 1u);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !messagesOf("bbs_modify_avatar_succ").empty(); }, 5));
    EXPECT_EQ(messagesOf("bbs_modify_avatar_succ"), std::vector<std::string>{avatar[0].param("avatar_url").value_or("?")});
}

TEST_F(PostbbsModelTest, UploadThenPostAndReply)
{
    Outcome upload;
    PostbbsModel::postbbsImage(still(), into(upload));
    waitForOneCall(upload.calls);
    ASSERT_TRUE(upload.success);
    std::string path = ReplyReader::replyOf(upload.result).value("file_path", "");

    Outcome post;
    PostbbsModel::postbbsWithTitle("我的斗图", "来战", path, 1, 1, into(post));
    waitForOneCall(post.calls);
    ASSERT_TRUE(post.success) << ReplyReader::messageOf(post.result);
    EXPECT_EQ(ReplyReader::messageOf(post.result), "发帖成功");
    std::int64_t topic = ReplyReader::replyOf(post.result).value("id", std::int64_t{0});
    // The new id lies above 2^53, where a double no longer holds every integer, so using it below
    // also shows that ids keep all their digits from the reply to the next request's path.
    EXPECT_GT(topic, 1LL << 53);

    // Replying to a theme the user does not follow is refused with the server's own word for it.
    // A theme of the seed that is not official and has posts (not every theme has one).
    std::int64_t unfollowed = 0;
    std::int64_t otherTopic = 0;
    for (auto& [id, p] : server.community().board().posts) {
        auto theme = server.community().board().themes.find(p.themeId);
        // The end check comes first, since a post's theme may not be found. The >= keeps the
        // highest theme id that qualifies and, with it, the last visited of its posts, so both ids
        // passed below belong together.
        if (theme != server.community().board().themes.end() && !theme->second.official && p.themeId >= unfollowed) {
            unfollowed = p.themeId;
            otherTopic = id;
        }
    }
    Outcome refused;
    PostbbsModel::newApiPostbbsComment("接", unfollowed, otherTopic, 0, path, into(refused));
    waitForOneCall(refused.calls);
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(ReplyReader::messageOf(refused.result), "not_follow_this_theme");

    Outcome reply;
    // Answers the post made above, in the same theme 1, and gives the picture by its full address,
    // where the refused comment gave the bare path.
    PostbbsModel::newApiPostbbsComment("接好", 1, topic, 0, server.pictureBase() + path, into(reply));
    waitForOneCall(reply.calls);
    EXPECT_TRUE(reply.success) << ReplyReader::messageOf(reply.result);
    // The refused comment went to another topic, so the one comment counted here is the accepted
    // reply; at() throws if the new post never reached the board.
    EXPECT_EQ(server.community().board().posts.at(topic).comments.size(), 1u);
}

} // namespace
