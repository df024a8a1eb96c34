#include "Main/Preview/PreviewFixture.h"

#include <set>

using namespace mirel;
using namespace mirel::test;

namespace {

std::string param(const server::RecordedRequest& r, const std::string& key)
{
    auto it = r.params.find(key);
    return it == r.params.end() ? "<none>" : it->second;
}

} // namespace

class PagingTest : public PreviewFixture {
protected:
    // Drags from the last page on past the end of the list, far enough to ask for more.
    void pullPastLast() { dragPages(-200, 0.6); }
    // Drags from the first page on past its start.
    void pullPastFirst() { dragPages(240, 0.6); }
    // Pages to the last picture (several drags of one page each).
    void pageToEnd()
    {
        for (std::size_t i = viewer->currentIndex(); i + 1 < viewer->dataList->size(); ++i)
            dragPages(-300, 0.2);
    }
};

// The feed: a drag that ends on the last page asks for nothing; a pull past it asks for the page
// after the cursor and appends it once; the end marker stops paging; a pull past the first
// picture asks for the first page and replaces the list.
TEST_F(PagingTest, FeedPagesByDrags)
{
    auto ids = seedFeed(35); // server pages of 30, newest first: ids[34] ... ids[5], then ids[4] ... ids[0]
    std::vector<std::int64_t> newestFirst(ids.rbegin(), ids.rend());
    auto v = open([&](PreviewViewController& p) {
        p.isFromPicArray = true;
        p.dataList = feedRows(newestFirst, 0, 3);
        p.lastId = newestFirst[2];
        p.index = 1;
        p.isFavorite = true;
    });
    server.clearRequests();

    dragPages(-300, 0.2); // one page on: now on the last picture, no overscroll
    EXPECT_EQ(v->currentIndex(), 2u);
    EXPECT_EQ(v->imageNameUrl, "feed/32.png");
    EXPECT_TRUE(pageRequests().empty()) << "a drag ending on the last page asks for nothing";

    pullPastLast();
    pullPastLast(); // a second pull while the first is under way sends nothing more
    waitForReplies();
    auto sent = pageRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/api/news/");
    EXPECT_EQ(param(sent[0], "last_id"), std::to_string(newestFirst[2]));
    ASSERT_EQ(v->dataList->size(), 33u); // 3 + the 30 after the cursor
    EXPECT_EQ(v->lastId, newestFirst[32]);

    // The last page of the server ends with the end marker; after it nothing is asked for.
    server.clearRequests();
    pageToEnd();
    pullPastLast();
    waitForReplies();
    ASSERT_EQ(pageRequests().size(), 1u);
    EXPECT_EQ(v->dataList->size(), 35u);
    EXPECT_EQ(v->lastId, -1);
    server.clearRequests();
    pageToEnd();
    pullPastLast();
    waitForReplies();
    EXPECT_TRUE(pageRequests().empty());
    EXPECT_TRUE(shown("没有更新的内容了"));

    // Back to the first page and past it: the first page replaces the list.
    kit::RunLoop::main().advance(1.5); // the message is gone
    viewer->horizontalTableView->setContentOffset({0, 0}, false);
    pullPastFirst();
    waitForReplies();
    sent = pageRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(param(sent[0], "last_id"), "<none>");
    EXPECT_EQ(v->dataList->size(), 30u);
}

// A feed reply without pictures changes nothing; a transport failure says so.
TEST_F(PagingTest, FeedFailuresLeaveTheList)
{
    auto ids = seedFeed(2);
    std::vector<std::int64_t> newestFirst(ids.rbegin(), ids.rend());
    auto v = open([&](PreviewViewController& p) {
        p.isFromPicArray = true;
        p.dataList = feedRows(newestFirst, 0, 2);
        p.lastId = 5;
        p.index = 1;
    });
    struct Case {
        const char* body; // nullptr: no reply
        const char* shown;
    } cases[] = {
        {R"({"rt": 1, "news": []})", "抱歉没数据啦!"},
        {R"({"rt": 0, "message": "不行"})", "不行"},
        {R"({"rt": 0})", "抱歉，服务器出错啦!"},
        {nullptr, "获取新图失败：没有网络！"},
    };
    for (const auto& c : cases) {
        server::Misbehaviour m;
        if (c.body) {
            m.body = c.body;
            m.contentType = "application/json";
        } else {
            m.dropConnection = true;
        }
        server.setMisbehaviourForTesting("/api/news/", m);
        kit::RunLoop::main().advance(3); // earlier messages gone
        pullPastLast();
        waitForReplies();
        EXPECT_EQ(v->dataList->size(), 2u) << c.shown;
        EXPECT_EQ(v->lastId, 5) << c.shown;
        EXPECT_TRUE(shown(c.shown)) << c.shown;
    }
}

// Discussion and picture request: a pull past the last picture asks for the page after the
// cursor; past the first, the first page, which replaces the whole list (head pictures first).
TEST_F(PagingTest, DiscussionAndPictureRequestPages)
{
    struct Case {
        int kind;
        std::int64_t timeOrHot;
        const char* path;
    } cases[] = {
        {3, 0, "new_type"},
        {2, 2, "seek"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::int64_t topic = seedThread(c.kind, 25, 2);
        auto v = open([&](PreviewViewController& p) {
            p.isfromWhere = c.kind;
            p.timeOrHot = c.timeOrHot;
            p.topicId = topic;
            p.themeId = themeId;
            auto row = std::make_shared<DuelDetailComListModel>();
            row->emotionString = "opener.png";
            p.dataList->push_back(row);
        });
        server.clearRequests();
        pullPastFirst();
        waitForReplies();
        auto sent = pageRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_NE(sent[0].path.find(c.path), std::string::npos);
        EXPECT_EQ(param(sent[0], "last_id"), "<none>");
        if (c.kind == 2) {
            EXPECT_EQ(param(sent[0], "order_by"), "2");
        }
        ASSERT_EQ(v->dataList->size(), 22u); // 2 head pictures + 20 replies; the opener's row is gone
        EXPECT_GT(v->lastId, 0);
        std::int64_t cursor = v->lastId;

        server.clearRequests();
        pageToEnd();
        pullPastLast();
        waitForReplies();
        sent = pageRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(param(sent[0], "last_id"), std::to_string(cursor));
        EXPECT_EQ(v->dataList->size(), 27u);
        EXPECT_EQ(v->lastId, -1);

        server.clearRequests();
        pullPastLast();
        waitForReplies();
        EXPECT_TRUE(pageRequests().empty()) << "the end marker stops paging";
    }
}

// A duel thread in order: further pages are appended (faded in) with the cursor; turned, a pull
// past the first picture loads the next page in front and shows its last picture, and a pull
// past the last picture reloads the first page.
TEST_F(PagingTest, DuelThreadPagesFollowTheOrder)
{
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned);
        std::int64_t thread = seedThread(1, 25);
        auto v = open([&](PreviewViewController& p) {
            p.postListId = thread;
            p.themeId = themeId;
            p.turn = turned;
            auto row = std::make_shared<DuelDetailComListModel>();
            row->emotionString = "opener.png";
            p.dataList->push_back(row);
        });
        // The first page, by the direction that asks for it in this order.
        server.clearRequests();
        if (turned)
            pullPastLast();
        else
            pullPastFirst();
        waitForReplies();
        auto sent = pageRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].path, "/api/theme/topic/" + std::to_string(thread));
        EXPECT_EQ(param(sent[0], "backward"), turned ? "1" : "0");
        EXPECT_EQ(param(sent[0], "last_id"), "<none>");
        std::size_t first = v->dataList->size(); // the thread's first page of replies, one picture each
        ASSERT_GE(first, 15u);
        ASSERT_LT(first, 25u);
        std::int64_t cursor = v->lastId;
        ASSERT_GT(cursor, 0);

        // The further page, by the other direction.
        server.clearRequests();
        if (turned) {
            v->horizontalTableView->setContentOffset({0, 0}, false);
            pullPastFirst();
        } else {
            pageToEnd();
            pullPastLast();
        }
        waitForReplies();
        sent = pageRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(param(sent[0], "last_id"), std::to_string(cursor));
        ASSERT_EQ(v->dataList->size(), 25u);
        if (turned) {
            EXPECT_EQ(v->currentIndex(), 25 - first - 1) << "the last inserted picture is shown";
        }
        EXPECT_EQ(v->lastId, -1);
    }
}

// Local lists never ask the server.
TEST_F(PagingTest, LocalListsAskForNothing)
{
    auto v = open([&](PreviewViewController& p) {
        p.isFromLocal = p.isFromMadePicArray = true;
        for (int i = 0; i < 2; ++i) {
            auto row = std::make_shared<LocalSaveModelPicModel>();
            row->imageName = row->imageUrl = "K" + std::to_string(i) + ".png";
            p.dataList->push_back(row);
        }
    });
    server.clearRequests();
    pullPastFirst();
    dragPages(-300, 0.2);
    pullPastLast();
    waitForReplies();
    EXPECT_TRUE(pageRequests().empty());
    EXPECT_EQ(v->currentIndex(), 1u);
}

// A page whose pictures are already in the list adds none of them again.
TEST_F(PagingTest, PicturesAlreadyShownAreNotAddedTwice)
{
    auto ids = seedFeed(3);
    std::vector<std::int64_t> newestFirst(ids.rbegin(), ids.rend());
    auto v = open([&](PreviewViewController& p) {
        p.isFromPicArray = true;
        p.dataList = feedRows(newestFirst, 0, 2);
        p.lastId = newestFirst[1];
        p.index = 1;
    });
    // A server that answers with pictures the list already holds, and one new one.
    server::Misbehaviour m;
    m.contentType = "application/json";
    m.body = kit::Json {{"rt", 1}, {"news", {{{"id", newestFirst[0]}, {"url", "feed/2.png"}}, {{"id", newestFirst[1]}, {"url", "feed/1.png"}},
        {{"id", 777}, {"url", "feed/new.png"}}}}}.dump();
    server.setMisbehaviourForTesting("/api/news/", m);
    pullPastLast();
    waitForReplies();
    ASSERT_EQ(v->dataList->size(), 3u);
    std::set<std::int64_t> seen;
    for (auto& row : *v->dataList)
        EXPECT_TRUE(seen.insert(std::get<std::shared_ptr<NewPictureModel>>(row)->picId).second);
}

// A first page asked for again while the first is still out supersedes it: the older reply,
// arriving last, changes neither the list nor the cursor.
TEST_F(PagingTest, ALateFirstPageAfterANewerOneIsDropped)
{
    auto ids = seedFeed(5);
    std::vector<std::int64_t> newestFirst(ids.rbegin(), ids.rend());
    auto v = open([&](PreviewViewController& p) {
        p.isFromPicArray = true;
        p.dataList = feedRows(newestFirst, 0, 2);
        p.lastId = newestFirst[1];
    });
    server::Misbehaviour stale;
    stale.contentType = "application/json";
    stale.body = kit::Json {{"rt", 1}, {"last_id", 9001}, {"news", {{{"id", 9001}, {"url", "feed/stale.png"}}}}}.dump();
    stale.delaySeconds = 0.8;
    server.setMisbehaviourForTesting("/api/news/", stale);
    server.clearRequests();
    pullPastFirst();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return server.requestsTo("/api/news/").size() == 1; }, 10));
    server.clearMisbehavioursForTesting();
    v->horizontalTableView->setContentOffset({0, 0}, false);
    pullPastFirst();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return v->dataList->size() == 5; }, 10)) << "the newer first page";
    // The held-back reply lands: the client has nothing in flight any more.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return kit::HttpClient::shared().activeCount() == 0; }, 10));
    settle();
    EXPECT_EQ(server.requestsTo("/api/news/").size(), 2u);
    ASSERT_EQ(v->dataList->size(), 5u);
    for (auto& row : *v->dataList)
        EXPECT_NE(std::get<std::shared_ptr<NewPictureModel>>(row)->picId, 9001);
    EXPECT_EQ(v->lastId, -1);
}
