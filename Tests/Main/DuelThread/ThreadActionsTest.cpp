#include "Main/DuelThread/ThreadFixture.h"

#include "Main/Store/PictureKey.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Duel/DuelPrivilegeWindow.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Share/OutboxJson.h"
#include "Main/Share/QVShareV.h"
#include "Main/Share/ShareType.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Theme/ThemeViewController.h"
#include "Support/CollectAtTwoAddresses.h"
#include "Support/LargestPictures.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/PictureSupport.h"

#include <filesystem>

using namespace mirel;
using namespace mirel::test;

class ThreadActionsTest : public ThreadFixture {
protected:
    void SetUp() override
    {
        ThreadFixture::SetUp();
        auto& store = SQLiteManager::shareSQLiteManager();
        ASSERT_TRUE(store.initNearByDatabase() && store.initMyFavoriteDatabase());
    }

    // The reply's picture row at `path`, tapped once its picture has arrived.
    std::shared_ptr<DuelDetailTableViewCell> tappedPicture(const std::string& path)
    {
        auto cell = cellShowing(path);
        EXPECT_TRUE(cell);
        if (!cell)
            return nullptr;
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return cell->arrivedPicture() != nullptr; }, 10));
        kit::driver::tap(*cell->postGifView());
        // The list reloads on the tap: the row's cell is the one laid out now, and a cell that
        // showed another row loads the picture again (from the disk store when it was read
        // reduced, which memory does not keep); its acts wait for that.
        EXPECT_TRUE(kit::RunLoop::main().runUntil(
            [&] {
                cell = cellShowing(path);
                return cell && cell->arrivedPicture();
            },
            10));
        return cell;
    }

    static std::size_t albumCount()
    {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(kit::PhotoLibrary::shared().savedPhotosAlbumPath(), ec);
             !ec && it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }
};

// A progressive 12-megapixel JPEG and a 4096 x 3072 interlaced PNG as replies' pictures show in
// their rows, read reduced; the thread opened again shows them from the disk store: each file is
// fetched once.
TEST_F(ThreadActionsTest, ProgressiveAndInterlacedRepliesShowAndAreFetchedOnce)
{
    const auto& pictures = kit::test::progressiveAndInterlacedPictures();
    const std::int64_t id = seedThread(1, static_cast<int>(pictures.size()));
    std::vector<std::string> onServer;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string address = picBaseURL() + "t/" + std::to_string(i) + ".png";
        onServer.push_back(address.substr(address.find('/', address.find("//") + 2)));
        server.setMisbehaviourForTesting(onServer.back(), {.contentType = "image/png", .body = pictures[i].bytes});
    }
    for (int opened = 0; opened < 2; ++opened) {
        openThread(id);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(pictures[i].name + (opened ? ", the thread opened again" : ""));
            const std::string path = "t/" + std::to_string(i) + ".png";
            ASSERT_TRUE(kit::RunLoop::main().runUntil(
                [&] {
                    auto cell = cellShowing(path);
                    return cell && cell->arrivedPicture();
                },
                20));
            auto cell = cellShowing(path);
            EXPECT_LT(cell->arrivedPicture()->pixelWidth(), pictures[i].width) << "read reduced";
        }
    }
    for (const std::string& path : onServer)
        EXPECT_EQ(server.requestsTo(path).size(), 1u) << path;
}

// Collect keeps the arrived picture in the recent list and the favourites under its key and the
// loaded address, saves it to the album once however often it is tapped while under way, and
// the row shows "已收藏". Showing the row and tapping its picture work no key out.
TEST_F(ThreadActionsTest, CollectKeepsThePicture)
{
    openThread(seedDuel(3));
    auto cell = tappedPicture("t/2.png");
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->collectButton()->isHidden()) << "the tap shows send and collect";
    EXPECT_EQ(cell->collectionLabel()->text(), "收藏");
    const kit::PictureFile file = servedFile("t/2.png");
    EXPECT_FALSE(PictureKey::knownKey(file, ".gif")) << "no key until an act needs it";
    EXPECT_TRUE(cell->duelDetailComModel()->pictureKey.empty());
    const std::string key = PictureKey::make(file, ".gif");
    ASSERT_FALSE(key.empty());
    int updates = 0;
    auto watch = kit::NotificationCenter::defaultCenter().subscribe(Notifications::shandBoxDataUpdate, [&](const kit::Notification&) { ++updates; });

    cell->collectButtonClick();
    EXPECT_FALSE(cell->collectButton()->isUserInteractionEnabled()) << "closed while the collect is under way";
    cell->collectButtonClick();
    auto& store = SQLiteManager::shareSQLiteManager();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return store.findIsExistdMyFavoriteManager(key) && albumCount() == 1; }, 10));
    kit::RunLoop::main().advance(0.5);
    EXPECT_EQ(albumCount(), 1u) << "one copy";
    EXPECT_TRUE(store.findIsExistdAllNearByManager(key));
    auto favourite = store.findMyFavoriteManager(key);
    ASSERT_TRUE(favourite && favourite->size() == 1);
    EXPECT_EQ(favourite->front()->imageUrl, picBaseURL() + "t/2.png");
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(cell->collectionLabel()->text(), "已收藏");
    EXPECT_FALSE(cell->collectButton()->isUserInteractionEnabled());
    EXPECT_EQ(cell->duelDetailComModel()->pictureKey, key) << "the file's key, kept on the reply";

    // Another row's picture takes the buttons over.
    auto other = tappedPicture("t/1.png");
    ASSERT_TRUE(other);
    window->layoutIfNeeded();
    EXPECT_FALSE(other->sendButton()->isHidden());
    EXPECT_TRUE(cell->sendButton()->isHidden());
}

// The same picture posted again in a later reply (uploaded anew, at a new address): its row
// collects it without a second album file, says it is a favourite already and reads so, also in
// the thread opened anew (CollectAtTwoAddresses).
TEST_F(ThreadActionsTest, APictureCollectedAtOneAddressIsNotSavedAgainFromAnother)
{
    const std::int64_t id = seedDuel(2);
    const std::string paths[] = {"t/0.png", "t/1.png"};
    const kit::PictureFile file = servedFile(paths[0]);
    const std::string bytes(file.data());
    cachePicture(paths[1], kit::ImageDecoder::decode(bytes).value_or(nullptr), bytes);
    openThread(id);
    std::shared_ptr<DuelDetailTableViewCell> cell;
    int shown = 0;
    CollectLine line;
    line.addresses[0] = picBaseURL() + paths[0];
    line.addresses[1] = picBaseURL() + paths[1];
    line.show = [&](int which) {
        shown = which;
        cell = tappedPicture(paths[which]);
        return cell != nullptr;
    };
    // The row's cell as the list lays it out now (a collect may reload it).
    auto row = [&] {
        auto now = cellShowing(paths[shown]);
        return now ? now : cell;
    };
    line.collect = [&] { cell->collectButtonClick(); };
    line.label = [&] { return row()->collectionLabel()->text(); };
    line.takesTaps = [&] { return row()->collectButton()->isUserInteractionEnabled(); };
    line.messages = [&] { return screen->view(); };
    line.reopen = [&] { openThread(id); };
    checkCollectAtTwoAddresses(line, bytes);
}

// A collect with the row's file at hand waits for the file's key under the loading sign over the
// thread, the row's button closed. The user leaving the thread meanwhile ends it: nothing is
// listed or saved afterwards (the thread lives on, as through an animated pop) and the button
// comes back.
TEST_F(ThreadActionsTest, ACollectWaitsForItsKeyUnderTheSignAndEndsWhenTheUserLeaves)
{
    openThread(seedDuel(3));
    auto cell = tappedPicture("t/2.png");
    ASSERT_TRUE(cell);
    const kit::PictureFile file = servedFile("t/2.png");
    ASSERT_FALSE(PictureKey::knownKey(file, ".gif"));
    auto signShown = [&] {
        for (auto& view : screen->view()->subviews())
            if (auto hud = std::dynamic_pointer_cast<kit::ProgressHud>(view);
                hud && !hud->isHidden() && hud->mode() == kit::ProgressHud::Mode::Indeterminate)
                return true;
        return false;
    };
    const std::size_t album = albumCount();
    cell->collectButtonClick();
    EXPECT_TRUE(signShown()) << "the loading sign while the key is made";
    EXPECT_FALSE(cell->collectButton()->isUserInteractionEnabled());
    nav->popViewControllerAnimated(false);
    kit::waitForGlobalQueueIdle();
    kit::RunLoop::main().advance(1);
    EXPECT_FALSE(SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(PictureKey::make(file, ".gif")));
    EXPECT_EQ(albumCount(), album);
    EXPECT_FALSE(cell->isCollected());
    EXPECT_TRUE(cell->collectButton()->isUserInteractionEnabled());
}

// Send puts the picture in the recent list and opens the share sheet; a chat target delivers it.
TEST_F(ThreadActionsTest, SendSharesThePicture)
{
    openThread(seedDuel(2));
    auto cell = tappedPicture("t/1.png");
    ASSERT_TRUE(cell);
    const std::string key = PictureKey::make(servedFile("t/1.png"), ".gif");
    ASSERT_FALSE(key.empty());
    // The sheet opens once the file's key is worked out (on the worker pool, for this act).
    auto sheet = QVShareV::singleton();
    sheet->setHandler(nullptr); // shared: whatever showed it last
    kit::driver::tap(*cell->sendButton());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sheet->handler() != nullptr; }, 10));
    kit::RunLoop::main().advance(0.5);
    EXPECT_TRUE(SQLiteManager::shareSQLiteManager().findIsExistdAllNearByManager(key)) << "in the recent list even without a choice";
    std::size_t before = kit::Outbox::messages().size();
    sheet->handler()(2);
    kit::RunLoop::main().advance(0.5);
    auto messages = kit::Outbox::messages();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_EQ(readJson(messages.back())["description"], "分享图片");
}

// A photo larger than any frame a whole decode may make (8000 x 6000), which the row shows
// reduced, is collected and sent from a reply: its key never needs its whole bitmap. A row
// collected before shows so by its address once tapped, before any key is worked out.
TEST_F(ThreadActionsTest, AnOversizedPhotoIsCollectedAndSent)
{
    std::int64_t id = seedDuel(2);
    const std::string photo = kit::test::plainJpeg(8000, 6000, 0x3366CC);
    cachePicture("t/1.png", picture(80, 60), photo);
    openThread(id);
    auto cell = tappedPicture("t/1.png");
    ASSERT_TRUE(cell);
    cell->collectButtonClick();
    auto& store = SQLiteManager::shareSQLiteManager();
    std::string key;
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
            key = cell->duelDetailComModel()->pictureKey;
            return !key.empty() && store.findIsExistdMyFavoriteManager(key) && albumCount() == 1;
        },
        30));
    QVShareV::singleton()->setHandler(nullptr); // the sheet is shared: whatever showed it last
    kit::driver::tap(*cell->sendButton());
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return QVShareV::singleton()->handler() != nullptr; }, 30));
    EXPECT_TRUE(store.findIsExistdAllNearByManager(key));
    EXPECT_EQ(key, PictureKey::make(kit::test::pictureFileOf(photo, picBaseURL() + "t/1.png"), ".gif")) << "the file's key";

    // Shown again in a thread opened anew: collected, read by the address.
    openThread(id);
    const long made = PictureKey::madeCount();
    auto again = tappedPicture("t/1.png");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->collectionLabel()->text(), "已收藏");
    EXPECT_EQ(PictureKey::madeCount(), made);
}

// A reply row keeps no more than the picture it shows: a camera photo's file (megabytes beside a
// picture read at a fraction of its size) is held by no one once the disk store has it, and each
// act on the arrived picture reads it again from there: the posted file byte for byte, with no
// new fetch. A second caller of the row's download (held at the server until it joins) watches
// the bytes it brought without holding them.
TEST_F(ThreadActionsTest, ARowKeepsOnlyItsPictureAndItsActsReadTheFileAgain)
{
    const std::int64_t id = seedThread(1, 1);
    // A picture on no other test's row, so nothing of it is cached from before.
    const std::string path = "t/camera-kept.jpg";
    {
        auto& data = server.community().board();
        std::scoped_lock lock(data.mutex());
        data.comments[data.posts[id].comments.front()].pics = {path};
    }
    const std::string address = picBaseURL() + path;
    const std::string onServer = address.substr(address.find('/', address.find("//") + 2));
    const std::string photo = kit::test::plainJpeg(2400, 1600, 0x3060A0);
    server.setMisbehaviourForTesting(onServer, {.contentType = "image/jpeg", .body = photo, .held = true});
    openThread(id);
    ASSERT_TRUE(cellShowing(path)) << "laid out: its load is under way";
    const kit::test::BroughtBytes brought(address);
    server.releaseHeldForTesting(onServer);
    std::shared_ptr<DuelDetailTableViewCell> cell;
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] {
            cell = cellShowing(path);
            return brought.heard() && cell && cell->arrivedPicture();
        },
        20));
    ASSERT_EQ(brought.seen(), photo) << "the same download";
    EXPECT_LT(cell->arrivedPicture()->pixelWidth(), 2400) << "read reduced";
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return brought.gone(); }, 10)) << "the row keeps the file's bytes";

    cell = tappedPicture(path);
    ASSERT_TRUE(cell);
    const auto album = kit::test::savedAlbumFiles();
    cell->collectButtonClick();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return kit::test::savedSince(album) == std::vector<std::string> {photo}; }, 30));
    const std::string key = PictureKey::make(kit::test::pictureFileOf(photo, address), ".gif");
    EXPECT_EQ(cell->duelDetailComModel()->pictureKey, key);
    EXPECT_TRUE(SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(key));

    // Sent: the share sheet saves the file read again.
    auto sheet = QVShareV::singleton();
    sheet->setHandler(nullptr); // shared: whatever showed it last
    cell->sendButtonClick();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return sheet->handler() != nullptr; }, 30));
    const auto beforeShare = kit::test::savedAlbumFiles();
    sheet->handler()(ShareTypeSaveToAlbum);
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return kit::test::savedSince(beforeShare) == std::vector<std::string> {photo}; }, 30));
    kit::waitForGlobalQueueIdle();
    kit::RunLoop::main().advance(0.5);
    EXPECT_EQ(server.requestsTo(onServer).size(), 1u) << "read from the disk store, never fetched again";
}

// A long press opens the viewer at the pressed picture, over the picture rows only, with the
// thread as its source.
TEST_F(ThreadActionsTest, LongPressOpensTheViewerAtThePicture)
{
    std::int64_t id = seedDuel(4);
    auto s = openThread(id);
    auto cell = cellShowing("t/2.png");
    ASSERT_TRUE(cell);
    s->longGestureAction(*cell);
    kit::RunLoop::main().advance(0.6);
    auto viewer = std::dynamic_pointer_cast<PreviewViewController>(nav->topViewController());
    ASSERT_TRUE(viewer);
    ASSERT_EQ(viewer->dataList->size(), 4u);
    EXPECT_EQ(viewer->index, 2u);
    EXPECT_EQ(viewer->source(), PreviewViewController::Source::Duel);
    EXPECT_EQ(viewer->postListId, id);
    EXPECT_EQ(viewer->themeId, s->themeId());
    EXPECT_TRUE(viewer->isReport);
    EXPECT_EQ(viewer->imageNameUrl, picBaseURL() + "t/2.png");
    EXPECT_EQ(s->titlelabel()->superview(), nullptr) << "the thread's title leaves the bar with it";
}

// Blocking a reply's author: the request names the author, the row's menu closes, the message
// shows for a second and then the replies load again from the start, without that author.
TEST_F(ThreadActionsTest, BlockingAnAuthorReloadsTheThread)
{
    std::int64_t id = seedDuel(3);
    std::string otherTicket = server.community().signIn("device-of-another-author");
    std::int64_t other = server.community().userForTicket(otherTicket)->id;
    {
        auto& data = server.community().board();
        std::scoped_lock lock(data.mutex());
        data.comments.at(data.posts.at(id).comments.back()).author = other;
    }
    auto s = openThread(id);
    ASSERT_EQ(rows().size(), 7u);
    auto cell = cellShowing("t/2.png");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel()->text(), cell->duelDetailComModel()->name) << "no poster mark on another author's row";
    cell->showPopView();
    ASSERT_FALSE(cell->popView()->isHidden());
    server.clearRequests();

    s->tapBanUserActionWithCell(*cell);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return threadShown("屏蔽用户成功！"); }, 10));
    auto sent = appRequests();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent[0].path.ends_with("/user/block/user")) << sent[0].path;
    EXPECT_EQ(param(sent[0], "block_uid"), std::to_string(other));
    EXPECT_TRUE(cell->popView()->isHidden());
    EXPECT_TRUE(threadRequests(id).empty()) << "the reload waits for the message";

    kit::RunLoop::main().advance(1.5);
    waitForThread();
    ASSERT_EQ(threadRequests(id).size(), 1u);
    EXPECT_EQ(rows().size(), 5u) << "the blocked author's reply is gone";
}

// The privilege window: "关注并回复" follows the theme and then lets the composer send again;
// a refused follow keeps the window with the server's message; declining or a tap beside the
// card only closes it.
TEST_F(ThreadActionsTest, PrivilegeWindowFollowsOrCloses)
{
    std::int64_t id = seedDuel(1);
    unfollowTheme();
    auto s = openThread(id);
    auto& window = *s->privilegeAlertWindow();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(window.waringLable()->text(), s->themeTitle());
    int resent = 0;
    server.clearRequests();

    s->showPrivilegeWindow([&] { ++resent; });
    EXPECT_FALSE(window.isHidden());
    EXPECT_DOUBLE_EQ(window.windowLevel(), 1005);
    s->followButtonClick();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return resent == 1; }, 10));
    EXPECT_TRUE(window.isHidden());
    auto sent = appRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].path, "/api/theme/follow/" + std::to_string(s->themeId()) + "/add");

    // Already following: the server refuses, the window stays and nothing is sent.
    s->showPrivilegeWindow([&] { ++resent; });
    s->followButtonClick();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return threadShown("不可重复关注"); }, 10)) << ::testing::PrintToString(threadMessages());
    EXPECT_FALSE(window.isHidden());
    EXPECT_EQ(resent, 1);

    s->noFollowButtonClick();
    EXPECT_TRUE(window.isHidden());
    s->showPrivilegeWindow([&] { ++resent; });
    s->alertWindowTapClick();
    EXPECT_TRUE(window.isHidden());
    EXPECT_EQ(resent, 1);
}

// Going back takes out of the recent list only the album picks this screen put there: a picked
// photo the user already had in the list stays. Driven through the composer's album pick.
TEST_F(ThreadActionsTest, BackRemovesOnlyTheRecentEntriesItCreated)
{
    kit::test::makePhotoLibraryFixture();
    std::vector<kit::PhotoAssetPtr> animals = kit::test::albumAssets("Animals");
    ASSERT_EQ(animals.size(), 3u);
    // The user's own recent picture: the first photo, by the key a pick gives it.
    auto bytes = animals[0]->bytes();
    ASSERT_TRUE(bytes);
    auto picture = kit::ImageDecoder::decode(*bytes, {.scale = kit::Screen::main().scale()});
    ASSERT_TRUE(picture);
    const std::string had = PictureKey::make(*picture, ".gif");
    auto& store = SQLiteManager::shareSQLiteManager();
    store.updateNearBy({had, had, nullptr});

    auto s = openThread(seedDuel(1));
    ReplyComposer& composer = *s->composer();
    composer.addLocalPhotoDone();
    auto picker = QPImagePickerController::sharedInstance();
    ASSERT_TRUE(picker->isPresented());
    picker->didFinishPickingAssets({animals[0], animals[1]});
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] {
        kit::RunLoop::main().advance(0.05); // the album's slide out, on the test's clock
        return composer.postImageArrays().size() == 2 && !composer.isPreparingPick();
    }, 10));
    const std::string added = composer.postImageArrays()[1];
    EXPECT_EQ(composer.postImageArrays()[0], had);
    ASSERT_TRUE(store.findIsExistdAllNearByManager(added));
    settle(0.1);
    int updates = 0;
    auto watch = kit::NotificationCenter::defaultCenter().subscribe(Notifications::shandBoxDataUpdate, [&](const kit::Notification&) { ++updates; });
    s->backAction();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return updates > 0; }, 10));
    EXPECT_TRUE(store.findIsExistdAllNearByManager(had));
    EXPECT_FALSE(store.findIsExistdAllNearByManager(added));
    settle(0.1);
    EXPECT_EQ(updates, 1);
}

// Leaving while a pick is still being stored: the pick lands after the screen has gone, and the
// recent rows it made are taken out then; a photo the user already had in the list stays.
TEST_F(ThreadActionsTest, BackDuringAPickTakesItsRowsOutWhenItLands)
{
    kit::test::makePhotoLibraryFixture();
    std::vector<kit::PhotoAssetPtr> animals = kit::test::albumAssets("Animals");
    ASSERT_EQ(animals.size(), 3u);
    std::vector<std::string> keys;
    for (const auto& asset : animals) {
        auto picture = kit::ImageDecoder::decode(*asset->bytes(), {.scale = kit::Screen::main().scale()});
        ASSERT_TRUE(picture);
        keys.push_back(PictureKey::make(*picture, ".gif"));
    }
    auto& store = SQLiteManager::shareSQLiteManager();
    store.updateNearBy({keys[0], keys[0], nullptr}); // the user's own, from before

    auto s = openThread(seedDuel(1));
    ReplyComposer& composer = *s->composer();
    composer.addLocalPhotoDone();
    QPImagePickerController::sharedInstance()->didFinishPickingAssets({animals[0], animals[1], animals[2]});
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] {
        kit::RunLoop::main().advance(0.05); // the album's slide out, on the test's clock
        return composer.isPreparingPick();
    }, 10));
    // The pick's answer comes on a later turn of the main loop than this one.
    int updates = 0;
    auto watch = kit::NotificationCenter::defaultCenter().subscribe(Notifications::shandBoxDataUpdate, [&](const kit::Notification&) { ++updates; });
    s->backAction();
    s.reset();
    screen.reset();
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return updates > 0; }, 10));
    EXPECT_TRUE(store.findIsExistdAllNearByManager(keys[0]));
    EXPECT_FALSE(store.findIsExistdAllNearByManager(keys[1]));
    EXPECT_FALSE(store.findIsExistdAllNearByManager(keys[2]));
}

// "关注并回复" takes one tap while its follow is out: a second tap asks nothing, so the server
// never answers "不可重复关注" over the thread.
TEST_F(ThreadActionsTest, ADoubleTapOnFollowAndReplyFollowsOnce)
{
    std::int64_t id = seedDuel(1);
    unfollowTheme();
    auto s = openThread(id);
    auto& window = *s->privilegeAlertWindow();
    int resent = 0;
    s->showPrivilegeWindow([&] { ++resent; });
    window.layoutIfNeeded();
    server.clearRequests();
    // The follow's answer waits until both taps are in, however fast the server would answer.
    const std::string follow = "/api/theme/follow/" + std::to_string(s->themeId()) + "/add";
    server.setMisbehaviourForTesting(follow, {.held = true});
    ASSERT_TRUE(kit::driver::tap(*window.followButton()));
    kit::driver::tap(*window.followButton());
    EXPECT_FALSE(window.followButton()->isEnabled()) << "off while the follow is out";
    EXPECT_EQ(resent, 0);
    server.releaseHeldForTesting(follow);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return resent == 1 && kit::HttpClient::shared().activeCount() == 0; }, 10));
    EXPECT_EQ(appRequests().size(), 1u);
    EXPECT_FALSE(threadShown("不可重复关注")) << ::testing::PrintToString(threadMessages());
    EXPECT_TRUE(window.isHidden());
    EXPECT_TRUE(window.followButton()->isEnabled());
}

// The composer's bar goes into the bottom area, under the mute banner.
TEST_F(ThreadActionsTest, BottomBarSitsUnderTheMuteBanner)
{
    auto s = openThread(seedDuel(1));
    ASSERT_TRUE(s->composer());
    const auto& bar = s->composer()->seekKeyBoard();
    EXPECT_EQ(bar->frame(), (kit::Rect {0, screenHeight() - 117, screenWidth(), 53}));
    EXPECT_DOUBLE_EQ(list().frame().maxY(), bar->frame().y());
    const auto& views = s->view()->subviews();
    auto at = [&](const kit::View* v) { return std::find_if(views.begin(), views.end(), [&](auto& p) { return p.get() == v; }) - views.begin(); };
    EXPECT_LT(at(bar.get()), at(static_cast<const kit::View*>(s->bandView().get())));
}

// The theme label opens the thread's theme page, except for the square ("Mirel广场"), which has
// none: its tap only reports itself.
TEST_F(ThreadActionsTest, TheThemeLabelOpensTheThemeButNotTheSquare)
{
    for (const std::string& title : {std::string(DuelDetailViewController::squareThemeTitle), std::string("猫猫表情屋")}) {
        SCOPED_TRACE(title);
        const std::int64_t id = seedDuel(1);
        {
            auto& data = server.community().board();
            std::scoped_lock lock(data.mutex());
            data.themes[themeId].title = title;
        }
        openThread(id);
        ASSERT_EQ(screen->themeTitle(), title);
        screen->bbsTapClick();
        kit::RunLoop::main().advance(1);
        const bool opened = std::dynamic_pointer_cast<ThemeViewController>(nav->topViewController()) != nullptr;
        EXPECT_EQ(opened, title != DuelDetailViewController::squareThemeTitle);
    }
}
