/*
 * Exercises two screens: a post list that pages through a feed by cursor, and a grid of the
 * followed themes. The paging tests compare what the list shows with the server's own feed or with
 * canned replies, and count the requests to prove that none goes out once the end is reached. The
 * square at the root of the stack also reads theme/plaza, so request counts have to allow for
 * requests the list did not make.
 */
#include "ThemeListsFixture.h"

#include "Kit/Testing/Driver.h"
#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Theme/OfficialDuelingViewController.h"
#include "Main/Theme/OfficialThemeViewController.h"

namespace mirel::test {

// Helpers for the post list. They wait until loading has stopped and then settle, so callers can
// read posts, footer and messages right after they return.
class OfficialThemeTest : public ThemeListsFixture {
protected:
    // Opens the post list as a featured card does and waits for its first page.
    std::shared_ptr<OfficialThemeViewController> openList(const std::string& title, std::int64_t type)
    {
        openOfficialThemeList(*stack(), title, type);
        transition();
        auto screen = std::dynamic_pointer_cast<OfficialThemeViewController>(top());
        // If another screen is on top the result is null, and the caller's ASSERT_TRUE reports it.
        if (screen)
            waitFor([&] { return !screen->isLoading(); });
        settle();
        return screen;
    }

    // Also returns when the pull-up sends nothing, because isLoading() is then already false; the
    // tests use this to check that paging has ended.
    void pullUp(OfficialThemeViewController& screen)
    {
        screen.essenceTableView()->loadMoreAction();
        waitFor([&] { return !screen.isLoading(); });
        settle();
    }

    static std::vector<std::int64_t> postIds(EssenceTableView& list)
    {
        std::vector<std::int64_t> out;
        for (std::size_t i = 0; i < list.dataList()->size(); ++i)
            out.push_back(dataListItem<PostListModel>(*list.dataList(), i)->postListModelId);
        return out;
    }

    // Every post id of a feed, paged through the server directly.
    std::vector<std::int64_t> allPosts(const std::string& feed)
    {
        std::vector<std::int64_t> out;
        // Zero means no cursor yet, so the first request leaves last_id out. Each reply's cursor
        // then goes into the next request, until one of 0 or less ends the feed. The page limit
        // stops a feed whose cursor never runs out.
        std::int64_t cursor = 0;
        for (int page = 0; page < 50; ++page) {
            std::optional<kit::Json> reply;
            Params params;
            if (cursor != 0)
                params["last_id"] = std::to_string(cursor);
            ReplyReader::requestApi(feed, params, "GET", [&](const ReplyResult& r) { reply = ReplyReader::replyOf(r); });
            // The callback fills reply later, so the loop waits here before reading the posts and
            // the cursor for the next page.
            waitFor([&] { return reply.has_value(); });
            for (const auto& item : (*reply)["list"])
                out.push_back(item["id"].get<std::int64_t>());
            cursor = ReplyReader::lastId(*reply);
            if (cursor <= 0)
                break;
        }
        return out;
    }
};

TEST_F(OfficialThemeTest, TheListPagesItsFeedToTheEnd)
{
    struct Case {
        std::int64_t type;
        const char* feed;
    };
    // Type 0 reads the plaza feed and type 2 the essence feed; both must page in the same way.
    for (const Case& c : {Case {0, "theme/plaza"}, Case {2, "theme/plaza/essence"}}) {
        const std::vector<std::int64_t> expected = allPosts(c.feed);
        ASSERT_GT(expected.size(), 20u) << c.feed; // more than one page
        // Taken after allPosts(), whose requests go to the same feed and would otherwise be
        // counted as the list's own.
        const std::size_t askedBefore = asked(c.feed).size();

        auto screen = openList("斗图广场", c.type);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->title(), "斗图广场");
        auto& list = *screen->essenceTableView();
        EXPECT_EQ(footerText(list.moreButton()), "正在加载");
        int pulls = 0;
        // The limit of 20 pulls turns a list that never reaches its end into a failed comparison
        // instead of an endless loop.
        while (!screen->reachedEnd() && pulls < 20) {
            pullUp(*screen);
            ++pulls;
        }
        EXPECT_EQ(postIds(list), expected) << c.feed;
        EXPECT_EQ(footerText(list.moreButton()), "没有更多内容了");
        EXPECT_TRUE(hudTexts(*screen->view()).empty());

        // At the end a pull-up sends nothing; no request went out with a cursor below 1.
        const std::size_t sent = asked(c.feed).size();
        pullUp(*screen);
        EXPECT_EQ(asked(c.feed).size(), sent);
        auto cursors = cursorsAsked(c.feed);
        // Drops the requests made before the screen opened, so the first cursor left is that of
        // the list's own first page.
        cursors.erase(cursors.begin(), cursors.begin() + static_cast<std::ptrdiff_t>(askedBefore));
        ASSERT_FALSE(cursors.empty());
        EXPECT_EQ(cursors.front(), "-");
        // Starts at 1 because the first entry is "-", the mark for a request without a cursor,
        // which std::stoll would reject with an exception.
        for (std::size_t i = 1; i < cursors.size(); ++i)
            EXPECT_GT(std::stoll(cursors[i]), 0) << cursors[i];

        // A pull-down starts over with the first page.
        list.setIsPullDownComplete(true);
        list.refreshHeaderDidTriggerRefresh(*list.refreshHeaderView());
        waitFor([&] { return !screen->isLoading(); });
        settle();
        EXPECT_EQ(asked(c.feed).size(), sent + 1);
        // The refreshed page replaces the posts: 20 remain, not the whole feed with 20 more added.
        EXPECT_EQ(postIds(list).size(), 20u);
        stack()->popViewControllerAnimated(true);
        transition();
    }
}

TEST_F(OfficialThemeTest, APageWithoutCursorEndsPagingAndOddElementsAreSkipped)
{
    // Of the six elements only the two objects, 11 and 12, are posts; the number, string, null and
    // array are passed over without failing the page. The reply has no last_id, which ends paging
    // just as a cursor of 0 does.
    misbehave("theme/plaza", R"({"rt": 1, "list": [{"id": 11, "ti": "a", "tp": 1}, 7, "x", null, [1], {"id": 12, "ti": "b", "tp": 3}], "top": []})");
    auto screen = openList("斗图广场", 0);
    ASSERT_TRUE(screen);
    auto& list = *screen->essenceTableView();
    EXPECT_EQ(postIds(list), (std::vector<std::int64_t> {11, 12}));
    EXPECT_TRUE(screen->reachedEnd());
    EXPECT_EQ(footerText(list.moreButton()), "没有更多内容了");
    pullUp(*screen);
    EXPECT_EQ(asked("theme/plaza").size(), 2u); // the square's own first page, and this list's
    EXPECT_EQ(postIds(list), (std::vector<std::int64_t> {11, 12}));
}

TEST_F(OfficialThemeTest, FailuresKeepThePostsAndSayWhy)
{
    // Type 1 reads the essence feed as well, which is why the replies below are set on
    // theme/plaza/essence.
    auto screen = openList("斗图广场", 1);
    ASSERT_TRUE(screen);
    auto& list = *screen->essenceTableView();
    const auto shown = postIds(list);
    ASSERT_EQ(shown.size(), 20u);
    // Posts and cursor are recorded once, before the loop, so each case is checked against the
    // state after the first page and no failure may move the cursor.
    const std::int64_t cursor = screen->lastId();
    struct Case {
        std::optional<std::string> body; // none: the connection drops
        const char* message;             // none: no heads-up
    };
    // The last case is a successful but empty page: it gives no message, yet it must keep the
    // posts and the cursor like the failures. The general message here ends in a plain "!", unlike
    // the full-width one on the find-themes screen, and the text has to match exactly.
    const Case cases[] = {
        {R"({"rt": 0, "message": "休息一下"})", "休息一下"},
        {R"({"rt": 0})", "抱歉，服务器出错啦!"},
        {std::nullopt, "获取数据失败：没有网络!"},
        {R"({"rt": 1, "list": [], "last_id": 0})", nullptr},
    };
    for (const Case& c : cases) {
        if (c.body)
            misbehave("theme/plaza/essence", *c.body);
        else
            dropConnections("theme/plaza/essence");
        advance(2); // earlier heads-up messages go
        settle();
        pullUp(*screen);
        if (c.message)
            EXPECT_TRUE(shows(*screen->view(), c.message)) << c.message;
        else
            EXPECT_TRUE(hudTexts(*screen->view()).empty());
        EXPECT_EQ(postIds(list), shown);
        EXPECT_EQ(screen->lastId(), cursor);
        EXPECT_EQ(footerText(list.moreButton()), "没有更多内容了");
        // The pull-up must be marked complete after a failure too, not just after a page that
        // loaded.
        EXPECT_TRUE(list.isPullUpComplete());
    }
}

TEST_F(OfficialThemeTest, TheGridShowsTheFollowedThemesTwoToARow)
{
    auto screen = push(std::make_shared<OfficialDuelingViewController>());
    ASSERT_TRUE(waitFor([&] { return screen->loaded(); }));
    settle();
    EXPECT_EQ(screen->title(), "官方主题区");
    auto& grid = *screen->officialCollectionView();
    EXPECT_EQ(grid.frame().height(), screenHeight() - 64);
    // A new user follows the official themes.
    std::vector<std::int64_t> ids;
    for (const auto& theme : screen->dataList())
        ids.push_back(theme->themeid);
    // These five are the ids missing from the list of themes to find.
    EXPECT_EQ(ids, (std::vector<std::int64_t> {1, 6, 8, 9, 12}));
    grid.layoutIfNeeded();
    auto cardAt = [&](std::size_t item) {
        return std::dynamic_pointer_cast<OfficialDuelIngCollectionViewCell>(grid.cellForItemAtIndexPath(kit::IndexPath::forItem(item, 0)));
    };
    auto first = cardAt(0), second = cardAt(1), third = cardAt(2);
    ASSERT_TRUE(first && second && third);
    // Two cards share the width left after 45 points of spacing: on a screen 375 points wide each
    // would be (375 - 45) / 2 = 165.
    const double cardWidth = (screenWidth() - 45) / 2;
    EXPECT_EQ(first->frame().width(), cardWidth);
    EXPECT_EQ(first->frame().height(), 227);
    // Equal tops for the first two cards and a lower one for the third show that a row holds
    // exactly two.
    EXPECT_EQ(first->frame().y(), second->frame().y());
    EXPECT_GT(third->frame().y(), first->frame().y());
    first->layoutIfNeeded();
    EXPECT_EQ(first->themeNameLabel()->text(), "斗图广场");
    EXPECT_EQ(first->addNumberLabel()->text(), "+6帖子");
    // The last row can be scrolled above the bottom of the screen.
    EXPECT_LE(grid.frame().maxY(), screenHeight() - 64);
    // A card does nothing when tapped.
    kit::driver::tap(*first);
    transition();
    EXPECT_EQ(top(), screen);
    EXPECT_TRUE(openedThemes.empty());
}

TEST_F(OfficialThemeTest, TheGridFormatsLargeCountsAndSaysWhyALoadFailed)
{
    // The second count is 2^53 + 1, which a double cannot hold: passing through one would give
    // 9007199254740992. The label must keep the last digit, and a count of 0 is still written out
    // as +0.
    misbehave("area/theme/index", R"({"rt": 1, "themes": [{"id": 1, "title": "t", "new_emotion_num": 0}, {"id": 2, "title": "u", "new_emotion_num": 9007199254740993}], "official": []})");
    auto screen = push(std::make_shared<OfficialDuelingViewController>());
    ASSERT_TRUE(waitFor([&] { return screen->loaded(); }));
    settle();
    auto& grid = *screen->officialCollectionView();
    grid.layoutIfNeeded();
    auto card = [&](std::size_t item) {
        auto cell = std::dynamic_pointer_cast<OfficialDuelIngCollectionViewCell>(grid.cellForItemAtIndexPath(kit::IndexPath::forItem(item, 0)));
        cell->layoutIfNeeded();
        return cell->addNumberLabel()->text();
    };
    EXPECT_EQ(card(0), "+0帖子");
    EXPECT_EQ(card(1), "+9007199254740993帖子");

    // The reply is read when a screen loads, so the failure is checked on a newly pushed grid,
    // which starts without themes and must stay empty.
    misbehave("area/theme/index", R"({"rt": 0, "message": "服务器维护中"})");
    auto failed = push(std::make_shared<OfficialDuelingViewController>());
    ASSERT_TRUE(waitFor([&] { return failed->loaded(); }));
    settle();
    EXPECT_TRUE(failed->dataList().empty());
    EXPECT_TRUE(shows(*failed->view(), "服务器维护中"));
}

} // namespace mirel::test
