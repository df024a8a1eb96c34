#include "Main/Discuss/DiscussFixture.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/AlertAction.h"
#include "Kit/UI/Navigation/AlertController.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Text/TextView.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LoginModel.h"
#include "Server/CommunityData.h"
#include "Support/HudTexts.h"

using namespace mirel;
using namespace mirel::test;

class DiscussReplyTest : public DiscussFixture {
protected:
    std::vector<server::CommentRecord> serverComments(std::int64_t topic)
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        std::vector<server::CommentRecord> out;
        for (auto id : board.posts.at(topic).comments)
            out.push_back(board.comments.at(id));
        return out;
    }
};

// A text reply typed into the page's composer goes out once, lands on the server as a reply to
// the thread, and shows at once as the first floor under the head post, numbered after the
// floors the page holds; a tap on the head post closes the composer's panel.
TEST_F(DiscussReplyTest, ATextReplyLandsOnTheServerAndShowsAsTheFirstFloor)
{
    AppSettings::setBool(SettingsKeys::firstSendBBS, true); // the nickname was asked about before
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page && page->composer());
    ReplyComposer& composer = *page->composer();
    EXPECT_EQ(composer.seekKeyBoard()->superview(), page->view().get());
    EXPECT_DOUBLE_EQ(composer.seekKeyBoard()->top(), page->disCussTableView()->bottom());
    EXPECT_FALSE(composer.sendButton()->isHidden()) << "a discussion takes text";

    composer.popFaceInterFace();
    EXPECT_TRUE(composer.isPanelOpen());
    page->headViewtapAction();
    advance(1);
    EXPECT_FALSE(composer.isPanelOpen());

    const auto user = LoginModel::shareLoginModel().userInfoModel;
    ASSERT_TRUE(user);
    const std::size_t floorsBefore = page->thread().floors.size();
    const std::size_t commentsBefore = serverComments(kDiscussion).size();
    const auto secondFloor = page->thread().floors.empty() ? nullptr : page->thread().floors[0].top;
    composer.commentTextView()->setText("楼上说得对 ");
    composer.textViewDidChange(*composer.commentTextView());
    composer.sendButtonAction();
    ASSERT_TRUE(waitFor([&] { return !composer.isSending(); }, 20));
    settle();

    auto comments = serverComments(kDiscussion);
    ASSERT_EQ(comments.size(), commentsBefore + 1);
    EXPECT_EQ(comments.back().content, "楼上说得对 ");
    EXPECT_TRUE(comments.back().pics.empty());
    EXPECT_EQ(comments.back().responseId, 0);

    const auto& floors = page->thread().floors;
    ASSERT_EQ(floors.size(), floorsBefore + 1);
    const auto& own = floors.front();
    EXPECT_EQ(own.top->commenterName, user->name);
    EXPECT_EQ(own.top->commenterAvatar, user->avatar);
    EXPECT_EQ(own.top->floor, static_cast<std::int64_t>(floorsBefore) + 1);
    EXPECT_GT(own.top->postTime, 1'600'000'000'000);
    ASSERT_EQ(own.lines.size(), 1u);
    EXPECT_EQ(own.lines[0]->commentStr, "楼上说得对 ");
    EXPECT_EQ(own.lines[0]->emotionsStr, "");
    if (secondFloor) {
        EXPECT_EQ(floors[1].top, secondFloor);
    }
    EXPECT_EQ(page->localFloors().size(), 1u);
    // The own floor is the answer: no message says so on top of it.
    EXPECT_EQ(std::ranges::count(hudTexts(*page->view()), std::string("回复成功")), 0);
    // The table shows it as section 1, right under the head post.
    auto& table = static_cast<kit::TableView&>(*page->disCussTableView());
    EXPECT_EQ(table.numberOfRowsInSection(1), 2u);
    EXPECT_EQ(composer.commentTextView()->text(), "");
}

// The first reply, with the nickname kept, goes out without following; the server refuses it
// when the theme is not followed. The page follows the theme and posts again within the same
// send: the reply lands, and the user never sees the server's code.
TEST_F(DiscussReplyTest, AFirstReplyToAThemeNotFollowedFollowsItAndLands)
{
    const std::int64_t user = LoginModel::shareLoginModel().userInfoModel->userInfoModelId;
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        board.ensureUser(user).followedThemes.erase(1);
    }
    AppSettings::remove(SettingsKeys::firstSendBBS);
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page && page->composer());
    ReplyComposer& composer = *page->composer();
    const std::size_t commentsBefore = serverComments(kDiscussion).size();
    composer.commentTextView()->setText("第一次回复");
    composer.textViewDidChange(*composer.commentTextView());
    composer.sendButtonAction();
    auto presented = [&] { return shell()->presentedViewController(); };
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<kit::AlertController>(presented()) != nullptr; }));
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(presented());
    kit::RunLoop::main().runUntil([&] { return !alert->isBeingPresented(); }, 5);
    ASSERT_EQ(alert->actions().at(0)->title(), "不修改");
    alert->pressAction(0);
    ASSERT_TRUE(waitFor([&] { return !composer.isSending(); }, 20));
    settle();

    auto comments = serverComments(kDiscussion);
    ASSERT_EQ(comments.size(), commentsBefore + 1);
    EXPECT_EQ(comments.back().content, "第一次回复");
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        EXPECT_TRUE(board.ensureUser(user).followedThemes.contains(1));
    }
    auto texts = hudTexts(*page->view());
    EXPECT_EQ(std::ranges::count(texts, std::string("回复成功，并成功关注主题")), 1);
    EXPECT_EQ(std::ranges::count_if(texts, [](const std::string& t) { return t.find("not_follow") != std::string::npos; }), 0);
    EXPECT_EQ(page->localFloors().size(), 1u);
    EXPECT_EQ(composer.commentTextView()->text(), "");
}

// Typing on the page, then a tap on a row, a tap on the head of the replies or a drag of the
// list: the box gives up the keyboard before the bar moves, so the box, its text and "发送" are
// never left under a keyboard that is still up.
TEST_F(DiscussReplyTest, TheBoxNeverEndsUnderTheKeyboard)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page && page->composer());
    ReplyComposer& composer = *page->composer();
    auto& table = *page->disCussTableView();
    auto& keyboard = kit::Keyboard::shared();
    const auto bar = composer.seekKeyBoard();
    auto onScreen = [](const kit::View& v) {
        const kit::Point c = kit::driver::screenCenter(v);
        return kit::Rect {c.x - v.width() / 2, c.y - v.height() / 2, v.width(), v.height()};
    };
    const double restBottom = onScreen(*bar).maxY();
    std::string typed;
    // The box keeps its text and sits on the keyboard while the keyboard is up, else at rest;
    // the list ends on the bar.
    auto expectBoxInSight = [&] {
        EXPECT_EQ(composer.commentTextView()->text(), typed);
        EXPECT_NEAR(onScreen(*bar).maxY(), keyboard.isVisible() ? keyboard.shownFrame().y() : restBottom, 0.5);
        EXPECT_DOUBLE_EQ(table.bottom(), bar->top());
    };
    // A point of the list on screen, left of any picture, over a row or over the head of the
    // replies.
    auto pointOver = [&](const kit::Rect& content) {
        const kit::Rect list = onScreen(table);
        return kit::Point {20, list.minY() + content.midY() - table.contentOffset().y};
    };
    auto visibleBand = [&] { return kit::Rect {0, std::max(64.0, onScreen(table).minY()), 1, onScreen(*bar).minY() - std::max(64.0, onScreen(table).minY())}; };

    const std::vector<std::pair<std::string, std::function<void()>>> closers = {
        {"a tap on a row",
            [&] {
                std::optional<kit::Point> at;
                for (const auto& ip : table.indexPathsForVisibleRows()) {
                    const kit::Point p = pointOver(table.rectForRowAtIndexPath(ip));
                    const kit::Rect band = visibleBand();
                    if (p.y > band.minY() + 10 && p.y < band.maxY() - 10) {
                        at = p;
                        break;
                    }
                }
                ASSERT_TRUE(at) << "no row in sight above the keyboard";
                kit::driver::tapAt(*at);
            }},
        {"a tap on the head of the replies",
            [&] {
                table.scrollToRowAtIndexPath(kit::IndexPath {1, 0}, kit::TableViewScrollPosition::Middle, false);
                table.layoutIfNeeded();
                auto head = table.headerViewForSection(1);
                ASSERT_TRUE(head);
                ASSERT_TRUE(kit::driver::tap(*head));
            }},
        {"a drag of the list",
            [&] {
                const kit::Rect band = visibleBand();
                kit::driver::drag({20, band.midY() + 40}, {20, band.midY() - 40});
            }},
    };
    for (const auto& [what, close] : closers) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(kit::driver::tap(*composer.commentTextView()));
        advance(1);
        ASSERT_TRUE(kit::driver::type("再说一句"));
        typed += "再说一句";
        advance(1);
        ASSERT_TRUE(keyboard.isVisible());
        expectBoxInSight();

        close();
        advance(1);
        settle();
        EXPECT_FALSE(keyboard.isVisible()) << "the box gives up the keyboard";
        expectBoxInSight();
    }
}

// The pinned discussion opens without its theme: a reply sent before its first page has come
// waits for it, then follows and posts in the thread's own theme.
TEST_F(DiscussReplyTest, APinnedDiscussionsReplySentBeforeItsFirstPageGoesWithItsTheme)
{
    AppSettings::setBool(SettingsKeys::firstSendBBS, true); // the nickname was asked about before
    const std::string pages = newTypePath(kDiscussion);
    server.setMisbehaviourForTesting(pages, {.held = true});
    auto page = openPinnedDiscussion(*stack(), kDiscussion);
    advance(1);
    ASSERT_TRUE(page && page->composer());
    ReplyComposer& composer = *page->composer();
    const std::size_t commentsBefore = serverComments(kDiscussion).size();
    server.clearRequests();

    ASSERT_TRUE(kit::driver::tap(*composer.commentTextView()));
    advance(1);
    ASSERT_TRUE(kit::driver::type("置顶也能回"));
    ASSERT_TRUE(kit::driver::tap(*composer.sendButton()));
    advance(0.5);
    ASSERT_TRUE(page->pagedLoad().isFirstPageOut()) << "the first page is still held";
    EXPECT_TRUE(composer.isSending());

    server.releaseHeldForTesting(pages);
    ASSERT_TRUE(waitFor([&] { return page->thread().hasHead() && !composer.isSending(); }, 20));
    settle();
    EXPECT_EQ(page->themeId, 1);
    for (const auto& r : apiRequests())
        EXPECT_FALSE(r.path.starts_with("/api/theme/follow/0/")) << r.path;
    const auto posted = server.requestsTo("/api/theme/topic/" + std::to_string(kDiscussion) + "/comment/add");
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_TRUE(posted[0].params.contains("theme_id"));
    EXPECT_EQ(posted[0].params.find("theme_id")->second, "1");
    auto comments = serverComments(kDiscussion);
    ASSERT_EQ(comments.size(), commentsBefore + 1);
    EXPECT_EQ(comments.back().content, "置顶也能回");
    ASSERT_EQ(page->localFloors().size(), 1u);
    EXPECT_EQ(page->localFloors()[0].lines.at(0)->commentStr, "置顶也能回");
    for (const auto& text : hudTexts(*page->view()))
        EXPECT_TRUE(text != "主题不存在" && !text.starts_with("错误")) << text;
}
