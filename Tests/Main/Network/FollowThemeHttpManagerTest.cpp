/*
 * Checks the requests for following themes, reading theme pages, listing members and asking about
 * an application, together with the way their replies are read. The network tests send to the test
 * server, wait for one callback and compare either the recorded request or the returned models;
 * the last test passes JSON directly to the reply handlers. Results share a pattern: a success
 * flag, models that may be null after a failure, sometimes a cursor for the next page, and the
 * reply as JSON. Follow and unfollow change the server's state, so their steps depend on the order
 * in which they run.
 */
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/ReplyReader.h"
#include "WrapperFixture.h"

using namespace mirel;
using kit::Json;

namespace {

class FollowThemeHttpManagerTest : public test::WrapperFixture {};

TEST_F(FollowThemeHttpManagerTest, SendsEachRequestAsItsServerExpects)
{
    int calls = 0;
    // The callbacks differ in shape but share one counter; for this test it is enough that each
    // request ends.
    auto done = [&calls](bool, const Json&) { ++calls; };
    auto page = [&calls](bool, const auto&, const auto&, std::int64_t, const Json&) { ++calls; };
    // Query and body are compared as raw text, which also fixes the escaping and the order of the
    // fields. The form fields are sorted by name, not by argument order, and the "&" in the
    // subject becomes %26 so that it cannot start another field.
    struct Case {
        std::function<void()> send;
        const char* method;
        const char* path;
        // A last id of 0 leaves the query empty. An id of -1 is written as unsigned 64-bit, 2^64 -
        // 1 = 18446744073709551615.
        const char* query;
        const char* body;
    } cases[] = {
        {[&] { FollowThemeHttpManager::getFollowThemeDataListWithBlock([&](bool, auto&, auto&, auto&) { ++calls; }); },
            "GET", "/api/area/theme/index", "", ""},
        {[&] { FollowThemeHttpManager::getUnFollowThemeDataListWithBlock([&](bool, auto&, auto&) { ++calls; }); },
            "GET", "/api/theme/follow/list/un", "", ""},
        {[&] { FollowThemeHttpManager::followThemeDoneWithThemeID(12, done); }, "POST", "/api/theme/follow/12/add", "", ""},
        {[&] { FollowThemeHttpManager::deleteThemeDoneWithThemeID(9007199254740993, done); },
            "POST", "/api/theme/follow/9007199254740993/del", "", ""},
        {[&] { FollowThemeHttpManager::establishThemeDoneWithThemeName("我", "12345", "介绍", "主题&", "理由", [&](bool, auto&, auto&) { ++calls; }); },
            "POST", "/api/activity/assist_admin/information", "",
            "introduction=%E4%BB%8B%E7%BB%8D&name=%E6%88%91&qq=12345&reason=%E7%90%86%E7%94%B1&subject=%E4%B8%BB%E9%A2%98%26"},
        {[&] { FollowThemeHttpManager::checkinRejectStatusWithBlock([&](long, bool, auto&, auto&) { ++calls; }); },
            "GET", "/api/activity/assist_admin/checkin_status", "", ""},
        {[&] { FollowThemeHttpManager::getAllFollowThemeWithThemeId(2, 0, page); }, "GET", "/api/theme/2/topic/home", "", ""},
        {[&] { FollowThemeHttpManager::getEssenceFollowThemeWithThemeId(2, -1, page); },
            "GET", "/api/theme/2/topic/essence", "last_id=18446744073709551615", ""},
        {[&] { FollowThemeHttpManager::getWallPicFollowThemeWithThemeId(2, 77, [&](bool, auto&, std::int64_t, auto&) { ++calls; }); },
            "GET", "/api/theme/2/emotion/wall", "last_id=77", ""},
        {[&] { FollowThemeHttpManager::getMembercSummaryFollowThemeWithThemeId(2, [&](bool, auto&, auto&) { ++calls; }); },
            "GET", "/api/theme/2/member/summary", "", ""},
        {[&] { FollowThemeHttpManager::getMembercListFollowThemeWithThemeId(2, 10005, [&](bool, auto&, std::int64_t, auto&) { ++calls; }); },
            "GET", "/api/theme/2/member/list", "last_id=10005", ""},
    };
    for (auto& c : cases) {
        // Each request is made and recorded before the next one starts, so every row is compared
        // with its own request.
        auto sent = sentBy(c.send, calls);
        EXPECT_EQ(sent.method, c.method) << c.path;
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.query, c.query) << c.path;
        EXPECT_EQ(sent.body, c.body) << c.path;
        EXPECT_EQ(sent.header("ticket"), ticket) << c.path;
    }
}

TEST_F(FollowThemeHttpManagerTest, FollowsAThemeOnceAndReadsItsPage)
{
    int calls = 0;
    // Optional, so that a callback that never ran can be told from one that delivered an empty
    // list.
    std::optional<ModelList<FindThemeModel>> unfollowed;
    FollowThemeHttpManager::getUnFollowThemeDataListWithBlock([&](bool ok, const auto& themes, const Json&) {
        ++calls;
        EXPECT_TRUE(ok);
        unfollowed = themes;
    });
    waitForOneCall(calls);
    ASSERT_TRUE(unfollowed && !unfollowed->empty());
    // A theme not yet followed is needed, or the first follow below would already be refused as a
    // repeat.
    std::int64_t themeId = unfollowed->front()->themeid;

    // The steps build on each other: follow, follow again, unfollow, unfollow again. The second of
    // each kind must be refused with the server's message, and at the end the theme is not
    // followed, which the page check below relies on.
    struct Step {
        bool follow;
        bool success;
        const char* message;
    } steps[] = {{true, true, ""}, {true, false, "不可重复关注"}, {false, true, ""}, {false, false, "还没有关注这个主题"}};
    for (auto& step : steps) {
        calls = 0;
        Json reply;
        // Starts as the opposite of what is expected, so the check passes only if the callback set
        // it.
        bool success = !step.success;
        auto block = [&](bool ok, const Json& r) {
            ++calls;
            success = ok;
            reply = r;
        };
        if (step.follow)
            FollowThemeHttpManager::followThemeDoneWithThemeID(themeId, block);
        else
            FollowThemeHttpManager::deleteThemeDoneWithThemeID(themeId, block);
        waitForOneCall(calls);
        EXPECT_EQ(success, step.success);
        // A reply without a "message" reads as "", which is what the successful steps expect.
        EXPECT_EQ(reply.value("message", ""), step.message);
    }

    calls = 0;
    FollowThemeHttpManager::getAllFollowThemeWithThemeId(themeId, 0, [&](bool ok, const auto& head, const auto& posts, std::int64_t next, const Json&) {
        ++calls;
        ASSERT_TRUE(ok && head && posts);
        EXPECT_EQ(head->themeId, themeId);
        EXPECT_FALSE(head->title.empty());
        // Holds because the steps above ended with an unfollow.
        EXPECT_FALSE(head->isFollow);
        ASSERT_FALSE(posts->empty());
        for (auto& p : *posts) {
            EXPECT_GT(p->postListModelId, 1LL << 53);
            // Posts on a theme's own page do not carry the theme's name; the head has the title.
            EXPECT_EQ(p->themeStr, "");
        }
        // The cursor is either -1 or the id of the last post on the page, from which the next page
        // goes on.
        EXPECT_TRUE(next == -1 || next == posts->back()->postListModelId);
    });
    waitForOneCall(calls);
}

TEST_F(FollowThemeHttpManagerTest, MembersComeInTheirGroups)
{
    int calls = 0;
    FollowThemeHttpManager::getMembercSummaryFollowThemeWithThemeId(2, [&](bool ok, const auto& groups, const Json&) {
        ++calls;
        ASSERT_TRUE(ok && groups && groups->founder);
        ASSERT_FALSE(groups->administrators->memberArr.empty());
        // This compares pointers: the founder is the same object in both places, not a copy, and
        // leads the administrators.
        EXPECT_EQ(groups->administrators->memberArr.front(), groups->founder);
        EXPECT_EQ(groups->administrators->memberLevel, 1);
        EXPECT_EQ(groups->members->memberLevel, 0);
        EXPECT_FALSE(groups->members->memberArr.empty());
    });
    waitForOneCall(calls);

    calls = 0;
    std::int64_t next = 0;
    FollowThemeHttpManager::getMembercListFollowThemeWithThemeId(2, 0, [&](bool ok, const auto& sections, std::int64_t cursor, const Json&) {
        ++calls;
        ASSERT_TRUE(ok && sections);
        // The first page has two sections: the founder with the administrators, then the ordinary
        // members.
        ASSERT_EQ(sections->size(), 2u);
        EXPECT_EQ((*sections)[0].front()->memberLevel, 2);
        // Starts at 1 because the founder at index 0 has level 2, while the administrators after
        // it have level 1.
        for (std::size_t i = 1; i < (*sections)[0].size(); ++i)
            EXPECT_EQ((*sections)[0][i]->memberLevel, 1);
        for (auto& m : (*sections)[1])
            EXPECT_EQ(m->memberLevel, 0);
        next = cursor;
    });
    waitForOneCall(calls);
    // Only a positive cursor leads to another page, so this part runs only if the seed data has
    // enough members.
    if (next > 0) {
        // Further pages list members only.
        calls = 0;
        FollowThemeHttpManager::getMembercListFollowThemeWithThemeId(2, next, [&](bool ok, const auto& sections, std::int64_t, const Json&) {
            ++calls;
            ASSERT_TRUE(ok && sections);
            // With the founder and administrators left out, the members move from section 1 to
            // section 0. A caller cannot rely on a fixed index across pages.
            ASSERT_EQ(sections->size(), 1u);
            EXPECT_EQ((*sections)[0].front()->memberLevel, 0);
        });
        waitForOneCall(calls);
    }
}

TEST_F(FollowThemeHttpManagerTest, FailuresArriveAsReplyShapedDictionaries)
{
    const std::string path = "/api/theme/3/topic/essence";
    for (auto& c : failureCases()) {
        serve(path, c);
        int calls = 0;
        FollowThemeHttpManager::getEssenceFollowThemeWithThemeId(3, 0, [&](bool ok, const auto& head, const auto& posts, std::int64_t next, const Json& reply) {
            ++calls;
            EXPECT_FALSE(ok) << c.name;
            // Unlike a successful but empty page, a failure gives null for both head and posts,
            // and -1 as the cursor.
            EXPECT_FALSE(head) << c.name;
            EXPECT_FALSE(posts) << c.name;
            EXPECT_EQ(next, -1) << c.name;
            // Fatal, because the lookups by key below need an object.
            ASSERT_TRUE(reply.is_object()) << c.name;
            // Without a body there is no reply to hand on, so the callback gets one in the same
            // form: "rt" 0 and a message that starts with the error prefix. A reply that did
            // arrive is passed on unchanged, even though it counts as a failure.
            if (!c.body || !*c.body) {
                EXPECT_EQ(reply["rt"], 0) << c.name;
                EXPECT_TRUE(reply.value("message", "").starts_with("错误：")) << c.name;
            } else {
                EXPECT_EQ(reply, Json::parse(c.body)) << c.name;
            }
        });
        waitForOneCall(calls);
    }
}

TEST_F(FollowThemeHttpManagerTest, ApplicationStatusIsReportedEvenWhenRefused)
{
    const std::string path = "/api/activity/assist_admin/checkin_status";
    // Success depends on "rt" being 1 alone, and the status is read independently of it: "rt" 0
    // with status 1 still reports 1. The text "2" is read as 2, whereas null, "passed" and [0]
    // give -1. A "rej" that is not text becomes an empty string.
    struct Case {
        const char* body; // nullptr: transport failure
        long status;
        bool success;
        const char* rej;
    } cases[] = {
        {R"({"rt": 0, "status": 1, "rej": "R"})", 1, false, "R"},
        {R"({"rt": 1, "status": "2"})", 2, true, ""},
        {R"({"rt": 1, "status": null, "rej": 5})", -1, true, ""},
        {R"({"rt": 3, "status": 0})", 0, false, ""},
        // Without an explicit status there is none: 0 would read as a passed application.
        {R"({"rt": 0, "message": "login first"})", -1, false, ""},
        {R"({"rt": 1})", -1, true, ""},
        {R"({"rt": 1, "status": "passed"})", -1, true, ""},
        {R"({"rt": 1, "status": [0]})", -1, true, ""},
        {nullptr, -1, false, "网络错误"},
    };
    for (auto& c : cases) {
        // Cleared first, so that the answer set for the previous row cannot affect this one.
        server.clearMisbehavioursForTesting();
        if (c.body)
            answer(path, c.body);
        else
            failTransport(path);
        int calls = 0;
        FollowThemeHttpManager::checkinRejectStatusWithBlock([&](long status, bool ok, const std::string& rej, const Json& reply) {
            ++calls;
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(ok, c.success);
            EXPECT_EQ(rej, c.rej);
            // True for the transport failure as well, where the server sent nothing.
            EXPECT_TRUE(reply.is_object());
        });
        waitForOneCall(calls);
    }
}

TEST(FollowThemeRepliesTest, MemberGroupsAndCursors)
{
    // Each reply handler must call back, once: count them, so a handler that never calls
    // cannot pass.
    int calls = 0;
    FollowThemeHttpManager::summaryReply(Json::parse(R"({"rt": 1, "c": {"id": 1, "n": "f"},
        "a": {"c": 2, "l": [{"id": 2}, {"id": 3}]}})"), [&](bool ok, const auto& groups, const Json&) {
        ++calls;
        ASSERT_TRUE(ok && groups);
        // The entry under the top-level "c" goes in front of the two from the list: ids 1, 2, 3.
        // The reply has no "m", yet the members group exists and is empty.
        ASSERT_EQ(groups->administrators->memberArr.size(), 3u);
        EXPECT_EQ(groups->administrators->memberArr[0]->userId, 1);
        EXPECT_EQ(groups->administrators->memberArr[2]->userId, 3);
        EXPECT_TRUE(groups->members->memberArr.empty());
    });
    FollowThemeHttpManager::memberListReply(Json::parse(R"({"rt": 1, "c": {"id": 9007199254740993, "n": "f"}})"),
        [&](bool ok, const auto& sections, std::int64_t cursor, const Json&) {
            ++calls;
            ASSERT_TRUE(ok && sections);
            // Only sections with someone in them are delivered: a lone founder makes one section,
            // and the absent members add none.
            ASSERT_EQ(sections->size(), 1u);
            ASSERT_EQ((*sections)[0].size(), 1u);
            EXPECT_EQ((*sections)[0][0]->userId, 9007199254740993LL);
            EXPECT_EQ(cursor, 0);
        });
    // All three groups have the wrong type. The reply still succeeds because "rt" is 1, and the
    // list of sections is empty but not null.
    FollowThemeHttpManager::memberListReply(Json::parse(R"({"rt": 1, "c": "nobody", "a": [], "m": {"l": "x"}})"),
        [&](bool ok, const auto& sections, std::int64_t, const Json&) {
            ++calls;
            ASSERT_TRUE(ok && sections);
            EXPECT_TRUE(sections->empty());
        });
    FollowThemeHttpManager::themePageReply(Json::parse(R"({"rt": 1, "last_id": null, "info": 3, "list": [{"id": "12", "th": "x", "td": 4}]})"),
        [&](bool ok, const auto& head, const auto& posts, std::int64_t cursor, const Json&) {
            ++calls;
            ASSERT_TRUE(ok && head && posts);
            // A null "last_id" reads as 0, not as the -1 of a failure.
            EXPECT_EQ(cursor, 0);
            // An "info" that is not an object still gives a head, with its initial values.
            EXPECT_EQ(head->themeId, 0);
            ASSERT_EQ(posts->size(), 1u);
            EXPECT_EQ((*posts)[0]->postListModelId, 12);
            // The "th" and "td" of the entry are not taken over, so both theme fields keep their
            // initial values.
            EXPECT_EQ((*posts)[0]->themeStr, "");
            EXPECT_EQ((*posts)[0]->themeId, 0);
        });
    EXPECT_EQ(calls, 4);
}

} // namespace
