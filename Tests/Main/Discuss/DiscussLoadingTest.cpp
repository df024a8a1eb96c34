#include "Main/Discuss/DiscussFixture.h"

#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Main/Discuss/DisCussCommentTextTableViewCell.h"
#include "Main/Discuss/NoDataImageView.h"
#include "Main/Model/TopPostModel.h"
#include "Main/Openings/PostOpening.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"
#include "Server/CommunityData.h"

using namespace mirel;
using namespace mirel::test;

class DiscussLoadingTest : public DiscussFixture {};

TEST_F(DiscussLoadingTest, DiscussionPagesToTheEndKeepingTheLastFloorsOfTheNegativeCursor)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "我要讨论");
    EXPECT_TRUE(page->isDisCuss);
    EXPECT_EQ(page->thread().head->titleStr, "来斗图啊！谁怕谁（续）");
    EXPECT_EQ(page->thread().headLines.size(), 2u);
    ASSERT_EQ(page->thread().floors.size(), 20u);
    const std::int64_t cursor = page->lastId();
    EXPECT_EQ(cursor, page->thread().floors.back().top->commentId);

    EXPECT_EQ(pageToEnd(*page), 1);
    // The last floor came with the cursor -1: it is shown, and paging has ended.
    ASSERT_EQ(page->thread().floors.size(), 21u);
    auto ids = floorIds(*page);
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 21u);
    EXPECT_EQ(page->thread().floors.back().top->floor, 21);
    EXPECT_EQ(footerText(*page), "没有更多内容了");
    auto asked = server.requestsTo(newTypePath(kDiscussion));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0].params.contains("last_id"));
    EXPECT_EQ(asked[1].params.find("last_id")->second, std::to_string(cursor));
    EXPECT_EQ(asked[1].params.find("theme_id")->second, "1");

    // No request from the top again, however often the user pulls up.
    pullUp(*page);
    EXPECT_EQ(server.requestsTo(newTypePath(kDiscussion)).size(), 2u);
    EXPECT_EQ(page->thread().floors.size(), 21u);
    // One section per floor after the head post's; a floor is its header and its lines.
    auto& table = *page->disCussTableView();
    EXPECT_EQ(table.numberOfSections(), 22u);
    EXPECT_EQ(table.numberOfRowsInSection(0), 3u);
    EXPECT_EQ(table.numberOfRowsInSection(21), page->thread().floors[20].lines.size() + 1);
}

TEST_F(DiscussLoadingTest, LongDiscussionPagesToTheEndInPostingOrder)
{
    const std::int64_t topic = server::sample::kLongDiscussion;
    auto page = open(topic, DiscussKindDiscussion, server::sample::kBigTheme);
    ASSERT_TRUE(page);
    EXPECT_EQ(pageToEnd(*page), 4);
    ASSERT_EQ(page->thread().floors.size(), 84u);
    for (std::size_t i = 0; i < 84; ++i)
        EXPECT_EQ(page->thread().floors[i].top->floor, static_cast<std::int64_t>(i + 1));
    // Each further page asked from the last floor of the page before.
    auto asked = server.requestsTo(newTypePath(topic));
    ASSERT_EQ(asked.size(), 5u);
    for (std::size_t p = 1; p < asked.size(); ++p)
        EXPECT_EQ(asked[p].params.find("last_id")->second, std::to_string(page->thread().floors[p * 20 - 1].top->commentId));
    EXPECT_EQ(footerText(*page), "没有更多内容了");
}

TEST_F(DiscussLoadingTest, PictureRequestPagesToTheEndInBothOrders)
{
    for (long order : {1L, 2L}) {
        SCOPED_TRACE(order);
        server.clearRequests();
        const std::int64_t topic = server::sample::kLongRequest;
        auto page = open(topic, DiscussKindPictureRequest, server::sample::kBigTheme);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->title(), "我要求图");
        if (order == 2) {
            page->timeButtonClick();
            settle();
        }
        EXPECT_EQ(page->timeOrHot(), order);
        EXPECT_EQ(pageToEnd(*page), 3);
        ASSERT_EQ(page->thread().floors.size(), 76u);
        auto ids = floorIds(*page);
        EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), 76u);
        std::vector<std::int64_t> floors;
        for (auto& f : page->thread().floors)
            floors.push_back(f.top->floor);
        if (order == 2) { // newest first
            EXPECT_TRUE(std::is_sorted(floors.rbegin(), floors.rend()));
        }
        EXPECT_EQ(server.requestsTo(seekPath(topic)).back().params.find("order_by")->second, std::to_string(order));
        EXPECT_EQ(footerText(*page), "没有更多内容了");
        // The starter's own floor is marked as it arrives, before any row asks for it;
        // picture-request floors show no floor number.
        int starters = 0;
        for (const auto& floor : page->thread().floors) {
            EXPECT_EQ(floor.top->isManager, floor.top->managerId == page->thread().head->managerId);
            starters += floor.top->isManager;
            EXPECT_FALSE(floor.top->isDisCuss);
        }
        for (std::size_t i = 0; i < page->thread().floors.size(); ++i) {
            // A text line shows as text, a picture in the picture cell.
            for (std::size_t r = 0; r < page->thread().floors[i].lines.size(); ++r) {
                auto line = page->thread().floors[i].lines[r];
                auto cell = page->cellForRowAtIndexPath(*page->disCussTableView(), kit::IndexPath {i + 1, r + 1});
                EXPECT_EQ(dynamic_cast<DisCussCommentTextTableViewCell*>(cell.get()) != nullptr, line->emotionsStr.empty());
            }
        }
        EXPECT_EQ(starters, 1);
        stack()->popViewControllerAnimated(false);
        advance(1);
    }
}

TEST_F(DiscussLoadingTest, FailedFurtherPageSaysSoKeepsTheFloorsAndCanBeAskedAgain)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    const std::int64_t cursor = page->lastId();
    misbehave(newTypePath(kDiscussion), R"({"rt":0,"message":"服务器忙"})");
    pullUp(*page);
    EXPECT_TRUE(shows(*page->view(), "服务器忙"));
    EXPECT_EQ(page->thread().floors.size(), 20u);
    EXPECT_EQ(page->lastId(), cursor);
    EXPECT_FALSE(page->pagedLoad().isLoading());
    EXPECT_FALSE(page->pagingEnded());

    // A reply without "rt" is a failure too.
    misbehave(newTypePath(kDiscussion), R"({"message":""})");
    pullUp(*page);
    EXPECT_EQ(page->thread().floors.size(), 20u);

    server.clearMisbehavioursForTesting();
    pullUp(*page);
    EXPECT_EQ(page->thread().floors.size(), 21u);
    EXPECT_TRUE(page->pagingEnded());
}

TEST_F(DiscussLoadingTest, OrderSwitchDuringAFurtherPageDropsTheOlderReply)
{
    auto page = open(kPictureRequest, DiscussKindPictureRequest, 2);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->thread().floors.size(), 20u);
    server.setMisbehaviourForTesting(seekPath(kPictureRequest), {.delaySeconds = 1.0});
    page->disCussTableView()->loadMoreAction(); // heat order, page 2, held back by the server
    ASSERT_TRUE(page->pagedLoad().isLoading());
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(seekPath(kPictureRequest)).size() == 2; }));
    // The first page in time order is answered at once and lands before the older further page.
    server.clearMisbehavioursForTesting();
    page->timeButtonClick();
    ASSERT_TRUE(waitFor([&] { return page->isTime(); }));
    ASSERT_EQ(page->thread().floors.front().top->floor, 23); // newest first
    settle(); // the heat page lands now
    ASSERT_EQ(page->thread().floors.size(), 20u) << "nothing of the heat page appended";
    EXPECT_EQ(page->thread().floors.front().top->floor, 23);
    EXPECT_EQ(page->hotButton()->currentTitleColor(), kit::Color::hex(0xD9D9D9));
    EXPECT_EQ(page->timeButton()->currentTitleColor(), kit::Color::hex(0x646464));
    // The order load's cursor is kept as a first page's: the next page continues the time order.
    pullUp(*page);
    EXPECT_EQ(page->thread().floors.size(), 23u);
    EXPECT_EQ(page->thread().floors.back().top->floor, 1);
}

// A reload that fails (a pull-down, an order tap) keeps what the floors shown were paged with:
// the cursor, the order and the buttons showing it; the next pull-up goes on from there.
TEST_F(DiscussLoadingTest, AFailedReloadKeepsPagingWhereItWas)
{
    const std::string refusal = R"({"rt":0,"message":"服务器忙"})";
    auto param = [](const server::RecordedRequest& request, const char* key) {
        auto it = request.params.find(key);
        return it == request.params.end() ? std::string("<none>") : it->second;
    };
    {
        SCOPED_TRACE("a failed pull-down");
        auto page = open(kDiscussion, DiscussKindDiscussion, 1);
        ASSERT_TRUE(page);
        const std::int64_t cursor = page->lastId();
        misbehave(newTypePath(kDiscussion), refusal);
        page->reloadFirstPage();
        settle();
        EXPECT_TRUE(shows(*page->view(), "服务器忙"));
        EXPECT_EQ(page->lastId(), cursor);
        server.clearMisbehavioursForTesting();
        pullUp(*page);
        EXPECT_EQ(page->thread().floors.size(), 21u);
        EXPECT_EQ(param(server.requestsTo(newTypePath(kDiscussion)).back(), "last_id"), std::to_string(cursor));
        stack()->popViewControllerAnimated(false);
        advance(1);
    }
    {
        SCOPED_TRACE("a failed order tap");
        auto page = open(kPictureRequest, DiscussKindPictureRequest, 2);
        ASSERT_TRUE(page);
        const std::int64_t cursor = page->lastId();
        misbehave(seekPath(kPictureRequest), refusal);
        page->timeButtonClick();
        settle();
        EXPECT_EQ(page->thread().floors.size(), 20u);
        EXPECT_FALSE(page->isTime());
        EXPECT_EQ(page->timeOrHot(), 1);
        EXPECT_EQ(page->hotButton()->currentTitleColor(), kit::Color::hex(0x646464)) << "the order of the floors shown";
        EXPECT_EQ(page->timeButton()->currentTitleColor(), kit::Color::hex(0xD9D9D9));
        server.clearMisbehavioursForTesting();
        pullUp(*page);
        EXPECT_EQ(page->thread().floors.size(), 23u);
        const auto asked = server.requestsTo(seekPath(kPictureRequest)).back();
        EXPECT_EQ(param(asked, "last_id"), std::to_string(cursor));
        EXPECT_EQ(param(asked, "order_by"), "1");
        // A pull-down after the failure asks in the order shown.
        page->reloadFirstPage();
        settle();
        EXPECT_EQ(param(server.requestsTo(seekPath(kPictureRequest)).back(), "order_by"), "1");
    }
}

// A pull-down reloads the first page; another pull while that page is out asks nothing more, and
// the page's end (a refusal too) lets the next pull through.
TEST_F(DiscussLoadingTest, APullDownWaitsForTheFirstPageItStarted)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto& table = *page->disCussTableView();
    ASSERT_TRUE(table.refreshHeaderView());
    auto pullDown = [&] { table.refreshHeaderDidTriggerRefresh(*table.refreshHeaderView()); };
    auto asked = [&] { return server.requestsTo(newTypePath(kDiscussion)).size(); };
    const std::size_t before = asked();

    server.setMisbehaviourForTesting(newTypePath(kDiscussion), {.delaySeconds = 0.5});
    pullDown();
    ASSERT_TRUE(page->pagedLoad().isFirstPageOut());
    pullDown();
    settle();
    EXPECT_EQ(asked(), before + 1);
    EXPECT_EQ(page->thread().floors.size(), 20u);

    misbehave(newTypePath(kDiscussion), R"({"rt":0,"message":"服务器忙"})");
    pullDown();
    settle();
    EXPECT_EQ(asked(), before + 2);
    server.clearMisbehavioursForTesting();
    pullDown();
    settle();
    EXPECT_EQ(asked(), before + 3);
    EXPECT_EQ(page->thread().floors.size(), 20u);
}

// The footer reads "正在加载" with its spinner while a further page is out, and keeps the
// empty-reply view (which lives in it) through a failed reload.
TEST_F(DiscussLoadingTest, TheFooterShowsALoadAndKeepsTheEmptyReplyView)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto footer = page->disCussTableView()->moreButton();
    ASSERT_TRUE(footer);
    auto spinner = std::dynamic_pointer_cast<kit::ActivityIndicator>(footer->viewWithTag(PagedListFooter::spinnerTag));
    ASSERT_TRUE(spinner);
    server.setMisbehaviourForTesting(newTypePath(kDiscussion), {.delaySeconds = 0.5});
    page->disCussTableView()->loadMoreAction();
    ASSERT_TRUE(page->pagedLoad().isLoading());
    EXPECT_FALSE(footer->isHidden());
    EXPECT_EQ(footerText(*page), "正在加载");
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    settle();
    EXPECT_EQ(footerText(*page), "没有更多内容了");
    stack()->popViewControllerAnimated(false);
    advance(1);

    auto empty = open(kNoReplies, DiscussKindPictureRequest, 4);
    ASSERT_TRUE(empty);
    auto emptyView = [&] { return empty->disCussTableView()->tableFooterView()->viewWithTag(NoDataImageView::kTag); };
    ASSERT_TRUE(emptyView());
    misbehave(seekPath(kNoReplies), R"({"rt":0,"message":"服务器忙"})");
    empty->reloadFirstPage();
    settle();
    EXPECT_TRUE(shows(*empty->view(), "服务器忙"));
    ASSERT_TRUE(emptyView());
    EXPECT_FALSE(empty->disCussTableView()->tableFooterView()->isHidden()) << "the empty-reply view stays in sight";
    EXPECT_EQ(footerText(*empty), "没有更多内容了");
}

// An essence post's head row is measured with its tag from the first page on, so the body gets
// the lines it needs before any later reload.
TEST_F(DiscussLoadingTest, AnEssencePostsHeadIsWholeOnFirstDisplay)
{
    // A title as long as one line holds without the essence tag, so the tag wraps it.
    DisCussPostTopModel plain, essence; // as the server sends it, and with the page's flags
    essence.isEssence = true;
    essence.isDisCuss = true;
    std::string title;
    for (int n = 1; n < 80; ++n) {
        title += "斗";
        plain.titleStr = essence.titleStr = title;
        if (heightWithConstrainedWidth(DiscussHeights::headPostText(essence), screenWidth() - 30)
            > heightWithConstrainedWidth(DiscussHeights::headPostText(plain), screenWidth() - 30))
            break;
    }
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        board.posts.at(kDiscussion).title = title;
    }
    PostListModel post;
    post.postListModelId = kDiscussion;
    post.type = DiscussKindDiscussion;
    post.fine = 1;
    auto page = openDiscussion(*stack(), post, 1, "斗图大会");
    ASSERT_TRUE(page && page->isEssence);
    advance(1);
    ASSERT_TRUE(waitFor([&] { return page->thread().hasHead(); }));
    ASSERT_EQ(page->thread().head->titleStr, title);
    EXPECT_TRUE(page->thread().head->isEssence);
    EXPECT_TRUE(page->thread().head->isDisCuss);
    auto& table = *page->disCussTableView();
    const double measured = heightWithConstrainedWidth(DiscussHeights::headPostText(*page->thread().head), screenWidth() - 30) + 58;
    EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath({0, 0}).height(), measured);
}

TEST_F(DiscussLoadingTest, HeadPostWithoutRepliesShowsOneEmptyReplyView)
{
    auto page = open(kNoReplies, DiscussKindPictureRequest, 4);
    ASSERT_TRUE(page);
    auto& table = *page->disCussTableView();
    auto count = [&] {
        int n = 0;
        for (auto& v : table.tableFooterView()->subviews())
            n += v->tag() == NoDataImageView::kTag;
        return n;
    };
    table.reloadData();
    table.layoutIfNeeded();
    table.reloadData();
    table.layoutIfNeeded();
    EXPECT_EQ(table.numberOfSections(), 1u);
    EXPECT_EQ(table.numberOfRowsInSection(0), 1u + page->thread().headLines.size());
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(footerText(*page), "没有更多内容了");
    EXPECT_TRUE(page->pagingEnded());
}

TEST_F(DiscussLoadingTest, ThemeLinkOpensTheThemeAndThePinnedPostLearnsItsTheme)
{
    std::vector<std::pair<std::int64_t, std::string>> opened;
    themeScreens().themePage = [&](kit::NavigationController&, std::int64_t theme, const std::string& title) { opened.emplace_back(theme, title); };
    auto page = open(kDiscussion, DiscussKindDiscussion, 1, "斗图大会");
    ASSERT_TRUE(page);
    auto header = page->disCussTableView()->tableHeaderView();
    ASSERT_EQ(header->frame().height(), 43);
    page->pushToThemePageAction();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(std::int64_t {1}, std::string("斗图大会")));

    auto pinned = openPinnedDiscussion(*stack(), kPictureRequest);
    advance(1);
    waitFor([&] { return pinned->thread().hasHead(); });
    settle();
    EXPECT_EQ(pinned->title(), "置顶公告");
    EXPECT_EQ(pinned->themeId, 2); // learned from the thread itself
    pinned->pushToThemePageAction();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1], std::make_pair(std::int64_t {2}, std::string("求P图就来这")));
    // Further pages ask in the thread's own theme.
    pullUp(*pinned);
    EXPECT_EQ(server.requestsTo(newTypePath(kPictureRequest)).back().params.find("theme_id")->second, "2");
}

TEST_F(DiscussLoadingTest, OnlyTheTablesOwnScrollingLoadsMore)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    // A small scroll view at rest (as the composer's picture pages are) reports to the page.
    kit::ScrollView pages(kit::Rect {0, 0, 375, 200});
    pages.setContentSize({1125, 200});
    page->scrollViewDidEndDecelerating(pages);
    settle();
    EXPECT_EQ(server.requestsTo(newTypePath(kDiscussion)).size(), 1u);

    auto& table = *page->disCussTableView();
    table.setContentOffset({0, std::max(0.0, table.contentSize().height - table.frame().height())});
    page->scrollViewDidEndDecelerating(table);
    settle();
    EXPECT_EQ(server.requestsTo(newTypePath(kDiscussion)).size(), 2u);
    EXPECT_EQ(page->thread().floors.size(), 21u);
}

// A discussion post tapped in any post list opens its page through the one post opener, with the
// post's theme; the square's announcement opens as the pinned discussion.
TEST_F(DiscussLoadingTest, PostListsOpenDiscussionsThroughThePostOpener)
{
    PostListModel post;
    post.postListModelId = kDiscussion;
    post.type = 3;
    post.themeId = 1;
    post.themeStr = "斗图大会";
    EXPECT_FALSE(openPost(*stack(), post));
    advance(1);
    auto page = std::dynamic_pointer_cast<DiscussViewController>(stack()->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->topicId, kDiscussion);
    EXPECT_EQ(page->themeId, 1);
    EXPECT_EQ(page->themeTitle, "斗图大会");
    EXPECT_EQ(page->bbsType, 3);

    TopPostModel sticky;
    sticky.topPostModelId = kDiscussion;
    openStickyPost(*stack(), sticky, 0, {});
    advance(1);
    auto pinned = std::dynamic_pointer_cast<DiscussViewController>(stack()->topViewController());
    ASSERT_TRUE(pinned && pinned != page);
    EXPECT_TRUE(pinned->isfomeZhiDing);
    EXPECT_EQ(pinned->topicId, kDiscussion);
}
