#include "Main/DuelThread/ThreadFixture.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Text/TextView.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Foundation/Registry.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Support/LargestPictures.h"
#include "Support/PhotoLibraryFixture.h"

#include <chrono>
#include <thread>

using namespace mirel;
using namespace mirel::test;

namespace {

// The composer as the duel thread screen hosts it, against the sample server.
class ThreadComposerTest : public ThreadFixture {
protected:
    void SetUp() override
    {
        ThreadFixture::SetUp();
        auto& store = SQLiteManager::shareSQLiteManager();
        ASSERT_TRUE(store.initNearByDatabase() && store.initMyFavoriteDatabase() && store.initMadeDatabase());
        AppSettings::setBool(SettingsKeys::firstSendBBS, true); // the nickname was asked about before
        auto user = std::make_shared<UserInfoModel>();
        user->name = "回帖人";
        user->avatar = "av/3.png";
        LoginModel::shareLoginModel().userInfoModel = user;
        QPImagePickerController::resetSharedForTesting();
    }

    void TearDown() override
    {
        QPImagePickerController::resetSharedForTesting();
        LoginModel::shareLoginModel().userInfoModel = nullptr;
        ThreadFixture::TearDown();
    }

    ReplyComposer& composer()
    {
        kit::RunLoop::main().runPending(); // the keyboard's lists fill
        return *screen->composer();
    }

    void sendText(const std::string& text)
    {
        auto& c = composer();
        c.commentTextView()->setText(text);
        c.textViewDidChange(*c.commentTextView());
        c.sendButtonAction();
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !c.isSending(); }, 20));
        kit::RunLoop::main().advance(1); // the bar's closing animation, then the rows
    }

    // The rows that show `text`, and whether each is the screen's own stand-in.
    std::vector<bool> rowsShowing(const std::string& text)
    {
        std::vector<bool> out;
        for (std::size_t i = 0; i < list().dataList()->size(); ++i) {
            auto row = list().rowAt(i);
            if (row->content == text)
                out.push_back(std::ranges::find(screen->ownReplyRows(), row) != screen->ownReplyRows().end());
        }
        return out;
    }

    // Album pictures chosen through the composer's add tile; answers their keys once `stored`
    // holds (by default, once every picture is chosen).
    std::vector<std::string> pickFromAlbum(const std::vector<kit::PhotoAssetPtr>& assets, std::function<bool()> stored = {})
    {
        auto& c = composer();
        if (!stored)
            stored = [&] { return c.postImageArrays().size() == assets.size(); };
        c.addLocalPhotoDone();
        auto picker = QPImagePickerController::sharedInstance();
        EXPECT_TRUE(picker->isPresented());
        picker->didFinishPickingAssets(assets);
        // The picker's dismissal runs on the manual clock, the reading of the pictures on the
        // worker pool (large files take a while).
        bool done = false;
        for (int i = 0; i < 6000 && !done; ++i) {
            kit::RunLoop::main().advance(0.1);
            done = stored();
            if (!done)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(done);
        kit::RunLoop::main().advance(1);
        return c.postImageArrays();
    }
};

// The own reply shows at the end of the list at once and stands in for the server's copy until a
// page brings that copy: never a page of older rows (newest at the bottom), but any first page,
// and, oldest first, the further page after the rows loaded, where it would otherwise show twice.
TEST_F(ThreadComposerTest, TheOwnReplyGivesWayToTheServersCopyOnTheNextPage)
{
    const std::int64_t id = seedDuel(25); // with the starter's floor, two pages
    openThread(id);
    ASSERT_TRUE(screen->turn()) << "newest at the bottom";
    auto last = [&] { return list().rowAt(list().dataList()->size() - 1); };

    sendText("新鲜的回复");
    ASSERT_EQ(rowsShowing("新鲜的回复"), std::vector<bool> {true});
    EXPECT_EQ(last()->content, "新鲜的回复");
    const std::size_t shown = list().dataList()->size();
    pullDown(); // older rows, above
    waitForThread();
    ASSERT_GT(list().dataList()->size(), shown);
    EXPECT_EQ(rowsShowing("新鲜的回复"), std::vector<bool> {true}) << "still the own row, once, at the end";
    EXPECT_EQ(last()->content, "新鲜的回复");

    // Oldest first: a first page, which ends before the new reply.
    screen->turnClick();
    waitForThread();
    ASSERT_FALSE(screen->turn());
    EXPECT_TRUE(rowsShowing("新鲜的回复").empty());
    EXPECT_TRUE(screen->ownReplyRows().empty());

    // The next own reply follows the rows loaded, ahead of the rest of the thread; the further
    // page brings both replies from the server, each once, in their own places.
    const std::size_t loaded = list().dataList()->size();
    sendText("第二条回复");
    ASSERT_EQ(rowsShowing("第二条回复"), std::vector<bool> {true});
    ASSERT_EQ(list().dataList()->size(), loaded + 1);
    pullUp();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return list().dataList()->size() > loaded + 1 && !screen->isLoading(); }, 10));
    kit::RunLoop::main().advance(0.4);
    EXPECT_EQ(rowsShowing("新鲜的回复"), std::vector<bool> {false});
    EXPECT_EQ(rowsShowing("第二条回复"), std::vector<bool> {false}) << "once, as the server's row";
    EXPECT_EQ(last()->content, "第二条回复");
    EXPECT_NE(last()->duelDetailComListId, 0);
    EXPECT_TRUE(screen->ownReplyRows().empty());
}

// A tap on the list while typing: the box gives up the keyboard before the bar goes back to rest,
// so the typed text is never left under a keyboard that stays up.
TEST_F(ThreadComposerTest, ATapOnTheListTakesTheKeyboardDownWithTheBar)
{
    openThread(seedDuel(3));
    auto& c = composer();
    c.clickActionToWordKeyboard();
    kit::RunLoop::main().advance(1);
    ASSERT_TRUE(c.commentTextView()->becomeFirstResponder());
    c.commentTextView()->setText("写到一半");
    kit::RunLoop::main().advance(1);
    auto& keyboard = kit::Keyboard::shared();
    ASSERT_TRUE(keyboard.isVisible());
    ASSERT_LT(c.seekKeyBoard()->top(), screenHeight() - topBarsHeight - c.seekKeyBoard()->height());

    screen->tapClick();
    kit::RunLoop::main().advance(1);
    EXPECT_FALSE(keyboard.isVisible());
    EXPECT_FALSE(c.commentTextView()->isFirstResponder());
    EXPECT_DOUBLE_EQ(c.seekKeyBoard()->top(), screenHeight() - topBarsHeight - c.seekKeyBoard()->height());
    EXPECT_EQ(c.commentTextView()->text(), "写到一半");
}

// Once a picture reply went out, its album picks are spent: a later pick that the user leaves
// without sending takes only its own pictures out of the recent list.
TEST_F(ThreadComposerTest, PicksAlreadySentStayInTheRecentListWhenALaterPickIsLeft)
{
    kit::test::makePhotoLibraryFixture(); // "Animals": three distinct pictures
    std::vector<kit::PhotoAssetPtr> animals = kit::test::albumAssets("Animals");
    ASSERT_EQ(animals.size(), 3u);
    auto& store = SQLiteManager::shareSQLiteManager();

    const std::int64_t id = seedDuel(2);
    openThread(id);
    auto& c = composer();
    const auto sent = pickFromAlbum({animals[0], animals[1]});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(c.deleteImageArray().size(), 2u);
    c.sendButtonAction();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !c.isSending(); }, 20));
    kit::RunLoop::main().advance(1);
    ASSERT_EQ(screen->ownReplyRows().size(), 2u) << "the two pictures went out";
    EXPECT_FALSE(c.isDelete());
    EXPECT_TRUE(c.deleteImageArray().empty());

    const auto later = pickFromAlbum({animals[2]});
    ASSERT_EQ(later.size(), 1u);
    EXPECT_TRUE(c.isDelete());
    ASSERT_EQ(c.deleteImageArray().size(), 1u);
    EXPECT_EQ(c.deleteImageArray()[0].imageName, later[0]);

    int updates = 0;
    auto watch = kit::NotificationCenter::defaultCenter().subscribe(Notifications::shandBoxDataUpdate, [&](const kit::Notification&) { ++updates; });
    screen->backAction();
    // The rows go on a worker; the lists are told once they have.
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return updates > 0; }, 10));
    for (const auto& key : sent)
        EXPECT_TRUE(store.findIsExistdAllNearByManager(key)) << key;
    EXPECT_FALSE(store.findIsExistdAllNearByManager(later[0]));
}

// The largest ordinary album pictures are picked, each keyed by its first frame alone and kept
// as its file, and sent as their files (a GIF byte for byte; a photo as the JPEG of its own size
// a still goes as); files of a few bytes declaring far more are refused with the composer's
// message and nothing is chosen.
TEST_F(ThreadComposerTest, TheLargestOrdinaryPicturesArePickedAndSentAndLyingOnesAreRefused)
{
    kit::test::makePhotoLibraryFixture();
    const auto album = kit::PhotoLibrary::shared().savedPhotosAlbumPath();
    const std::int64_t id = seedDuel(2);
    openThread(id);
    auto& c = composer();

    std::vector<kit::PhotoAssetPtr> liars;
    for (const auto& picture : kit::test::lyingPictures())
        liars.push_back(kit::test::writeAlbumPicture(album, picture, "LIAR_" + std::to_string(liars.size())));
    const std::string refused = c.configuration().texts.unreadablePicture;
    EXPECT_TRUE(pickFromAlbum(liars, [&] { return std::ranges::count(threadMessages(), refused) == 1; }).empty());
    kit::RunLoop::main().advance(2);

    const auto& ordinary = kit::test::largestOrdinaryPictures();
    std::vector<kit::PhotoAssetPtr> assets;
    for (const auto& picture : ordinary)
        assets.push_back(kit::test::writeAlbumPicture(album, picture, "LARGE_" + std::to_string(assets.size())));
    const auto keys = pickFromAlbum(assets);
    ASSERT_EQ(keys.size(), ordinary.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto kept = kit::ImageCache::shared().bytesFromDisk(keys[i]);
        ASSERT_TRUE(kept) << ordinary[i].name;
        EXPECT_TRUE(std::string(kept->begin(), kept->end()) == ordinary[i].bytes) << ordinary[i].name << ": the file is kept";
    }
    // The sample server takes pictures of up to 16 million pixels a frame and 120 million
    // composed: the camera photo and the long recording are its to refuse. The rest go.
    std::vector<kit::test::AlbumPicture> sent;
    std::vector<kit::PhotoAssetPtr> sending;
    for (std::size_t i = 0; i < ordinary.size(); ++i) {
        if (ordinary[i].name == "a 6000 x 4000 camera photo" || ordinary[i].name == "a 1080p recording of 300 frames")
            continue;
        sent.push_back(ordinary[i]);
        sending.push_back(assets[i]);
    }
    ASSERT_EQ(pickFromAlbum(sending).size(), sent.size());
    c.sendButtonAction();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !c.isSending(); }, 120));
    kit::RunLoop::main().advance(1);
    std::vector<std::string> pics;
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        ASSERT_FALSE(board.posts.at(id).comments.empty());
        pics = board.comments.at(board.posts.at(id).comments.back()).pics;
    }
    ASSERT_EQ(pics.size(), sent.size());
    for (std::size_t i = 0; i < pics.size(); ++i) {
        SCOPED_TRACE(sent[i].name);
        auto stored = server.community().picture(pics[i]);
        ASSERT_TRUE(stored);
        if (sent[i].frames > 1) {
            EXPECT_TRUE(stored->bytes == sent[i].bytes) << "an animation goes as its file";
            continue;
        }
        const auto size = kit::ImageDecoder::declaredPixelSize(stored->bytes);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, sent[i].width);
        EXPECT_EQ(size->height, sent[i].height);
    }
}

} // namespace
