#include "Main/AppShell/NewMessagePoll.h"
#include "Main/Duel/SquareFixture.h"

#include "Kit/Core/JsonModel.h"
#include "Main/Network/LoginModel.h"
#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/FeedService.h"

using namespace mirel;
using namespace mirel::test;

namespace {
constexpr const char* kAll = "theme/plaza";
constexpr const char* kEssence = "theme/plaza/essence";
constexpr const char* kPicks = "area/recommend/cherrypick";
} // namespace

class SquareFeedsTest : public SquareFixture {};

// The all feed shows its first page three seconds after the reply with the pinned posts above
// the bar; each pull-up asks for the page after the last cursor and appends it, until a page
// says there is none further; a pull-up then asks nothing and the footer says so.
TEST_F(SquareFeedsTest, AllFeedPagesToTheEndWithItsCursor)
{
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    auto& list = *duel->allContentTableView();
    ASSERT_TRUE(list.hasStickyGroup());
    EXPECT_EQ(list.stickyGroup()->size(), 2u);
    EXPECT_EQ(list.kit::TableView::numberOfRowsInSection(0), 2u);
    EXPECT_TRUE(list.isPullDownComplete());
    EXPECT_EQ(sentStartingWith("main_square_detail_pv").size(), 1u);

    std::vector<std::string> expectedCursors {"-"};
    std::int64_t cursor = duel->lastId();
    auto ids = postIds(list);
    ASSERT_EQ(ids.size(), 20u + server.community().board().activities.size()) << "a page of posts with the activities placed in it";
    while (cursor > 0) {
        expectedCursors.push_back(std::to_string(cursor));
        const std::size_t before = asked(kAll).size();
        list.loadMoreAction();
        ASSERT_TRUE(answered(kAll, before + 1, 0.1));
        cursor = duel->lastId();
    }
    EXPECT_EQ(cursorsAsked(kAll), expectedCursors);
    // Every post once (activities, which may point at a post, aside), and every post there is.
    std::vector<std::int64_t> unique;
    for (std::size_t s = 0; s < list.dataList()->size(); ++s) {
        if (auto post = list.postAt(s); post && post->actTag.empty())
            unique.push_back(post->postListModelId);
    }
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << "no page twice";
    EXPECT_EQ(unique.size(), server.community().board().posts.size());
    EXPECT_EQ(postIds(list).size(), unique.size() + server.community().board().activities.size());
    EXPECT_EQ(PagedListFooter::text(*list.moreButton()), "没有更多内容了");

    const std::size_t before = asked(kAll).size();
    list.loadMoreAction();
    settle();
    EXPECT_EQ(asked(kAll).size(), before) << "no further page: nothing asked, the first page least of all";
    EXPECT_TRUE(list.isPullUpComplete());
}

// "精华" empties the list down to the sticky group at once and shows the essence page as soon
// as it comes, under the pinned posts of the last all-feed reply; "掌门推荐" shows its own
// sticky posts. Both page with their own cursors.
TEST_F(SquareFeedsTest, EssenceAndPicksFeedsShowAtOnceAndPageWithTheirOwnCursors)
{
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    auto& list = *duel->allContentTableView();
    const auto pinned = LoginModel::shareLoginModel().topPostsArr;

    tapFeedButton(list, 1);
    EXPECT_EQ(list.dataList()->size(), 1u) << "only the sticky group until the page comes";
    EXPECT_EQ(list.selectIndex(), 1);
    ASSERT_TRUE(answered(kEssence, 1, 0));
    EXPECT_FALSE(duel->isDelay());
    ASSERT_TRUE(list.stickyGroup());
    ASSERT_EQ(list.stickyGroup()->size(), pinned.size());
    for (std::size_t s = 1; s < list.dataList()->size(); ++s) {
        auto post = list.postAt(s);
        ASSERT_TRUE(post);
        if (post->actTag.empty()) {
            EXPECT_EQ(post->fine, 1) << "essence posts only, besides the activities";
        }
    }
    while (duel->essenceLastId() > 0) {
        const std::size_t before = asked(kEssence).size();
        list.loadMoreAction();
        ASSERT_TRUE(answered(kEssence, before + 1, 0));
    }
    auto essenceCursors = cursorsAsked(kEssence);
    EXPECT_EQ(essenceCursors.front(), "-");
    EXPECT_GE(essenceCursors.size(), 2u);

    tapFeedButton(list, 2);
    ASSERT_TRUE(answered(kPicks, 1, 0));
    EXPECT_EQ(list.selectIndex(), 2);
    EXPECT_FALSE(list.isfromAllCon());
    ASSERT_TRUE(list.stickyGroup());
    EXPECT_EQ(list.stickyGroup()->size(), 2u);
    EXPECT_EQ(cursorsAsked(kPicks), (std::vector<std::string> {"-"}));
    if (duel->recommendLastId() > 0) {
        list.loadMoreAction();
        ASSERT_TRUE(answered(kPicks, 2, 0));
        EXPECT_EQ(cursorsAsked(kPicks).size(), 2u);
    }
}

// A feed the user has left while its reply was on its way never takes the list: the new
// feed's posts, sticky rows and cursor stay, also after the old reply's delayed step.
TEST_F(SquareFeedsTest, ASwitchDuringASlowLoadKeepsTheNewFeed)
{
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    auto& list = *duel->allContentTableView();
    misbehave(kEssence, std::nullopt, 1.0);
    tapFeedButton(list, 1);
    tapFeedButton(list, 2);
    ASSERT_TRUE(waitFor([&] { return asked(kPicks).size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return list.dataList()->size() > 1; }));
    const auto shown = postIds(list);
    const auto cursor = duel->recommendLastId();
    // The slow essence reply lands (nothing is in flight any more), then its delayed steps run.
    ASSERT_TRUE(waitFor([&] { return kit::HttpClient::shared().activeCount() == 0; }));
    settle();
    advance(DuelViewController::feedDisplayDelay + 0.1);
    settle();
    EXPECT_EQ(postIds(list), shown);
    EXPECT_EQ(duel->recommendLastId(), cursor);
    EXPECT_EQ(duel->essenceLastId(), 0);
    EXPECT_EQ(list.selectIndex(), 2);
    EXPECT_TRUE(messagesOn(*duel->view()).empty());
}

// A first page that fails ends the list's loading three seconds later and tells why; the list
// stays as it was and a pull-down asks again. Refused, unreadable ("rt" neither 0 nor 1, or
// none), empty and dropped replies each come to that end.
TEST_F(SquareFeedsTest, FailedFirstPagesLeaveAListThatAPullDownRetries)
{
    misbehave(kAll, std::string(R"({"rt":2,"list":[]})"));
    launchAndSignIn();
    auto duel = square();
    ASSERT_TRUE(answered(kAll, 1));
    auto& list = *duel->allContentTableView();
    EXPECT_EQ(list.dataList()->size(), 0u);
    EXPECT_TRUE(list.isPullDownComplete());
    EXPECT_EQ(messagesOn(*duel->view()), (std::vector<std::string> {"抱歉，服务器出错啦！"}));

    struct Case {
        std::optional<std::string> body;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {R"({"rt":0,"message":"服务器维护中"})", {"服务器维护中"}},
        {R"({"list":[]})", {"抱歉，服务器出错啦！"}},
        {R"({"rt":1,"list":[],"last_id":0})", {}},
        {std::nullopt, {"获取Mirel数据失败：没有网络！"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.value_or("dropped"));
        advance(2); // the last heads-up goes
        misbehave(kAll, c.body);
        const std::size_t before = asked(kAll).size();
        list.refreshHeaderDidTriggerRefresh(*list.refreshHeaderView());
        EXPECT_FALSE(list.isPullDownComplete());
        ASSERT_TRUE(answered(kAll, before + 1));
        EXPECT_TRUE(list.isPullDownComplete());
        EXPECT_TRUE(list.isPullUpComplete());
        EXPECT_EQ(list.dataList()->size(), 0u);
        EXPECT_EQ(PagedListFooter::text(*list.moreButton()), "没有更多内容了");
        EXPECT_EQ(messagesOn(*duel->view()), c.shown);
    }

    server.clearMisbehavioursForTesting();
    const std::size_t before = asked(kAll).size();
    list.refreshHeaderDidTriggerRefresh(*list.refreshHeaderView());
    ASSERT_TRUE(answered(kAll, before + 1));
    EXPECT_EQ(postIds(list).size(), 20u + server.community().board().activities.size()) << "the retry shows the page";
}

// A poll lights the essence dot when the newest essence id differs from the one last seen and
// that feed is not shown; tapping "精华" puts it out and remembers the id; every answered poll
// announces the newest thread.
TEST_F(SquareFeedsTest, DotsFollowThePollAndTheFeedButtons)
{
    AppSettings::setInteger(SettingsKeys::last_fid, 5); // another newest essence id than the server's
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    int hints = 0;
    auto observed = kit::NotificationCenter::defaultCenter().subscribe(Notifications::newMessageHint, [&](const kit::Notification&) { ++hints; });
    advance(NewMessagePoll::pollSeconds);
    ASSERT_TRUE(waitFor([&] { return hints == 1; }));
    settle();
    auto& list = *duel->allContentTableView();
    ASSERT_EQ(list.imgViews().size(), 2u);
    ASSERT_NE(duel->lastFid(), 5);
    EXPECT_FALSE(list.imgViews()[0]->isHidden()) << "a newer essence post than the one seen";
    EXPECT_EQ(list.imgViews()[1]->isHidden(), duel->lastRid() == AppSettings::integerValue(SettingsKeys::last_rid));

    tapFeedButton(list, 1);
    EXPECT_EQ(AppSettings::integerValue(SettingsKeys::last_fid), duel->lastFid());
    ASSERT_TRUE(answered(kEssence, 1, 0));
    ASSERT_EQ(list.imgViews().size(), 2u);
    EXPECT_TRUE(list.imgViews()[0]->isHidden());
    advance(NewMessagePoll::pollSeconds);
    ASSERT_TRUE(waitFor([&] { return hints == 2; }));
    settle();
    EXPECT_TRUE(list.imgViews()[0]->isHidden()) << "seen, and the essence feed is shown";
}

// A feed switch that supersedes a next page still out opens the pull-up gate that page closed:
// load-more on the new feed asks for the page after its cursor, with no pull-down first. The new
// feed's first page is a full one: a short page would open the gate by itself, as the end of the
// feed.
TEST_F(SquareFeedsTest, AFeedSwitchDuringANextPageKeepsLoadMoreAlive)
{
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    auto& list = *duel->allContentTableView();
    ASSERT_GT(duel->lastId(), 0);
    {
        auto& board = server.community().board();
        kit::Json page = server::FeedService::essence(board, 0, 0);
        kit::Json& posts = page["list"];
        ASSERT_FALSE(posts.empty());
        ASSERT_GT(kit::readInt64(page, "last_id"), 0);
        // With the sticky group and the activities placed among them, twenty rows.
        for (std::int64_t extra = 1; posts.size() + kit::readList(page, "act").size() + 1 < 20; ++extra) {
            kit::Json copy = posts[0];
            copy["id"] = 900000 + extra;
            posts.push_back(copy);
        }
        misbehave(kEssence, kit::dumpJson(page));
    }

    misbehave(kAll, std::nullopt, 1.0);
    list.loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return asked(kAll).size() == 2; }));
    EXPECT_FALSE(list.isPullUpComplete()) << "a next page is out";
    tapFeedButton(list, 1);
    ASSERT_TRUE(answered(kEssence, 1, 0));
    ASSERT_GE(list.dataList()->size(), 20u) << "a full first page";
    // The superseded page lands late and changes nothing.
    ASSERT_TRUE(waitFor([&] { return kit::HttpClient::shared().activeCount() == 0; }));
    settle();
    EXPECT_EQ(list.selectIndex(), 1);

    const std::int64_t cursor = duel->essenceLastId();
    ASSERT_GT(cursor, 0);
    list.loadMoreAction();
    ASSERT_TRUE(answered(kEssence, 2, 0));
    EXPECT_EQ(cursorsAsked(kEssence), (std::vector<std::string> {"-", std::to_string(cursor)}));
}

// The poll answered "login first" asks the shell to sign in again instead of showing the
// server's English text.
TEST_F(SquareFeedsTest, APollRefusedForTheSessionAsksForASignIn)
{
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    advance(2); // earlier heads-ups go
    int signIns = 0;
    auto observed = kit::NotificationCenter::defaultCenter().subscribe(Notifications::loginFirst, [&](const kit::Notification&) { ++signIns; });
    misbehave("user/message/news", std::string(R"({"rt":0,"message":"login first"})"));
    const std::size_t polls = asked("user/message/news").size();
    advance(NewMessagePoll::pollSeconds);
    ASSERT_TRUE(waitFor([&] { return signIns == 1; }));
    settle();
    EXPECT_EQ(asked("user/message/news").size(), polls + 1);
    EXPECT_TRUE(messagesOn(*duel->view()).empty());
}

// The rows ask the picture host for its small copies of their pictures, never the pictures
// themselves.
TEST_F(SquareFeedsTest, RowsLoadTheSmallCopiesOfTheirPictures)
{
    auto duel = openSquare();
    ASSERT_TRUE(duel);
    auto& list = *duel->allContentTableView();
    list.layoutIfNeeded();
    std::vector<std::string> shown;
    for (std::size_t s = 0; s < list.dataList()->size() && shown.empty(); ++s) {
        if (auto post = list.postAt(s); post && !post->pic1.empty() && post->pic1.find("://") == std::string::npos)
            shown.push_back(post->pic1);
    }
    ASSERT_FALSE(shown.empty()) << "a post with a picture among the first rows";
    const std::string small = "/pic/" + shown.front() + "@1e_300w_300h_1c_0i_1o_100q_1x.jpg";
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo(small).empty(); }, 10)) << small;
    EXPECT_TRUE(server.requestsTo("/pic/" + shown.front()).empty());
}
