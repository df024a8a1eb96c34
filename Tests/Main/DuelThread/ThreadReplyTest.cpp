#include "Main/DuelThread/ThreadFixture.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"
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
