#include "Main/DuelThread/ThreadFixture.h"

#include "Main/Openings/PostOpening.h"

#include "Kit/Core/Json.h"
#include "Kit/UI/Navigation/NavigationBar.h"

#include <set>

using namespace mirel;
using namespace mirel::test;

// Server pages hold 20 floors: the starter's post ("C", no picture) and then the replies, each a
// text row "r<i>" and a picture row "t/<i>.png". A thread of 25 replies has 26 floors.
class ThreadPagingTest : public ThreadFixture {};

// Newest page first: the newest reply at the bottom; a pull-down puts the older replies in front;
// once the end marker is in, a further pull-down shows the end without asking; a pull-up starts
// over. In the other order a pull-up adds the next replies at the end, and a pull-down starts over.
TEST_F(ThreadPagingTest, BothOrdersPageBothWaysToTheEnd)
{
    std::int64_t id = seedDuel(25);
    auto s = openThread(id);
    auto sent = threadRequests(id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(param(sent[0], "backward"), "1");
    EXPECT_EQ(param(sent[0], "last_id"), "<none>");
    auto shown = rows();
    ASSERT_EQ(shown.size(), 40u); // replies 5 to 24
    EXPECT_EQ(shown.front(), "r5");
    EXPECT_EQ(shown.back(), "t/24.png");
    EXPECT_EQ(s->themeId(), themeId);
    EXPECT_GT(s->lastId(), 0);

    server.clearRequests();
    pullDown();
    waitForThread();
    sent = threadRequests(id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(param(sent[0], "last_id"), std::to_string(list().rowAt(11)->duelDetailComListId)) << "the cursor of the first page";
    shown = rows();
    ASSERT_EQ(shown.size(), 51u);
    EXPECT_EQ(shown.front(), "C");
    EXPECT_EQ(shown[1], "r0");
    EXPECT_EQ(shown[11], "r5");
    EXPECT_EQ(s->lastId(), -1);

    server.clearRequests();
    pullDown();
    kit::RunLoop::main().advance(0.5);
    EXPECT_TRUE(threadRequests(id).empty()) << "past the end marker nothing is asked";
    EXPECT_EQ(footerText(), "没有更多内容了");
    EXPECT_EQ(rows().size(), 51u);

    pullUp();
    waitForThread();
    sent = threadRequests(id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(param(sent[0], "last_id"), "<none>");
    EXPECT_EQ(rows().size(), 40u) << "a pull-up in this order starts over with the newest page";

    // From the first reply down.
    server.clearRequests();
    s->turnClick();
    waitForThread();
    EXPECT_FALSE(s->turn());
    EXPECT_TRUE(s->buttonRight()->isSelected());
    sent = threadRequests(id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(param(sent[0], "backward"), "0");
    shown = rows();
    ASSERT_EQ(shown.size(), 39u);
    EXPECT_EQ(shown.front(), "C");
    EXPECT_EQ(shown.back(), "t/18.png");

    pullUp();
    waitForThread();
    shown = rows();
    ASSERT_EQ(shown.size(), 51u);
    EXPECT_EQ(shown[39], "r19");
    EXPECT_EQ(shown.back(), "t/24.png");
    EXPECT_EQ(s->lastId(), -1);

    server.clearRequests();
    pullUp();
    kit::RunLoop::main().advance(0.5);
    EXPECT_TRUE(threadRequests(id).empty());
    EXPECT_EQ(footerText(), "没有更多内容了");

    pullDown();
    waitForThread();
    ASSERT_EQ(threadRequests(id).size(), 1u);
    EXPECT_EQ(rows().size(), 39u) << "a pull-down in this order starts over from the first reply";
}

// An order switch while a further page is out: the late page changes neither rows nor cursor,
// and only the new order's first page stands.
TEST_F(ThreadPagingTest, OrderSwitchDuringALoadDropsTheLatePage)
{
    std::int64_t id = seedDuel(25);
    auto s = openThread(id);
    server::Misbehaviour slow;
    slow.delaySeconds = 0.4;
    server.setMisbehaviourForTesting("/api/theme/topic/" + std::to_string(id), slow);
    server.clearRequests();

    pullDown(); // the older page (newest-first order) goes out
    ASSERT_TRUE(s->isLoading());
    s->turnClick(); // and the first page from the top supersedes it
    pullUp();       // a further page waits while the first page is out
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return threadRequests(id).size() == 2 && kit::HttpClient::shared().activeCount() == 0; }, 10));
    waitForThread();
    auto sent = threadRequests(id);
    ASSERT_EQ(sent.size(), 2u) << "no load-more while the first page was out";
    // The server records a request once it has answered it, and both were held back: the older
    // page and the new order's first page may be recorded in either order.
    std::multiset<std::string> directions {param(sent[0], "backward"), param(sent[1], "backward")};
    EXPECT_EQ(directions, (std::multiset<std::string> {"0", "1"}));
    auto shown = rows();
    ASSERT_EQ(shown.size(), 39u);
    EXPECT_EQ(shown.front(), "C");
    EXPECT_EQ(shown.back(), "t/18.png");
    EXPECT_GT(s->lastId(), 0) << "the cursor is the new order's";
    EXPECT_TRUE(list().isPullDownComplete());
    EXPECT_TRUE(list().isPullUpComplete());
}

// A thread the server says is gone pops with the opener's hint, but only on the first load: a
// network failure keeps the screen with its own text, and so does a later refusal.
TEST_F(ThreadPagingTest, FailuresKeepTheScreenUnlessTheThreadIsGone)
{
    openThread(987654321);
    EXPECT_EQ(hints, 1);
    kit::RunLoop::main().advance(1);
    EXPECT_NE(nav->topViewController(), screen) << "a missing thread closes its screen";

    std::int64_t id = seedDuel(25);
    server::Misbehaviour cut;
    cut.dropConnection = true;
    server.setMisbehaviourForTesting("/api/theme/topic/" + std::to_string(id), cut);
    openThread(id);
    EXPECT_EQ(hints, 0);
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(threadShown(DuelDetailViewController::offlineText)) << ::testing::PrintToString(threadMessages());
    EXPECT_TRUE(list().isPullUpComplete());

    // The network is back: the pull works, and the thread shows.
    server.clearMisbehavioursForTesting();
    kit::RunLoop::main().advance(2);
    pullUp();
    waitForThread();
    EXPECT_EQ(rows().size(), 40u);

    // A refused further page shows the server's message and re-arms both pulls.
    kit::RunLoop::main().advance(2);
    server::Misbehaviour busy;
    busy.body = R"({"rt":0,"message":"服务器忙"})";
    busy.contentType = "application/json";
    server.setMisbehaviourForTesting("/api/theme/topic/" + std::to_string(id), busy);
    pullDown();
    waitForThread();
    EXPECT_TRUE(threadShown("服务器忙")) << ::testing::PrintToString(threadMessages());
    EXPECT_TRUE(list().isPullDownComplete());
    EXPECT_TRUE(list().isPullUpComplete());
    EXPECT_FALSE(list().reloading());
    server.clearMisbehavioursForTesting();

    // The thread is taken down while it is open: the refusal is shown and the screen stays.
    {
        auto& data = server.community().board();
        std::scoped_lock lock(data.mutex());
        data.posts.erase(id);
    }
    pullUp();
    waitForThread();
    EXPECT_EQ(hints, 0);
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(threadShown("帖子不存在或已被删除")) << ::testing::PrintToString(threadMessages());
    EXPECT_EQ(rows().size(), 40u) << "the rows stay";
}

// The first page sets the title panel from the theme, and the "从上往下看" banner stays only for
// six rows or more; the banner switches to the order from the top.
TEST_F(ThreadPagingTest, FirstPageSettlesTheBannerAndThePanel)
{
    struct Case {
        int replies;
        bool bannerHidden;
    } cases[] = {{2, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replies);
        auto s = openThread(seedDuel(c.replies));
        EXPECT_EQ(s->lookDownFromUpView()->isHidden(), c.bannerHidden); // 1 + 2 rows per reply
        const bool commonBoard = s->themeTitle() == DuelDetailViewController::commonBoardTitle;
        EXPECT_EQ(s->bbsTitleLabel()->text(), commonBoard ? std::string() : "#" + s->themeTitle() + "#");
        EXPECT_LT(s->detailTitleLabelBackView()->frame().maxY(), 0.5) << "collapsed";
        EXPECT_EQ(s->titlelabel()->superview(), static_cast<kit::View*>(&nav->navigationBar())) << "the title sits on the bar while the thread shows";
        EXPECT_EQ(s->titlelabel()->text(), "一场斗图");
        s->titleShowButtonClick();
        EXPECT_DOUBLE_EQ(s->detailTitleLabelBackView()->frame().y(), 0);
    }
    screen->lookDownFromUpDone();
    waitForThread();
    EXPECT_TRUE(screen->lookDownFromUpView()->isHidden());
    EXPECT_FALSE(screen->turn());
    EXPECT_EQ(rows().front(), "C");
}

// The mute banner follows every first page: shown with the time left while "baned" is 1, hidden
// again when a later first page says the mute is over.
TEST_F(ThreadPagingTest, MuteBannerShowsAndHides)
{
    std::int64_t id = seedDuel(1);
    const std::int64_t me = server.community().userForTicket(ticket)->id;
    const std::int64_t left = ((3 * 24 + 4) * 60 + 5) * 60000LL + 30000; // 3 d 4 h 5 min 30 s
    ASSERT_TRUE(server.community().board().mute(themeId, me, left));
    auto s = openThread(id);
    ASSERT_FALSE(s->bandView()->isHidden());
    auto text = s->bandView()->jinyanLable()->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "你已被禁言：3天4时5分");
    for (std::size_t at : {6u, 8u, 10u})
        EXPECT_DOUBLE_EQ(text->attributesAt(at).font->pointSize(), 16) << at;
    EXPECT_DOUBLE_EQ(text->attributesAt(7).font->pointSize(), 13);

    ASSERT_TRUE(server.community().board().mute(themeId, me, 0));
    pullUp();
    waitForThread();
    EXPECT_TRUE(s->bandView()->isHidden()) << "the mute is over";
    EXPECT_EQ(rows().size(), 3u);
}

// A duel post tapped in any post list opens this screen through the one post opener, with the
// thread's id and title.
TEST_F(ThreadPagingTest, PostListsOpenDuelsThroughThePostOpener)
{
    const std::int64_t id = seedDuel(3);
    openThread(id); // a stack in a window, as the square's
    PostListModel post;
    post.postListModelId = id;
    post.type = 1;
    post.title = "另一场斗图";
    EXPECT_TRUE(openPost(*nav, post));
    auto opened = std::dynamic_pointer_cast<DuelDetailViewController>(nav->topViewController());
    ASSERT_TRUE(opened && opened != screen);
    EXPECT_EQ(opened->postListId, id);
    EXPECT_EQ(opened->duelDetailtitle, "另一场斗图");
}
