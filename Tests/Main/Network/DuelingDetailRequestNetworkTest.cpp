/*
 * Checks the discussion requests in both directions: what goes out on the wire and what models,
 * cursor and success flag come back. Most tests send through the client to the test server, run
 * the main loop until the callback has counted itself, and then look at the recorded request or
 * the captured models. The parsing test skips the network and hands written JSON straight to the
 * reply handlers. The callbacks capture locals by reference, so a test has to wait for its
 * callback before it returns or reuses the counter.
 */
#include "Main/Network/DuelingDetailRequestNetwork.h"
#include "Main/Network/ReplyReader.h"
#include "Server/CommunityData.h"
#include "WrapperFixture.h"

using namespace mirel;
using kit::Json;

namespace {

class DuelingDetailRequestNetworkTest : public test::WrapperFixture {
protected:
    // A discussion of the seed data with replies, and its theme.
    std::pair<std::int64_t, std::int64_t> discussion()
    {
        // The first post of kind 3 with at least three comments will do. The pair holds the post
        // id first and the theme id second, the order in which the caller unpacks it.
        for (auto& [id, post] : server.community().board().posts) {
            if (post.kind == 3 && post.comments.size() >= 3)
                return {id, post.themeId};
        }
        // ADD_FAILURE instead of an ASSERT, because ASSERT macros return without a value and
        // cannot be used in a function that returns one. The caller goes on with zero ids.
        ADD_FAILURE() << "no discussion in the seed data";
        return {0, 0};
    }
};

// The items of one reply as "text|picture,..." for compact checks.
std::string describeReply(const ModelList<DisCussPicCommentModel>& items)
{
    // Each item adds at least its "|", so an empty result means there were no items. A text
    // followed by one picture reads "words|,|p1".
    std::string out;
    for (auto& i : items)
        out += (out.empty() ? "" : ",") + i->commentStr + "|" + i->emotionsStr;
    return out;
}

TEST_F(DuelingDetailRequestNetworkTest, SendsEachRequestAsItsServerExpects)
{
    int calls = 0;
    // These callbacks only count. Whether the server accepts ids such as 42 does not matter here,
    // just what was sent.
    auto first = [&calls](bool, const Json&, std::int64_t, const ReplyResult&, std::int64_t, const auto&, const auto&, const auto&, const auto&) { ++calls; };
    auto more = [&calls](bool, std::int64_t, const ReplyResult&, const auto&, const auto&) { ++calls; };
    auto like = [&calls](bool) { ++calls; };
    // The ids are chosen for their size: 4294967296 is 2^32 and no longer fits 32 bits, and
    // 9007199254740993 is 2^53 + 1, which a double would round. Both must reach the path or the
    // query digit for digit.
    struct Case {
        std::function<void()> send;
        const char* method;
        const char* path;
        // Sorted by name, so the order within the query does not matter, while a missing, extra or
        // doubled parameter does. A last id of 0 means no "last_id" at all; 123 and -3 are sent.
        std::multimap<std::string, std::string> params;
    } cases[] = {
        {[&] { DuelingDetailRequestNetwork::getDisCussDetailData(4294967296, 7, 0, true, first); },
            "GET", "/api/theme/topic/4294967296/new_type", {{"backward", "0"}, {"theme_id", "7"}}},
        {[&] { DuelingDetailRequestNetwork::getMoreDisCussDetailData(42, 7, 123, true, more); },
            "GET", "/api/theme/topic/42/new_type", {{"backward", "0"}, {"last_id", "123"}, {"theme_id", "7"}}},
        {[&] { DuelingDetailRequestNetwork::getDuelingDetailSeekData(42, 9007199254740993, 0, 1, first); },
            "GET", "/api/theme/topic/42/seek", {{"order_by", "1"}, {"theme_id", "9007199254740993"}}},
        {[&] { DuelingDetailRequestNetwork::getMoreDuelingDetailSeekData(42, 7, -3, 2, more); },
            "GET", "/api/theme/topic/42/seek", {{"last_id", "-3"}, {"order_by", "2"}, {"theme_id", "7"}}},
        {[&] { DuelingDetailRequestNetwork::posLikeAction(42, 7, 9, true, like); }, "POST", "/api/theme/7/topic/42/comment/9/like", {}},
        {[&] { DuelingDetailRequestNetwork::posLikeAction(42, 7, 9, false, like); }, "POST", "/api/theme/7/topic/42/like", {}},
        {[&] { DuelingDetailRequestNetwork::posUnLikeAction(9007199254740993, 7, 9, true, like); },
            "POST", "/api/theme/7/topic/9007199254740993/comment/9/unlike", {}},
    };
    // For likes the boolean picks the target: with true the path includes "comment/9", with false
    // the 9 is left out and the topic itself is liked.
    for (auto& c : cases) {
        auto sent = sentBy(c.send, calls);
        EXPECT_EQ(sent.method, c.method) << c.path;
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.params, c.params) << c.path;
        // Even the POSTs have an empty body; their ids travel in the path alone.
        EXPECT_EQ(sent.body, "") << c.path;
        EXPECT_EQ(sent.header("ticket"), ticket);
    }
}

TEST_F(DuelingDetailRequestNetworkTest, WithoutATicketRequestsStillGo)
{
    // Fatal on failure, since with a ticket still stored the rest would check the wrong situation.
    ASSERT_TRUE(AppSettings::remove(SettingsKeys::ticketStr));
    int calls = 0;
    DuelingDetailRequestNetwork::posLikeAction(42, 7, 0, false, [&](bool ok) {
        ++calls;
        EXPECT_FALSE(ok); // "login first"
    });
    waitForOneCall(calls);
    // nullopt means the header is absent, which differs from a header with an empty value.
    EXPECT_EQ(onlyRequest().header("ticket"), std::nullopt);
}

TEST_F(DuelingDetailRequestNetworkTest, ReadsADiscussionAndLikesItsReplies)
{
    auto [topic, theme] = discussion();
    int calls = 0;
    // Declared outside the callback so that the models outlive it: the shared pointers copied
    // there keep them alive for the checks and likes below.
    std::shared_ptr<DisCussPostTopModel> head;
    ModelList<DisCussPostTopModel> headings;
    DuelingDetailRequestNetwork::ReplyItems items;
    std::int64_t lastId = 0;
    DuelingDetailRequestNetwork::getDisCussDetailData(topic, theme, 0, true,
        [&](bool ok, const Json& unused, std::int64_t last, const ReplyResult&, std::int64_t zero, const auto& h, const auto&, const auto& hs, const auto& is) {
            ++calls;
            EXPECT_TRUE(ok);
            // Two callback arguments carry nothing on this path: the JSON is empty and the second
            // integer is 0.
            EXPECT_TRUE(unused.empty());
            EXPECT_EQ(zero, 0);
            lastId = last;
            head = h;
            headings = hs;
            items = is;
        });
    waitForOneCall(calls);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->topicId, topic);
    EXPECT_EQ(head->themeId, theme);
    EXPECT_NE(head->managerId, 0);
    EXPECT_FALSE(head->commenterRole.empty());
    ASSERT_FALSE(headings.empty());
    // The two lists run in parallel: items[i] is the content of the reply headed by headings[i].
    EXPECT_EQ(headings.size(), items.size());
    EXPECT_EQ(headings[0]->floor, 1);
    EXPECT_EQ(headings[0]->topicId, topic);
    // Above 2^53 a double cannot hold every integer, so a reply id that passed through one could
    // come out as the id of another reply.
    EXPECT_GT(headings[0]->commentId, 1LL << 53);

    auto heading = headings[0];
    // Noted before the first like, because liking and then unliking has to lead back to this
    // count.
    std::int64_t likes = heading->likeCount;
    // The like has to come first, so that the unlike has something to take back.
    for (bool liking : {true, false}) {
        calls = 0;
        bool success = false;
        auto block = [&](bool ok) {
            ++calls;
            success = ok;
        };
        if (liking)
            DuelingDetailRequestNetwork::posLikeAction(topic, theme, heading->commentId, true, block);
        else
            DuelingDetailRequestNetwork::posUnLikeAction(topic, theme, heading->commentId, true, block);
        waitForOneCall(calls);
        EXPECT_TRUE(success);
    }
    // Asks the server's own data instead of another reply, so it proves that both actions reached
    // the comment.
    EXPECT_EQ(server.community().board().comments.at(heading->commentId).likes.size(), static_cast<std::size_t>(likes));
}

TEST(DiscussionRepliesTest, FloorsHeadingsAndItems)
{
    // Types are mixed on purpose: numbers written as text, a number among the pictures, a bare
    // string among the replies, and in the last reply a number, a string and an array where text,
    // a list and an object belong.
    Json reply = Json::parse(R"({"rt": 1, "last_id": "9007199254740993", "theme_id": "7",
        "post_info": {"id": 42, "title": "T", "content": "C", "time": 5, "like_count": "3", "emotions": ["h1", 2, "h2"],
            "commenter_info": {"id": 88, "role": "founder", "name": "n", "avatar": "a"}},
        "comment_list": [
            {"id": 1, "content": "", "floor": "4", "commenter_info": {"id": 88, "role": "founder"}},
            {"id": 2, "content": "words", "emotions": ["p1", "p2"], "is_like": "1", "like_num": 2, "publish_time": 9},
            "not a reply",
            {"id": 3, "content": 12, "emotions": "p3", "commenter_info": []}
        ]})");
    int calls = 0;
    // The handler calls back before it returns, so the count can be checked without running the
    // loop.
    DuelingDetailRequestNetwork::firstPageReply(reply,
        [&](bool ok, const Json&, std::int64_t last, const ReplyResult&, std::int64_t, const auto& head, const auto& headPictures,
            const auto& headings, const auto& items) {
            ++calls;
            // A fatal assertion inside a lambda leaves only the lambda. The test itself continues,
            // and the count at the end still includes this call.
            ASSERT_TRUE(ok);
            EXPECT_EQ(last, 9007199254740993LL);
            EXPECT_EQ(head->themeId, 7);
            EXPECT_EQ(head->topicId, 42);
            EXPECT_EQ(head->likeCount, 3);
            EXPECT_EQ(head->managerId, 88);
            // The 2 between "h1" and "h2" is dropped, and each picture becomes an item of its own
            // with an empty text.
            EXPECT_EQ(describeReply(headPictures), "|h1,|h2");
            // Four entries went in. The bare string is skipped in both lists, so headings and
            // items stay aligned at three.
            ASSERT_EQ(headings.size(), 3u);
            ASSERT_EQ(items.size(), 3u);
            EXPECT_EQ(headings[0]->floor, 4);
            EXPECT_EQ(headings[0]->commentId, 1);
            EXPECT_EQ(headings[0]->managerId, 88); // the starter's floor: the page marks it
            EXPECT_EQ(headings[0]->themeId, 7);
            EXPECT_EQ(headings[0]->topicId, 42);
            EXPECT_EQ(describeReply(items[0]), "");
            EXPECT_TRUE(headings[1]->isLike);
            EXPECT_EQ(headings[1]->likeCount, 2);
            EXPECT_EQ(headings[1]->postTime, 9);
            // The text comes first, then one item for each picture. The empty content of the first
            // reply gave no item at all.
            EXPECT_EQ(describeReply(items[1]), "words|,|p1,|p2");
            EXPECT_EQ(headings[2]->commenterRole, "");
            // A numeric content and a "emotions" that is not a list both count as absent, but the
            // reply keeps its heading.
            EXPECT_EQ(describeReply(items[2]), "");
        });
    EXPECT_EQ(calls, 1);

    // For further pages the ids come from the arguments: the headings get 500 and 600 although the
    // same reply names 42 and 7.
    DuelingDetailRequestNetwork::morePageReply(reply, 500, 600, [&](bool ok, std::int64_t, const ReplyResult&, const auto& headings, const auto&) {
        ++calls;
        ASSERT_TRUE(ok);
        ASSERT_EQ(headings.size(), 3u);
        EXPECT_EQ(headings[1]->topicId, 500);
        EXPECT_EQ(headings[1]->themeId, 600);
    });
    // Without "post_info" the head keeps its initial values apart from the theme.
    DuelingDetailRequestNetwork::firstPageReply(Json::parse(R"({"rt": 1, "theme_id": 7, "comment_list": [{"id": 1}]})"),
        [&](bool ok, const Json&, std::int64_t last, const ReplyResult&, std::int64_t, const auto& head, const auto&, const auto& headings, const auto&) {
            ++calls;
            ASSERT_TRUE(ok);
            // A successful reply without "last_id" gives 0, which keeps it apart from the -1 of a
            // failure.
            EXPECT_EQ(last, 0);
            EXPECT_EQ(head->themeId, 7);
            EXPECT_EQ(head->titleStr, "");
            ASSERT_EQ(headings.size(), 1u);
            EXPECT_EQ(headings[0]->topicId, 0);
        });
    EXPECT_EQ(calls, 3) << "each reply handler calls back once";
}

TEST_F(DuelingDetailRequestNetworkTest, FailuresGiveLastIdMinusOneOnce)
{
    // Both calls below use this path, so one served failure covers the first page and the further
    // pages.
    const std::string path = "/api/theme/topic/42/seek";
    for (auto& c : failureCases()) {
        serve(path, c);
        int calls = 0;
        DuelingDetailRequestNetwork::getMoreDuelingDetailSeekData(42, 7, 0, 1,
            [&](bool ok, std::int64_t last, const ReplyResult& result, const auto& headings, const auto& items) {
                ++calls;
                EXPECT_FALSE(ok) << c.name;
                EXPECT_EQ(last, -1) << c.name;
                EXPECT_TRUE(headings.empty() && items.empty()) << c.name;
                // A missing or empty body arrives as an error value. With any other body the reply
                // itself is handed on, although ok is false.
                EXPECT_EQ(ReplyReader::isError(result), !c.body || !*c.body) << c.name;
            });
        waitForOneCall(calls);
        calls = 0;
        DuelingDetailRequestNetwork::getDuelingDetailSeekData(42, 7, 0, 1,
            [&](bool ok, const Json&, std::int64_t last, const ReplyResult&, std::int64_t, const auto& head, const auto& pictures, const auto&, const auto&) {
                ++calls;
                EXPECT_FALSE(ok) << c.name;
                EXPECT_EQ(last, -1) << c.name;
                // The head exists even after a failure and holds its initial values, so a callback
                // may read it without a null check.
                ASSERT_TRUE(head) << c.name;
                EXPECT_EQ(head->topicId, 0) << c.name;
                EXPECT_TRUE(pictures.empty()) << c.name;
            });
        waitForOneCall(calls);
    }
}

} // namespace
