/*
 * Checks how the replies of a discussion thread turn into flat display rows, where one comment can
 * become a text row followed by a row for each picture. Some tests go through the test server,
 * while the finer row rules are checked by handing a reply straight to threadPageReply or
 * announceReply, whose callback runs before they return. The page form and the turn flag decide
 * how the cursor, times and owner ids come out. Announcements make the same kind of rows under
 * slightly different rules.
 */
#include "Main/Network/DuelingDetailModel.h"
#include "Main/Network/ReplyReader.h"
#include "Server/CommunityData.h"
#include "WrapperFixture.h"

using namespace mirel;
using kit::Json;

namespace {

// Marks a row that carries no time of its own. The describe helper prints it as a dash, which
// keeps it apart from a time of 0.
constexpr std::int64_t kNoTime = DuelDetailComListModel::kNoTime;

class DuelingDetailModelTest : public test::WrapperFixture {};

// One row as "id:content|picture@time" so a page reads as one line.
std::string describe(const ModelList<DuelDetailComListModel>& rows)
{
    std::string out;
    for (auto& r : rows) {
        if (!out.empty())
            out += " ";
        out += std::to_string(r->duelDetailComListId) + ":" + r->content + "|" + r->emotionString + "@"
            + (r->publishTime == kNoTime ? std::string("-") : std::to_string(r->publishTime));
    }
    return out;
}

TEST_F(DuelingDetailModelTest, SendsEachRequestAsItsServerExpects)
{
    int calls = 0;
    auto page = [&calls](bool, const auto&, std::int64_t, const Json&, std::int64_t) { ++calls; };
    // The theme topic request leaves out a last_id of 0 or -4 and sends 5, while the jpost comment
    // request sends last_id even at 0. The flag travels as backward in the former and as turn in
    // the latter. The id 4294967296 is 2^32 and would shrink to 0 in 32 bits. Comparing multimaps
    // ignores the order of differently named parameters in the query.
    struct Case {
        std::function<void()> send;
        const char* path;
        std::multimap<std::string, std::string> params;
    } cases[] = {
        {[&] { DuelingDetailModel::newApiGetDuelingDetailWithPostListId(4294967296, 0, 3, true, page); },
            "/api/theme/topic/4294967296", {{"backward", "1"}, {"theme_id", "3"}}},
        {[&] { DuelingDetailModel::newApiGetDuelingDetailWithPostListId(7, -4, 3, false, page); },
            "/api/theme/topic/7", {{"backward", "0"}, {"theme_id", "3"}}},
        {[&] { DuelingDetailModel::newApiGetDuelingDetailWithPostListId(7, 5, 9007199254740993, false, page); },
            "/api/theme/topic/7", {{"backward", "0"}, {"last_id", "5"}, {"theme_id", "9007199254740993"}}},
        {[&] { DuelingDetailModel::getDuelingDetailWithPostListId(8, true, page); }, "/api/bbs/jpost/8", {{"turn", "1"}}},
        {[&] { DuelingDetailModel::getDuelingDetailWithPostListId(8, false, 0, page); },
            "/api/bbs/jpost/8/comment", {{"last_id", "0"}, {"turn", "0"}}},
        {[&] { DuelingDetailModel::getDuelingDetailWithAid(51, [&](bool, auto&, auto&) { ++calls; }); }, "/api/bbs/announce", {{"aid", "51"}}},
    };
    for (auto& c : cases) {
        auto sent = sentBy(c.send, calls);
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.params, c.params) << c.path;
        EXPECT_EQ(sent.header("ticket"), ticket);
    }
}

TEST_F(DuelingDetailModelTest, ReadsAThreadOfTheServer)
{
    auto& data = server.community().board();
    // Zero means that no suitable thread was found, and the ASSERT below then stops the test
    // before a request for topic 0 goes out.
    std::int64_t topic = 0;
    for (auto& [id, post] : data.posts) {
        if (post.kind == 1 && post.comments.size() >= 3) {
            topic = id;
            break;
        }
    }
    ASSERT_NE(topic, 0);
    int calls = 0;
    DuelingDetailModel::newApiGetDuelingDetailWithPostListId(topic, 0, 0, false,
        [&](bool ok, const auto& rows, std::int64_t, const Json& reply, std::int64_t owner) {
            ++calls;
            ASSERT_TRUE(ok && rows);
            // This request hands over owner 0 even though the reply names the owner, so a caller
            // has to read owner_info from the reply.
            EXPECT_EQ(owner, 0);
            ASSERT_FALSE(rows->empty());
            EXPECT_EQ(rows->front()->duelDetailComListId, topic); // the starter's post opens the duel
            EXPECT_EQ(reply["owner_info"]["id"], data.posts.at(topic).author);
            EXPECT_FALSE(reply.value("theme_title", "").empty());
        });
    waitForOneCall(calls);
}

TEST(DuelingDetailRowsTest, RepliesBecomeTextAndPictureRows)
{
    // A comment's first picture row keeps the publish time and later ones get none, and each
    // repeats the text. Text that is present but empty makes no row, while an absent or non-string
    // content does make an empty one. In the last case the 7 is skipped, and so is the picture 1,
    // so q counts as the first picture and shows time 0, not a dash. Turning reverses the
    // comments, yet text still precedes pictures within one.
    struct Case {
        const char* name;
        const char* comments;
        bool turn;
        const char* rows;
    } cases[] = {
        {"text and three pictures", R"([{"id": 1, "content": "hi", "emotions": ["a", "b", "c"], "publish_time": 10}])", false,
            "1:hi|@10 1:hi|a@10 1:hi|b@- 1:hi|c@-"},
        {"empty text and no pictures", R"([{"id": 1, "content": "", "emotions": []}, {"id": 2, "content": ""}])", false, ""},
        {"empty text and two pictures", R"([{"id": 1, "content": "", "emotions": ["a", "b"], "publish_time": 10}])", false,
            "1:|a@10 1:|b@-"},
        {"no content key", R"([{"id": 1, "publish_time": 10}])", false, "1:|@10"},
        {"turned", R"([{"id": 1, "content": "x", "publish_time": 1}, {"id": 2, "content": "y", "emotions": ["p"], "publish_time": 2}])", true,
            "2:y|@2 2:y|p@2 1:x|@1"},
        {"wrong kinds", R"([7, {"id": "9007199254740993", "content": 5, "emotions": "a", "publish_time": "3"}, {"emotions": [1, "q"]}])", false,
            "9007199254740993:|@3 0:|@0 0:|q@0"},
    };
    for (auto& c : cases) {
        Json reply = {{"rt", 1}, {"last_id", 33}, {"comment_list", Json::parse(c.comments)}};
        int calls = 0;
        DuelingDetailModel::threadPageReply(reply, DuelingDetailModel::PageForm::Current, c.turn,
            [&](bool ok, const auto& rows, std::int64_t cursor, const Json&, std::int64_t) {
                ++calls;
                ASSERT_TRUE(ok && rows) << c.name;
                EXPECT_EQ(describe(*rows), c.rows) << c.name;
                EXPECT_EQ(cursor, 33) << c.name;
            });
        EXPECT_EQ(calls, 1);
    }
}

TEST(DuelingDetailRowsTest, OlderPagesComputeTheirCursor)
{
    // The last_id of 99 is a decoy, since these page forms do not take their cursor from it.
    // Comments 1 and 3 have empty text and no pictures, so the rows all come from comment 2. The
    // cursor is nevertheless 3 when unturned, and 2 when turned.
    Json reply = Json::parse(R"({"rt": 1, "last_id": 99, "owner_info": {"id": 9007199254740993},
        "comment_list": [{"id": 1, "content": ""}, {"id": 2, "content": "t", "emotions": ["a", "b"], "publish_time": 5,
        "commenter_info": {"id": 8}}, {"id": 3, "content": ""}]})");
    // OlderFurther differs from Older in two ways: later pictures keep the time, so b shows 5 and
    // not a dash, and the rows' ownerId stays 0 where Older takes the commenter's 8. The
    // callback's owner comes from owner_info in both.
    struct Case {
        DuelingDetailModel::PageForm form;
        bool turn;
        std::int64_t cursor;
        const char* rows;
        std::int64_t ownerId;
    } cases[] = {
        {DuelingDetailModel::PageForm::Older, true, 2, "2:t|@5 2:t|a@5 2:t|b@-", 8},
        {DuelingDetailModel::PageForm::Older, false, 3, "2:t|@5 2:t|a@5 2:t|b@-", 8},
        {DuelingDetailModel::PageForm::OlderFurther, true, 2, "2:t|@5 2:t|a@5 2:t|b@5", 0},
    };
    for (auto& c : cases) {
        int calls = 0;
        DuelingDetailModel::threadPageReply(reply, c.form, c.turn, [&](bool ok, const auto& rows, std::int64_t cursor, const Json&, std::int64_t owner) {
            ++calls;
            ASSERT_TRUE(ok && rows);
            EXPECT_EQ(cursor, c.cursor);
            EXPECT_EQ(describe(*rows), c.rows);
            EXPECT_EQ(owner, 9007199254740993LL);
            EXPECT_EQ(rows->front()->ownerId, c.ownerId);
        });
        EXPECT_EQ(calls, 1) << c.cursor;
    }
}

TEST_F(DuelingDetailModelTest, FailuresGiveNoRowsAndAReplyShapedDictionary)
{
    const std::string path = "/api/theme/topic/7";
    for (auto& c : failureCases()) {
        serve(path, c);
        int calls = 0;
        DuelingDetailModel::newApiGetDuelingDetailWithPostListId(7, 0, 1, true,
            [&](bool ok, const auto& rows, std::int64_t cursor, const Json& reply, std::int64_t owner) {
                ++calls;
                EXPECT_FALSE(ok) << c.name;
                EXPECT_FALSE(rows) << c.name;
                EXPECT_EQ(cursor, 0) << c.name;
                EXPECT_EQ(owner, 0) << c.name;
                // With no reply to hand on, the caller gets a dictionary made for the purpose,
                // whose message starts with the error prefix. A body that did arrive is passed on
                // with its contents unchanged.
                if (!c.body || !*c.body) {
                    EXPECT_TRUE(reply.value("message", "").starts_with("错误：")) << c.name;
                } else {
                    EXPECT_EQ(reply, Json::parse(c.body)) << c.name;
                }
            });
        waitForOneCall(calls);
    }
}

TEST_F(DuelingDetailModelTest, AnnouncementRows)
{
    int calls = 0;
    DuelingDetailModel::getDuelingDetailWithAid(52, [&](bool ok, const auto& rows, const Json&) {
        ++calls;
        ASSERT_TRUE(ok && rows);
        // Unlike in a thread, the picture rows of an announcement have empty content, and the last
        // one still carries the publish time.
        ASSERT_EQ(rows->size(), 3u); // its text and two pictures
        EXPECT_FALSE((*rows)[0]->content.empty());
        EXPECT_EQ((*rows)[0]->emotionString, "");
        EXPECT_EQ((*rows)[1]->content, "");
        EXPECT_FALSE((*rows)[1]->emotionString.empty());
        EXPECT_EQ((*rows)[2]->publishTime, (*rows)[0]->publishTime);
        EXPECT_FALSE((*rows)[2]->name.empty());
    });
    waitForOneCall(calls);

    calls = 0;
    // Empty text makes no row here either, so two pictures give two rows and not three, and the
    // second keeps the time 4.
    DuelingDetailModel::announceReply(Json::parse(R"({"rt": 1, "announce_info": {"content": "", "emotions": ["a", "b"], "publish_time": 4}})"),
        [&](bool ok, const auto& rows, const Json&) {
            ++calls;
            ASSERT_TRUE(ok && rows);
            ASSERT_EQ(rows->size(), 2u);
            EXPECT_EQ((*rows)[0]->content, "");
            EXPECT_EQ((*rows)[1]->emotionString, "b");
            EXPECT_EQ((*rows)[1]->publishTime, 4);
        });
    EXPECT_EQ(calls, 1);
}

} // namespace
