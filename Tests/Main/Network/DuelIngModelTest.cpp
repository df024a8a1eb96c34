/*
 * Checks the square's feed requests: the path and cursor each sends, and how a reply's list,
 * activities, pinned posts, user record and last_id reach the callback. Some feeds splice the
 * activities into the list before handing it over, and pinned posts come from the reply or from
 * LoginModel's shared topPostsArr. That array outlives a single request: the first-page feed
 * writes it and the essence feed reads it, so the order of those calls matters. Two helpers turn
 * letters into list entries and back, so that expected positions can be read off a string.
 */
#include "Main/Network/DuelIngModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ReplyReader.h"
#include "WrapperFixture.h"

using namespace mirel;
using kit::Json;

namespace {

class DuelIngModelTest : public test::WrapperFixture {};

// Shows a list as one word: a string stands for itself, an object for its "n", and an object
// without "n" for a question mark.
std::string letters(const Json& list)
{
    std::string out;
    for (auto& item : list)
        out += item.is_string() ? item.get<std::string>() : item.value("n", "?");
    return out;
}

Json entries(const char* names)
{
    Json list = Json::array();
    for (const char* c = names; *c; ++c)
        list.push_back(Json{{"n", std::string(1, *c)}});
    return list;
}

TEST_F(DuelIngModelTest, SendsEachFeedWithItsPathAndCursor)
{
    int calls = 0;
    auto user = [&calls](bool, const Json&, const auto&, const auto&, std::int64_t, const ReplyResult&) { ++calls; };
    auto feed = [&calls](bool, const Json&, const auto&, std::int64_t, const ReplyResult&) { ++calls; };
    // The cursor -1 becomes 18446744073709551615, its unsigned 64-bit reading, for the first page,
    // but stays -1 for the recommended and leaders' feeds. A cursor of 0 is left out. In the
    // essence call with two numbers the second picks the route, 0 for the plaza and 3 for the
    // essence. Paths are compared exactly, so a doubled or closing slash is part of what is
    // expected.
    struct Case {
        std::function<void()> send;
        const char* path;
        const char* query;
    } cases[] = {
        {[&] { DuelIngModel::getDuelingRecommendgetDuelingFirstPageDataWithLastId(-1, user); }, "/api//theme/plaza", "last_id=18446744073709551615"},
        {[&] { DuelIngModel::getDuelingRecommendgetDuelingFirstPageDataWithLastId(0, user); }, "/api//theme/plaza", ""},
        {[&] { DuelIngModel::getDuelingEssenceDataWithLastId(77, feed); }, "/api/theme/plaza/essence", "last_id=77"},
        {[&] { DuelIngModel::getDuelingDoraemonsRecommendDataWithLastId(9007199254740993, feed); },
            "/api/area/recommend/cherrypick", "last_id=9007199254740993"},
        {[&] { DuelIngModel::getDuelingEssenceDataWithLastId(0, 0, feed); }, "/api/theme/plaza", ""},
        {[&] { DuelIngModel::getDuelingEssenceDataWithLastId(0, 3, feed); }, "/api/theme/plaza/essence", ""},
        {[&] { DuelIngModel::getDuelingAllContentDataWithLastId(5, user); }, "/api//theme/plaza/", "last_id=5"},
        {[&] { DuelIngModel::getDuelingRecommendDataWithLastId(-1, user); }, "/api/area/recommend/index", "last_id=-1"},
        {[&] { DuelIngModel::getDuelingLeaderEssenceDataWithLastId(-1, feed); }, "/api/area/recommend/cherrypick", "last_id=-1"},
        {[&] { DuelIngModel::getNewMessageHintRequestWithBlock([&](bool, const ReplyResult&) { ++calls; }); }, "/api/user/message/news", ""},
    };
    for (auto& c : cases) {
        auto sent = sentBy(c.send, calls);
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.path, c.path);
        EXPECT_EQ(sent.query, c.query) << c.path;
        EXPECT_EQ(sent.header("ticket"), ticket);
    }
}

TEST_F(DuelIngModelTest, MarkersWaitForATicket)
{
    // The removal must succeed, or the request below could go out with a ticket and the test would
    // say nothing about waiting for one.
    ASSERT_TRUE(AppSettings::remove(SettingsKeys::ticketStr));
    int calls = 0;
    DuelIngModel::getNewMessageHintRequestWithBlock([&](bool, const ReplyResult&) { ++calls; });
    settle(0.2);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(apiRequests().empty());
}

TEST_F(DuelIngModelTest, FirstPageOfTheServer)
{
    int calls = 0;
    DuelIngModel::getDuelingRecommendgetDuelingFirstPageDataWithLastId(0,
        [&](bool ok, const Json& list, const auto& tops, const auto& userInfo, std::int64_t next, const ReplyResult& result) {
            ++calls;
            ASSERT_TRUE(ok && tops && userInfo);
            EXPECT_EQ(list.size(), 20u + 3u); // a page and the three activities
            // With 20 posts the first two activities sit at 2 and 9. The third goes in two places
            // before the end of the 22 entries, at 20, which is the final size 23 minus 3.
            EXPECT_TRUE(list[2].contains("act_nu"));
            EXPECT_TRUE(list[9].contains("act_nu"));
            EXPECT_TRUE(list[list.size() - 3].contains("act_nu"));
            // The reply inside the result carries the activities too, so reading it raw shows the
            // same list as the callback argument.
            EXPECT_EQ(ReplyReader::replyOf(result)["list"], list);
            EXPECT_EQ(tops->size(), 2u);
            EXPECT_EQ(userInfo->userInfoModelId, userId);
            EXPECT_GT(next, 1LL << 53);
        });
    waitForOneCall(calls);
    EXPECT_EQ(LoginModel::shareLoginModel().topPostsArr.size(), 2u);
}

TEST(DuelIngActivitiesTest, EntriesGoToTheirPositions)
{
    // With firstPage false the slots are 2, 9 and 17, counted in the list as it grows, and a
    // fourth activity is dropped. With firstPage true the third goes two entries before the end
    // instead: ten posts plus x and y make twelve, so z lands at 10. A slot past the end appends,
    // hence "axyz". With no posts x and y fill 0 and 1, and z goes to 2 - 2 = 0, giving "zxy".
    struct Case {
        const char* list;
        const char* acts;
        bool firstPage;
        const char* expected;
    } cases[] = {
        {"abcdefghij", "xy", false, "abxcdefghyij"},
        {"abcdefghij", "xyz", true, "abxcdefghyzij"},
        {"abcdefghijklmnopqrstu", "xyzw", false, "abxcdefghyijklmnozpqrstu"},
        {"a", "xyz", false, "axyz"},
        {"", "xyz", true, "zxy"},
        {"abc", "", true, "abc"},
    };
    for (auto& c : cases) {
        Json list = entries(c.list);
        DuelIngModel::insertActivities(list, entries(c.acts), c.firstPage);
        EXPECT_EQ(letters(list), c.expected) << c.list << " + " << c.acts;
    }
    // The number is not inserted but still uses up slot 2, so x aims for slot 9 and lands at the
    // end. Dropping the number beforehand would give "abxc".
    Json list = entries("abc");
    DuelIngModel::insertActivities(list, Json::parse(R"([1, {"n": "x"}])"), false);
    EXPECT_EQ(letters(list), "abcx");
}

TEST_F(DuelIngModelTest, EssenceShowsThePinnedPostsTheFirstPageKept)
{
    // The sticky number 3 is no dictionary and is dropped, which leaves two posts for the session.
    // With neither user_info nor last_id in this reply, the record is absent and the cursor 0.
    answer("/api//theme/plaza", R"({"rt": 1, "list": [], "sticky": [{"id": 9007199254740993, "ti": "A"}, {"id": 2, "ti": "B"}, 3]})");
    // Posts 7 and 8 are decoys: the essence feed must show the session's two posts and ignore the
    // sticky and top of its own reply. A null last_id reads as 0.
    answer("/api/theme/plaza/essence", R"({"rt": 1, "list": [{"id": 1}], "sticky": [{"id": 7}], "top": [{"id": 8}], "last_id": null})");
    int calls = 0;
    DuelIngModel::getDuelingRecommendgetDuelingFirstPageDataWithLastId(0,
        [&](bool ok, const Json&, const auto&, const auto& userInfo, std::int64_t next, const ReplyResult&) {
            ++calls;
            EXPECT_TRUE(ok);
            EXPECT_FALSE(userInfo);
            EXPECT_EQ(next, 0);
        });
    waitForOneCall(calls);
    // The essence request may only start after the wait above, once the first reply has filled the
    // session's array.
    calls = 0;
    DuelIngModel::getDuelingEssenceDataWithLastId(0, [&](bool ok, const Json& list, const auto& tops, std::int64_t next, const ReplyResult&) {
        ++calls;
        ASSERT_TRUE(ok && tops);
        ASSERT_EQ(tops->size(), 2u);
        EXPECT_EQ((*tops)[0]->topPostModelId, 9007199254740993LL);
        EXPECT_EQ((*tops)[1]->title, "B");
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(next, 0);
    });
    waitForOneCall(calls);
}

// The square's page comes read once: its posts are the list's dictionaries in order, the
// activity among them, and the positional form of the same feed hands out the same list.
TEST_F(DuelIngModelTest, SquarePageCarriesItsPostsReadOnce)
{
    // The activity takes index 2 while the number 7 still counts, giving 1, 7, 90, 2, 3. Only then
    // do the posts leave the number out, giving 1, 90, 2, 3. Dropping 7 first would put 90 after
    // 2.
    answer("/api//theme/plaza", R"({"rt": 1, "last_id": 4, "list": [{"id": 1}, 7, {"id": 2}, {"id": 3}], "act": [{"id": 90, "act_nu": 5}]})");
    int calls = 0;
    std::string pageList;
    DuelIngModel::getSquarePage(DuelIngModel::SquareFeed::All, 0, [&](const DuelIngModel::FeedPage& page) {
        ++calls;
        ASSERT_TRUE(page.success);
        std::vector<std::int64_t> ids;
        for (const auto& post : page.posts)
            ids.push_back(post->postListModelId);
        EXPECT_EQ(ids, (std::vector<std::int64_t> {1, 90, 2, 3})) << "the number is no post";
        EXPECT_EQ(page.posts[1]->actNu, 5);
        EXPECT_EQ(page.lastId, 4);
        pageList = page.list.dump();
    });
    waitForOneCall(calls);
    calls = 0;
    DuelIngModel::getDuelingRecommendgetDuelingFirstPageDataWithLastId(0,
        [&](bool ok, const Json& list, const auto&, const auto&, std::int64_t next, const ReplyResult&) {
            ++calls;
            EXPECT_TRUE(ok);
            EXPECT_EQ(list.dump(), pageList);
            EXPECT_EQ(next, 4);
        });
    waitForOneCall(calls);
}

// The seven square feeds read one and the same reply each their own way: where the pinned posts
// come from, where the activities go, whether a user record is made, and whether the "sticky"
// posts are kept for the essence feed.
TEST_F(DuelIngModelTest, EachFeedReadsItsReplyByItsOwnRules)
{
    // Twenty posts are enough to tell the two placements of Z apart: the first page puts it at 20,
    // two posts from the end, and the essence feeds at 17. Each source of pinned posts has an id
    // of its own, so the id seen names the source.
    const std::string reply = R"({"rt": 1, "last_id": 5, "list": )" + entries("abcdefghijklmnopqrst").dump()
        + R"(, "act": [{"n": "X"}, {"n": "Y"}, {"n": "Z"}], "sticky": [{"id": 1}], "top": [{"id": 2}], "user_info": {"id": 77}})";
    const char* plain = "abcdefghijklmnopqrst";
    const char* firstPage = "abXcdefghYijklmnopqrZst";
    const char* essence = "abXcdefghYijklmnoZpqrst";
    struct Seen {
        int calls = 0;
        std::string list;
        std::int64_t pinned = -1;
        std::optional<std::int64_t> user;
        std::int64_t cursor = 0;
    } seen;
    auto user = [&](bool ok, const Json& list, const auto& tops, const auto& info, std::int64_t next, const ReplyResult&) {
        ++seen.calls;
        EXPECT_TRUE(ok);
        seen.list = letters(list);
        // A count other than one gives -1, so a feed that mixed two sources would match no case.
        seen.pinned = tops && tops->size() == 1 ? (*tops)[0]->topPostModelId : -1;
        seen.user = info ? std::optional<std::int64_t>(info->userInfoModelId) : std::nullopt;
        seen.cursor = next;
    };
    // Feeds without a user record share the recording lambda by passing a null pointer, which it
    // stores as nullopt.
    auto feed = [&](bool ok, const Json& list, const auto& tops, std::int64_t next, const ReplyResult& result) {
        user(ok, list, tops, std::shared_ptr<UserInfoModel>(), next, result);
    };
    // Two calls use the cherrypick path and both show the sticky post, yet they differ otherwise:
    // the recommended one inserts activities and leaves the session alone, while the leaders' one
    // leaves the list plain and stores the sticky post in the session.
    struct Case {
        const char* name;
        const char* path;
        std::function<void()> send;
        std::int64_t pinned;           // 1 "sticky", 2 "top", 3 the session's
        const char* list;
        std::optional<std::int64_t> user;
        std::int64_t sessionAfter;     // the session's pinned post afterwards
    } cases[] = {
        {"first page", "/api//theme/plaza", [&] { DuelIngModel::getDuelingRecommendgetDuelingFirstPageDataWithLastId(0, user); }, 1, firstPage, 77, 1},
        {"essence", "/api/theme/plaza/essence", [&] { DuelIngModel::getDuelingEssenceDataWithLastId(0, feed); }, 3, essence, std::nullopt, 3},
        {"recommended cherry-pick", "/api/area/recommend/cherrypick", [&] { DuelIngModel::getDuelingDoraemonsRecommendDataWithLastId(0, feed); },
            1, essence, std::nullopt, 3},
        {"essence by type", "/api/theme/plaza/essence", [&] { DuelIngModel::getDuelingEssenceDataWithLastId(0, 1, feed); }, 2, plain, std::nullopt, 3},
        {"all content", "/api//theme/plaza/", [&] { DuelIngModel::getDuelingAllContentDataWithLastId(0, user); }, 2, plain, 77, 3},
        {"recommended", "/api/area/recommend/index", [&] { DuelIngModel::getDuelingRecommendDataWithLastId(0, user); }, 2, plain, 77, 3},
        {"leaders' essence", "/api/area/recommend/cherrypick", [&] { DuelIngModel::getDuelingLeaderEssenceDataWithLastId(0, feed); },
            1, plain, std::nullopt, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The session is primed with post 3 in each round, because the first-page and leaders'
        // feeds overwrite it and the next case would inherit post 1.
        auto session = std::make_shared<TopPostModel>();
        session->topPostModelId = 3;
        LoginModel::shareLoginModel().topPostsArr = {session};
        server.clearMisbehavioursForTesting();
        answer(c.path, reply);
        seen = {};
        c.send();
        waitForOneCall(seen.calls);
        EXPECT_EQ(seen.pinned, c.pinned);
        EXPECT_EQ(seen.list, c.list);
        EXPECT_EQ(seen.user, c.user);
        EXPECT_EQ(seen.cursor, 5);
        ASSERT_EQ(LoginModel::shareLoginModel().topPostsArr.size(), 1u);
        EXPECT_EQ(LoginModel::shareLoginModel().topPostsArr[0]->topPostModelId, c.sessionAfter);
    }
}

TEST_F(DuelIngModelTest, UserRecordWhenPresentOrAlways)
{
    // A success with nothing usable in it: the string in place of the list gives an empty array,
    // absent pinned posts give an empty list, and this feed makes a user record with id 0 even
    // without user_info, where the first page hands over none.
    answer("/api//theme/plaza/", R"({"rt": 1, "list": "oops"})");
    int calls = 0;
    DuelIngModel::getDuelingAllContentDataWithLastId(0, [&](bool ok, const Json& list, const auto& tops, const auto& userInfo, std::int64_t, const ReplyResult&) {
        ++calls;
        EXPECT_TRUE(ok);
        EXPECT_TRUE(list.is_array() && list.empty());
        ASSERT_TRUE(tops);
        EXPECT_TRUE(tops->empty());
        ASSERT_TRUE(userInfo);
        EXPECT_EQ(userInfo->userInfoModelId, 0);
    });
    waitForOneCall(calls);
}

TEST_F(DuelIngModelTest, FailuresLeaveEverythingAbsent)
{
    const std::string path = "/api/area/recommend/index";
    for (auto& c : failureCases()) {
        serve(path, c);
        int calls = 0;
        DuelIngModel::getDuelingRecommendDataWithLastId(0,
            [&](bool ok, const Json& list, const auto& tops, const auto& userInfo, std::int64_t next, const ReplyResult& result) {
                ++calls;
                EXPECT_FALSE(ok) << c.name;
                EXPECT_TRUE(list.is_null()) << c.name;
                EXPECT_FALSE(tops) << c.name;
                EXPECT_FALSE(userInfo) << c.name;
                // A failure gives -1, which keeps it apart from the 0 of a success without
                // last_id.
                EXPECT_EQ(next, -1) << c.name;
                EXPECT_EQ(ReplyReader::isError(result), !c.body || !*c.body) << c.name;
            });
        waitForOneCall(calls);
    }
}

} // namespace
