#include "Main/DuelThread/ThreadFixture.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Navigation/AlertController.h"
#include "Kit/UI/Text/TextView.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Duel/DuelPrivilegeWindow.h"
#include "Main/Foundation/Registry.h"
#include "Main/Keyboard/KeyBoardTableView.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Store/SQLiteManager.h"

using namespace mirel;
using namespace mirel::test;

class ThreadReplyTest : public ThreadFixture {
protected:

    void SetUp() override
    {
        ThreadFixture::SetUp();
        auto& store = SQLiteManager::shareSQLiteManager();
        ASSERT_TRUE(store.initNearByDatabase() && store.initMyFavoriteDatabase() && store.initMadeDatabase());
        AppSettings::setBool(SettingsKeys::firstSendBBS, true); // the nickname was asked about before
        auto user = std::make_shared<UserInfoModel>();
        user->name = "斗图者";
        user->avatar = "av/7.png";
        user->userInfoModelId = 10077;
        LoginModel::shareLoginModel().userInfoModel = user;
    }

    void TearDown() override
    {
        LoginModel::shareLoginModel().userInfoModel = nullptr;
        ThreadFixture::TearDown();
    }

    // A still picture in the image cache under a key of its own, listed as recently used.
    std::string recentPicture(std::uint32_t colour)
    {
        const std::string key = "THREADREPLY1.gif";
        const std::string bytes = *kit::PngCodec::encode(kit::test::makeBitmap(32, 32, [&](int, int) { return colour; }));
        auto image = *kit::ImageDecoder::decode(bytes);
        kit::ImageCache::shared().storeImage(image, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), key);
        SQLiteManager::shareSQLiteManager().updateNearBy({key, key, nullptr});
        return key;
    }

    // The thread's pages held by the server until the test releases them (then dropped, when
    // `thenDrop`, as a connection that fails).
    std::string holdPages(std::int64_t id, bool thenDrop = false)
    {
        const std::string path = "/api/theme/topic/" + std::to_string(id);
        server.setMisbehaviourForTesting(path, {.dropConnection = thenDrop, .held = true});
        return path;
    }

    // Turns the bar to its text page and types, as a user does.
    static void typeReply(ReplyComposer& composer, const std::string& text)
    {
        ASSERT_TRUE(kit::driver::tap(*composer.rightButton()));
        kit::RunLoop::main().advance(1);
        ASSERT_TRUE(kit::driver::tap(*composer.commentTextView()));
        kit::RunLoop::main().advance(1);
        ASSERT_TRUE(kit::driver::type(text));
    }

    // Opens the picture panel from its field and chooses the recent picture `key`.
    static void choosePicture(ReplyComposer& composer, const std::string& key)
    {
        kit::driver::tapAt(kit::driver::screenCenter(*composer.sendFaceLabel()));
        kit::RunLoop::main().advance(1);
        ASSERT_TRUE(composer.isPanelOpen());
        auto tile = std::make_shared<KeyBoardCollectionViewCell>(kit::Rect {0, 0, 60, 60});
        composer.keyBoardFaceViewClick(key, *tile);
        ASSERT_EQ(composer.postImageArrays(), std::vector<std::string> {key});
    }

    // The nickname question a first send asks, answered "不修改".
    void keepNickname()
    {
        std::shared_ptr<kit::AlertController> alert;
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] {
            kit::RunLoop::main().advance(0.05);
            alert = std::dynamic_pointer_cast<kit::AlertController>(screen->presentedViewController());
            if (!alert)
                alert = std::dynamic_pointer_cast<kit::AlertController>(nav->presentedViewController());
            return alert && !alert->isBeingPresented();
        }, 10));
        ASSERT_EQ(alert->actions().at(0)->title(), "不修改");
        alert->pressAction(0);
    }

    std::vector<server::CommentRecord> commentsOf(std::int64_t topic)
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        std::vector<server::CommentRecord> out;
        for (auto id : board.posts.at(topic).comments)
            out.push_back(board.comments.at(id));
        return out;
    }
};

// A one-picture reply from the thread's composer that the server refuses as not following the
// theme: the screen's privilege window asks, "关注并回复" follows and the same picture goes out; it lands on the server and shows at once as one picture row at the end of the list.
TEST_F(ThreadReplyTest, APictureReplyGoesOutThroughThePrivilegeWindowAndShowsAtOnce)
{
    const std::int64_t id = seedDuel(2);
    const std::string key = recentPicture(0xFF20C040u);
    auto s = openThread(id);
    ASSERT_TRUE(s->composer());
    ReplyComposer& composer = *s->composer();
    kit::RunLoop::main().runPending(); // the keyboard's lists fill
    EXPECT_EQ(composer.seekKeyBoard()->superview(), s->view().get());
    EXPECT_EQ(composer.seekKeyBoard()->frame(), (kit::Rect {0, screenHeight() - 117, screenWidth(), 53}));
    const std::size_t rowsBefore = list().dataList()->size();

    composer.popFaceInterFace();
    EXPECT_TRUE(composer.isPanelOpen());
    // A tap on the list ends composing: the panel closes.
    s->tapClick();
    kit::RunLoop::main().advance(1);
    EXPECT_FALSE(composer.isPanelOpen());

    composer.popFaceInterFace();
    auto tile = std::make_shared<KeyBoardCollectionViewCell>(kit::Rect {0, 0, 60, 60});
    composer.keyBoardFaceViewClick(key, *tile);
    ASSERT_EQ(composer.postImageArrays(), std::vector<std::string> {key});
    // The server finds the user not following the theme.
    server::Misbehaviour refusal;
    refusal.body = R"({"rt":0,"message":"not_follow_this_theme"})";
    refusal.contentType = "application/json";
    server.setMisbehaviourForTesting("/api/theme/topic/" + std::to_string(id) + "/comment/add", refusal);
    composer.sendButtonAction();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !composer.isSending(); }, 20));
    server.clearMisbehavioursForTesting();
    unfollowTheme();
    ASSERT_FALSE(s->privilegeAlertWindow()->isHidden()) << ::testing::PrintToString(threadMessages());
    EXPECT_EQ(list().dataList()->size(), rowsBefore);
    for (const auto& text : threadMessages())
        EXPECT_FALSE(text.starts_with("错误")) << text;
    const std::size_t commentsBefore = commentsOf(id).size();

    int squareTold = 0;
    auto subscription = kit::NotificationCenter::defaultCenter().subscribe(Notifications::UpdateThemeListTableView,
        [&](const kit::Notification&) { ++squareTold; });
    s->followButtonClick();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return list().dataList()->size() > rowsBefore && !composer.isSending(); }, 20));
    EXPECT_EQ(squareTold, 1) << "the square's theme lists learn of the follow";
    kit::RunLoop::main().advance(1); // the bar's closing animation, then the rows
    EXPECT_TRUE(s->privilegeAlertWindow()->isHidden());
    ASSERT_EQ(commentsOf(id).size(), commentsBefore + 1);
    auto comment = commentsOf(id).back();
    ASSERT_EQ(comment.pics.size(), 1u);
    EXPECT_EQ(comment.content, "");
    EXPECT_EQ(comment.responseId, 0);

    ASSERT_EQ(list().dataList()->size(), rowsBefore + 1);
    auto own = list().rowAt(rowsBefore);
    EXPECT_EQ(own->name, "斗图者");
    EXPECT_EQ(own->avatar, "av/7.png");
    EXPECT_TRUE(own->emotionString.ends_with(comment.pics[0])) << own->emotionString;
    EXPECT_EQ(own->content, "");
    EXPECT_GT(own->publishTime, 0);
    EXPECT_EQ(own->ownerId, 10077) << "the signed-in user wrote it";
    EXPECT_TRUE(composer.postImageArrays().empty());
}

// A reply sent while the thread's first page is still out waits for it and then goes with the
// thread's theme: a returning user's text follows the theme and posts, a first-time user's
// picture, sent with "不修改", uploads and posts. It lands on the server and at the end of the list.
TEST_F(ThreadReplyTest, AReplySentBeforeTheFirstPageGoesWithTheThreadsTheme)
{
    for (const bool firstTime : {false, true}) {
        SCOPED_TRACE(firstTime ? "a first-time user's picture" : "a returning user's text");
        if (firstTime)
            AppSettings::remove(SettingsKeys::firstSendBBS);
        const std::int64_t id = seedDuel(2);
        const std::string key = recentPicture(0xFF3060A0u);
        const std::string pages = holdPages(id);
        auto s = openThread(id, false);
        ASSERT_TRUE(s->composer());
        ReplyComposer& composer = *s->composer();
        kit::RunLoop::main().runPending(); // the keyboard's lists fill
        server.clearRequests();

        if (firstTime)
            choosePicture(composer, key);
        else
            typeReply(composer, "抢个沙发");
        ASSERT_TRUE(kit::driver::tap(*composer.sendButton()));
        if (firstTime)
            keepNickname();
        kit::RunLoop::main().advance(0.5);
        ASSERT_TRUE(s->isLoading()) << "the first page is still held";
        EXPECT_TRUE(composer.isSending());

        server.releaseHeldForTesting(pages);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !s->isLoading() && !composer.isSending(); }, 20));
        settle();
        kit::RunLoop::main().advance(1);

        for (const auto& text : threadMessages())
            EXPECT_TRUE(text != "主题不存在" && !text.starts_with("错误")) << text;
        for (const auto& r : appRequests())
            EXPECT_FALSE(r.path.starts_with("/api/theme/follow/0/")) << r.path;
        std::vector<server::RecordedRequest> posted;
        for (const auto& r : appRequests())
            if (r.path == "/api/theme/topic/" + std::to_string(id) + "/comment/add")
                posted.push_back(r);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(param(posted[0], "theme_id"), std::to_string(themeId));
        auto comments = commentsOf(id);
        ASSERT_FALSE(comments.empty());
        EXPECT_EQ(comments.back().content, firstTime ? "" : "抢个沙发");
        EXPECT_EQ(comments.back().pics.size(), firstTime ? 1u : 0u);
        ASSERT_FALSE(rows().empty());
        auto own = list().rowAt(list().dataList()->size() - 1);
        EXPECT_EQ(own->ownerId, 10077) << "the own reply ends the list";
        EXPECT_EQ(own->content, firstTime ? "" : "抢个沙发");
        server.clearMisbehavioursForTesting();
    }
}

// The first page fails while a reply waits for it: the send ends with its failure message,
// nothing is followed, uploaded or posted, and the text and the chosen picture stay.
TEST_F(ThreadReplyTest, AFirstPageThatFailsEndsTheWaitingReplyAndKeepsIt)
{
    const std::int64_t id = seedDuel(1);
    const std::string key = recentPicture(0xFF3060A0u);
    const std::string pages = holdPages(id, true);
    auto s = openThread(id, false);
    ReplyComposer& composer = *s->composer();
    kit::RunLoop::main().runPending();
    server.clearRequests();
    const std::size_t commentsBefore = commentsOf(id).size();

    // Typed, the keyboard put away, then a picture chosen on the picture page: both go together.
    typeReply(composer, "别丢下我");
    s->tapClick();
    kit::RunLoop::main().advance(1);
    ASSERT_TRUE(kit::driver::tap(*composer.leftButton()));
    kit::RunLoop::main().advance(1);
    choosePicture(composer, key);
    ASSERT_TRUE(kit::driver::tap(*composer.sendButton()));
    kit::RunLoop::main().advance(0.5);
    ASSERT_TRUE(s->isLoading());
    server.releaseHeldForTesting(pages);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !s->isLoading() && !composer.isSending(); }, 20));
    settle();

    EXPECT_TRUE(threadShown(ReplyComposerTexts::forThread().offline)) << ::testing::PrintToString(threadMessages());
    for (const auto& r : appRequests())
        EXPECT_EQ(r.path, pages) << "nothing but the page went out";
    EXPECT_EQ(commentsOf(id).size(), commentsBefore);
    EXPECT_EQ(composer.commentTextView()->text(), "别丢下我");
    EXPECT_EQ(composer.postImageArrays(), std::vector<std::string> {key});
    EXPECT_FALSE(composer.waitWindow().isShowing());
}

// Composing while the first page is out (the picture panel opened, then a drag of the list that
// ends composing, as a user does) asks for no page again: the page in flight is the one that
// lands, and the list shows it.
TEST_F(ThreadReplyTest, ComposingKeepsTheFirstPageInFlight)
{
    const std::int64_t id = seedDuel(2);
    const std::string pages = holdPages(id);
    server.clearRequests();
    auto s = openThread(id, false);
    ReplyComposer& composer = *s->composer();
    kit::RunLoop::main().runPending();

    kit::driver::tapAt(kit::driver::screenCenter(*composer.sendFaceLabel()));
    kit::RunLoop::main().advance(1);
    ASSERT_TRUE(composer.isPanelOpen());
    const kit::Point middle = kit::driver::screenCenter(list());
    kit::driver::drag({middle.x, middle.y + 40}, {middle.x, middle.y - 40});
    kit::RunLoop::main().advance(2); // the list comes to rest, the panel closes
    EXPECT_FALSE(composer.isPanelOpen());
    ASSERT_TRUE(s->isLoading());

    server.releaseHeldForTesting(pages);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !s->isLoading(); }, 10));
    settle();
    EXPECT_EQ(threadRequests(id).size(), 1u);
    EXPECT_FALSE(rows().empty());
}
