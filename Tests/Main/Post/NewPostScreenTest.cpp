#include "PostFixture.h"

#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Network/PictureUploadBatch.h"
#include "Main/Support/Common.h"
#include "Support/LargestPictures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace mirel;
using mirel::server::Misbehaviour;

namespace {

class NewPostScreenTest : public test::PostFixture {
protected:
    void follow(std::initializer_list<std::int64_t> themes)
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        for (auto id : themes)
            board.ensureUser(userId).followedThemes.insert(id);
    }

    std::size_t pictureTiles(FatieViewController& post)
    {
        auto& tiles = post.publishCollectionView()->dataList;
        return static_cast<std::size_t>(std::ranges::count_if(tiles, [](auto& t) { return t->isShowDelete; }));
    }
    bool hasAddTile(FatieViewController& post)
    {
        auto& tiles = post.publishCollectionView()->dataList;
        return !tiles.empty() && !tiles.back()->isShowDelete;
    }
    std::vector<std::string> names(const std::vector<kit::PhotoAssetPtr>& assets)
    {
        std::vector<std::string> out;
        for (auto& a : assets)
            out.push_back(a->fileName());
        return out;
    }
};

TEST_F(NewPostScreenTest, APostWithTitleTextBoardAndThreePicturesLandsWithItsPicturesInOrder)
{
    follow({2, 3});
    int finished = 0;
    auto& post = open([&](FatieViewController& s) { s.finishBlock = [&] { ++finished; }; });
    ASSERT_GE(post.selectPlaceTableView()->dataList.size(), 2u);

    // The board: a followed theme chosen in the popup.
    post.tapClick();
    EXPECT_FALSE(post.selectPlaceWindow()->isHidden());
    kit::Window::layoutAllWindows();
    auto row = std::dynamic_pointer_cast<SelectPlaceTableViewCell>(post.selectPlaceTableView()->cellForRowAtIndexPath(kit::IndexPath {1, 1}));
    ASSERT_TRUE(row);
    const std::string themeTitle = row->selectBbsModel().titleStr;
    const std::int64_t board = row->selectBbsModel().themeId;
    ASSERT_NE(board, 1);
    row->bbsSelectButtonClick();
    EXPECT_EQ(post.themeId, board);
    EXPECT_TRUE(post.selectPlaceWindow()->isHidden());
    EXPECT_EQ(post.selectTitleLable()->text(), themeTitle);

    const std::vector<kit::PhotoAssetPtr> pictures {albumPicture(0xFFFF0000u), albumPicture(0xFF00FF00u, true), albumPicture(0xFF0000FFu)};
    pick(post, pictures);
    typeTitle(post, "三张图的帖子");
    post.descTextView()->setText("说点什么");
    ASSERT_TRUE(post.isPublishEnabled());
    const std::size_t before = postCount();

    post.publishAction();
    EXPECT_TRUE(post.waitWindow().isShowing());
    ASSERT_TRUE(waitFor([&] { return !post.isPosting(); }));
    settle(0.15);

    ASSERT_EQ(postCount(), before + 1);
    auto posted = newestPost();
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->title, "三张图的帖子");
    EXPECT_EQ(posted->content, "说点什么");
    EXPECT_EQ(posted->themeId, board);
    EXPECT_EQ(posted->kind, 1);
    EXPECT_EQ(posted->author, userId);
    ASSERT_EQ(posted->pics.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(storedBytes(posted->pics[i]), bytesOf(pictures[i])) << i; // byte for byte, the GIF too
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(post.waitWindow().isShowing());
    EXPECT_NE(nav->topViewController().get(), &post);
    EXPECT_EQ(count(test::hudTexts(*nav->view()), "发帖成功"), 1u);

    settle(0.3);
    auto events = usageEvents();
    auto has = [&](const std::string& action, const std::string& message) {
        return std::ranges::count(events, std::make_pair(action, message)) == 1;
    };
    EXPECT_TRUE(has("bbs_publish_location", ""));
    EXPECT_TRUE(has("bbs_publish_square", ""));
    EXPECT_TRUE(has("theme_new_topic_emotion", "3"));
    EXPECT_TRUE(has("bbs_new_topic", ""));
    EXPECT_TRUE(has("bbs_new_topic_emotion", "3"));
}

TEST_F(NewPostScreenTest, PublishIsEnabledByATitleAndAtLeastOnePicture)
{
    struct Case {
        const char* title;
        int pictures;
        int kind;
        bool enabled;
    } cases[] = {
        {"", 0, 1, false},
        {"标题", 0, 1, false},
        {"", 1, 1, false},
        {"标题", 1, 1, true},
        {" ", 1, 2, true},      // any text counts as a title
        {"标题", 8, 1, true},   // a full grid has no add tile
        {"标题", 20, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.pictures));
        auto& post = open([&](FatieViewController& s) { s.bbsType = c.kind; });
        EXPECT_FALSE(post.isPublishEnabled());
        std::vector<kit::PhotoAssetPtr> chosen;
        for (int i = 0; i < c.pictures; ++i)
            chosen.push_back(albumPicture(0xFF000000u | static_cast<std::uint32_t>(i * 40)));
        if (!chosen.empty())
            pick(post, chosen);
        typeTitle(post, c.title);
        EXPECT_EQ(post.isPublishEnabled(), c.enabled);
    }

    // Deleting the only picture takes publishing away again.
    auto& post = open();
    pick(post, {albumPicture(0xFF112233u)});
    typeTitle(post, "标题");
    ASSERT_TRUE(post.isPublishEnabled());
    post.publishCollectionViewSelectedDeleteItemAtIndexPath({0, 0});
    EXPECT_FALSE(post.isPublishEnabled());
    EXPECT_EQ(post.publishCollectionView()->dataList.size(), 1u);
}

TEST_F(NewPostScreenTest, TheGridKeepsItsPicturesAndTilesInStepWithTheAddTileAndCounter)
{
    auto& post = open();
    std::vector<kit::PhotoAssetPtr> eight;
    for (std::uint32_t i = 0; i < 8; ++i)
        eight.push_back(albumPicture(0xFF100000u + i * 0x10));
    pick(post, eight);
    EXPECT_TRUE(post.isComplete());
    EXPECT_FALSE(hasAddTile(post));
    EXPECT_EQ(post.currentSelectPictures().size(), 8u);
    EXPECT_EQ(post.descLabel()->text(), "已添加8个图片，还可以添加0个图片");
    EXPECT_DOUBLE_EQ(post.publishCollectionView()->frame().height(), FatieViewController::gridHeight(8));

    // A tap on any picture but the last opens nothing.
    post.publishCollectionViewCurrentSelectedItemAtIndexPath({0, 3});
    EXPECT_FALSE(QPImagePickerController::sharedInstance()->isPresented());

    // Deleting the second picture: the add tile comes back at the end.
    post.publishCollectionViewSelectedDeleteItemAtIndexPath({0, 1});
    EXPECT_FALSE(post.isComplete());
    EXPECT_TRUE(hasAddTile(post));
    EXPECT_EQ(pictureTiles(post), 7u);
    EXPECT_EQ(post.currentSelectPictures().size(), 7u);
    EXPECT_EQ(post.currentSelectPictures()[1], eight[2]);
    EXPECT_EQ(post.descLabel()->text(), "已添加7个图片，还可以添加1个图片");

    // The picker's merge rules.
    auto a = albumPicture(0xFFAA0000u), b = albumPicture(0xFF00AA00u), c = albumPicture(0xFF0000AAu), d = albumPicture(0xFFAAAA00u);
    auto& again = open();
    pick(again, {a, b});
    pick(again, {b, c}); // deselects a, selects c: a stays, c follows
    EXPECT_EQ(names(again.currentSelectPictures()), names({a, b, c}));
    pick(again, {a, c}); // only deselects: b goes
    EXPECT_EQ(names(again.currentSelectPictures()), names({a, c}));
    EXPECT_EQ(again.selectedPhotos().size(), 2u);
    // Over the limit: only what the picker returned stays.
    std::vector<kit::PhotoAssetPtr> full;
    for (std::uint32_t i = 0; i < 8; ++i)
        full.push_back(albumPicture(0xFF200000u + i * 0x10));
    auto& limited = open();
    pick(limited, full);
    std::vector<kit::PhotoAssetPtr> returned(full.begin() + 1, full.end());
    returned.push_back(d);
    pick(limited, returned);
    EXPECT_EQ(names(limited.currentSelectPictures()), names(returned));
    EXPECT_EQ(limited.currentSelectPictures().size(), 8u);

    // A discussion takes 20, two rows high.
    auto& discussion = open([](FatieViewController& s) { s.bbsType = 3; });
    EXPECT_EQ(discussion.descLabel()->text(), "最多可添加20个表情(必填)");
    std::vector<kit::PhotoAssetPtr> twenty;
    for (std::uint32_t i = 0; i < 20; ++i)
        twenty.push_back(albumPicture(0xFF300000u + i * 0x10));
    pick(discussion, twenty);
    EXPECT_EQ(discussion.descLabel()->text(), "已添加20个图片，还可以添加0个图片");
    const double s = (screenWidth() - 63) / 4;
    EXPECT_DOUBLE_EQ(discussion.publishCollectionView()->frame().height(), 2 * s + 15);
}

// A chosen photo stays in its file: the grid keeps only a picture fitted to its tile, in the
// order the photos were picked.
TEST_F(NewPostScreenTest, TheGridHoldsTilesAtTheirOwnSizeInTheOrderPicked)
{
    namespace fs = std::filesystem;
    const fs::path album = kit::PhotoLibrary::shared().rootPath() / "Posting";
    fs::create_directories(album);
    std::ofstream(album / "BIG_1.jpg", std::ios::binary)
        << *kit::JpegCodec::encode(kit::test::makeBitmap(1600, 1200, [](int x, int) { return x < 800 ? 0xFFFF0000u : 0xFF0000FFu; }), 0.9);
    auto big = std::make_shared<kit::PhotoAsset>(album / "BIG_1.jpg", "Posting", kit::PhotoAsset::Kind::Photo);
    auto small = albumPicture(0xFF00FF00u);
    auto& post = open();
    pick(post, {small, big});
    EXPECT_EQ(post.currentSelectPictures(), (std::vector<kit::PhotoAssetPtr> {small, big}));
    ASSERT_EQ(pictureTiles(post), 2u);
    const double side = std::ceil(FatieViewController::gridTileSide() * kit::Screen::main().scale());
    const auto& tile = post.publishCollectionView()->dataList[1]->img->bitmap();
    EXPECT_LE(std::max(tile.width, tile.height), side);
    EXPECT_NEAR(static_cast<double>(tile.width) / tile.height, 4.0 / 3.0, 0.05); // fitted, not cropped
    EXPECT_EQ(post.publishCollectionView()->dataList[0]->img->bitmap().width, 36); // a small one as it is
}

// The largest ordinary album pictures each get a tile of their first frame at the tile's size
// (never every frame, never a photo whole) and are posted as their files, byte for byte; files of
// a few bytes declaring far more are skipped with the heads-up.
TEST_F(NewPostScreenTest, TheLargestOrdinaryPicturesGetTilesAndGoAsTheirFilesAndLyingOnesAreSkipped)
{
    // The server checks each large picture before it answers, with nothing moving on the line:
    // the fixture's 5 s of silence is under a second of work on an idle machine, and more than
    // a loaded sanitizer build may take. This test is not about the time-out.
    AppConfig::shared().requestTimeoutSeconds = 60;
    const auto album = kit::PhotoLibrary::shared().rootPath() / "Posting";
    auto asset = [&](const kit::test::AlbumPicture& c, int i) { return kit::test::writeAlbumPicture(album, c, "LARGE_" + std::to_string(i)); };
    auto& post = open();
    std::vector<kit::PhotoAssetPtr> liars;
    for (const auto& c : kit::test::lyingPictures())
        liars.push_back(asset(c, 100 + static_cast<int>(liars.size())));
    auto good = albumPicture(0xFF123456u);
    liars.push_back(good);
    pick(post, liars);
    EXPECT_EQ(post.currentSelectPictures(), std::vector<kit::PhotoAssetPtr> {good});
    EXPECT_EQ(count(huds(), FatieViewController::unreadablePictureText), 1u);

    // The sample server takes every one of them: the camera photo read at an eighth, the long
    // recording checked a frame at a time within what its bytes pay for.
    const std::vector<kit::test::AlbumPicture>& ordinary = kit::test::largestOrdinaryPictures();
    std::vector<kit::PhotoAssetPtr> chosen;
    for (const auto& c : ordinary)
        chosen.push_back(asset(c, static_cast<int>(chosen.size())));
    pick(post, chosen);
    ASSERT_EQ(pictureTiles(post), 1 + ordinary.size()) << "none skipped";
    const double side = std::ceil(FatieViewController::gridTileSide() * kit::Screen::main().scale());
    for (std::size_t i = 0; i < ordinary.size(); ++i) {
        const auto& tile = post.publishCollectionView()->dataList[1 + i]->img;
        ASSERT_TRUE(tile) << ordinary[i].name;
        EXPECT_FALSE(tile->isAnimated()) << ordinary[i].name;
        EXPECT_LE(std::max(tile->pixelWidth(), tile->pixelHeight()), side) << ordinary[i].name;
    }
    ASSERT_EQ(post.currentSelectPictures().size(), ordinary.size() + 1);
    typeTitle(post, "最大的图");
    const std::size_t before = postCount();
    ASSERT_TRUE(publishAndWait(post));
    ASSERT_EQ(postCount(), before + 1) << ::testing::PrintToString(test::hudTexts(*nav->view()));
    auto posted = newestPost();
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->pics.size(), ordinary.size() + 1);
    for (std::size_t i = 0; i < ordinary.size(); ++i)
        EXPECT_TRUE(storedBytes(posted->pics[1 + i]) == ordinary[i].bytes) << ordinary[i].name;
}

TEST_F(NewPostScreenTest, UnreadableAlbumPicturesAreSkippedWithAHeadsUp)
{
    auto& post = open();
    auto good1 = albumPicture(0xFF123456u), good2 = albumPicture(0xFF654321u);
    pick(post, {good1, damagedPicture(), good2});
    EXPECT_EQ(pictureTiles(post), 2u);
    EXPECT_EQ(post.currentSelectPictures().size(), 2u);
    EXPECT_EQ(names(post.currentSelectPictures()), names({good1, good2}));
    EXPECT_EQ(post.descLabel()->text(), "已添加2个图片，还可以添加6个图片");
    EXPECT_EQ(count(huds(), FatieViewController::unreadablePictureText), 1u);
}

TEST_F(NewPostScreenTest, EveryFailureEndsWithAMessageThePictureKeptAndPublishEnabled)
{
    auto& post = open();
    const std::vector<kit::PhotoAssetPtr> pictures {albumPicture(0xFFFF0000u), albumPicture(0xFF00FF00u)};
    pick(post, pictures);
    typeTitle(post, "会失败的帖子");
    struct Case {
        const char* path;
        std::optional<int> status;
        const char* body;
        const char* shown;
    } cases[] = {
        {"/storage/mobile/image/upload", std::nullopt, R"({"rt":0,"message":"坏了"})", "错误：坏了"},
        {"/storage/mobile/image/upload", std::nullopt, R"({"rt":0})", "抱歉，服务器出错啦！"},
        {"/storage/mobile/image/upload", std::nullopt, R"({"rt":1,"full_url":"http://x/up/1.png"})", "抱歉，服务器出错啦！"}, // no "file_path"
        {"/storage/mobile/image/upload", std::nullopt, R"({"rt":5})", "抱歉，服务器出错啦！"},
        // A refusal with an HTTP status is the server's answer, not a lost network.
        {"/storage/mobile/image/upload", 503, "{}", "抱歉，服务器出错啦！"},
        {"/storage/mobile/image/upload", 413, R"({"rt":0,"message":"内容太大了"})", "错误：内容太大了"},
        {"/api/theme/1/topic/add", std::nullopt, R"({"rt":0,"message":"标题不行"})", "错误：标题不行"},
        {"/api/theme/1/topic/add", std::nullopt, R"({"rt":9})", "抱歉，服务器出错啦！"},
        {"/api/theme/1/topic/add", 503, "{}", "抱歉，服务器出错啦！"},
    };
    std::size_t topics = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        topics += std::string(c.path).find("/topic/add") != std::string::npos;
        server.clearMisbehavioursForTesting();
        Misbehaviour m;
        m.status = c.status;
        m.body = c.body;
        m.contentType = "application/json";
        server.setMisbehaviourForTesting(c.path, m);
        // The last case's message has gone, so this one's is counted alone whatever the timing.
        ASSERT_TRUE(waitFor([&] { return huds().empty(); }, 10));
        ASSERT_TRUE(publishAndWait(post));
        EXPECT_EQ(count(huds(), c.shown), 1u);
        EXPECT_FALSE(post.waitWindow().isShowing());
        EXPECT_TRUE(post.isPublishEnabled());
        EXPECT_EQ(post.currentSelectPictures().size(), 2u);
        EXPECT_EQ(nav->topViewController().get(), &post);
        // A failed upload posts nothing.
        EXPECT_EQ(requestsTo("/topic/add"), topics);
    }

    // Publishing again uploads every picture again and posts.
    server.clearMisbehavioursForTesting();
    server.clearRequests();
    const std::size_t before = postCount();
    ASSERT_TRUE(publishAndWait(post));
    EXPECT_EQ(requestsTo("/image/upload"), 2u);
    EXPECT_EQ(postCount(), before + 1);
    EXPECT_EQ(newestPost()->pics.size(), 2u);
}

// A post is not cut off for being long: uploads still under way long after what used to be its
// deadline (the client's connect and idle limits and 5 s more) finish, and the topic goes out.
TEST_F(NewPostScreenTest, AnUploadStillUnderWayPastTheOldDeadlineFinishes)
{
    kit::Clock::useManual();
    auto& post = open();
    pick(post, {albumPicture(0xFFFF0000u), albumPicture(0xFF0000FFu)});
    typeTitle(post, "慢而不停");
    Misbehaviour slow;
    slow.delaySeconds = 1.5;
    server.setMisbehaviourForTesting("/storage/mobile/image/upload", slow);
    const std::size_t before = postCount();
    post.publishAction();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/image/upload") == 2; }));
    const auto& config = AppConfig::shared();
    kit::RunLoop::main().advance(config.connectTimeoutSeconds + config.requestTimeoutSeconds + 6);
    EXPECT_TRUE(post.isPosting());
    ASSERT_TRUE(waitFor([&] { return !post.isPosting(); }));
    EXPECT_EQ(postCount(), before + 1);
    EXPECT_EQ(newestPost()->pics.size(), 2u);
}

// Many photos are not all held at once as request bodies: while the uploads are held back, only
// the batch's allowance has reached the server; as they answer the rest go, and the post has
// every picture in the order picked.
TEST_F(NewPostScreenTest, OnlyAFewUploadsAreOutAtOnceAndEveryPictureLandsInOrder)
{
    auto& post = open();
    std::vector<kit::PhotoAssetPtr> pictures;
    for (std::uint32_t i = 0; i < 7; ++i)
        pictures.push_back(albumPicture(0xFF000000u | (i * 36) << 8 | (255 - i * 36)));
    pick(post, pictures);
    typeTitle(post, "七张慢慢传");
    Misbehaviour slow;
    slow.delaySeconds = 0.5;
    server.setMisbehaviourForTesting("/storage/mobile/image/upload", slow);
    const std::size_t before = postCount();
    // As each upload goes out: how many have gone and not yet been answered.
    std::size_t started = 0, mostOut = 0;
    kit::HttpClient::shared().setStartObserverForTesting([&](const kit::HttpRequest& request) {
        if (request.url.find("/image/upload") == std::string::npos)
            return;
        ++started;
        const auto& batch = post.uploadBatch();
        mostOut = std::max(mostOut, started - (batch ? batch->answered() : 0));
    });
    post.publishAction();
    ASSERT_TRUE(waitFor([&] { return !post.isPosting(); }));
    kit::HttpClient::shared().setStartObserverForTesting({});
    server.clearMisbehavioursForTesting();
    EXPECT_EQ(started, pictures.size());
    EXPECT_EQ(mostOut, PictureUploadBatch::preparedAtOnce) << "no more before an answer";
    EXPECT_EQ(requestsTo("/image/upload"), pictures.size());
    ASSERT_EQ(postCount(), before + 1);
    auto posted = newestPost();
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->pics.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(storedBytes(posted->pics[i]), bytesOf(pictures[i])) << i;
}

TEST_F(NewPostScreenTest, LeavingDuringASlowPostDropsItAndRunsNothingForTheScreen)
{
    int finished = 0;
    auto& post = open([&](FatieViewController& s) { s.finishBlock = [&] { ++finished; }; });
    pick(post, {albumPicture(0xFFFF0000u), albumPicture(0xFF0000FFu)});
    typeTitle(post, "慢慢来");
    Misbehaviour slow;
    slow.delaySeconds = 1.0;
    server.setMisbehaviourForTesting("/storage/mobile/image/upload", slow);
    const std::size_t before = postCount();
    post.publishAction();
    ASSERT_TRUE(waitFor([&] { return requestsTo("/image/upload") == 2; }));
    EXPECT_TRUE(post.waitWindow().isShowing());

    // Back to the screen below while the uploads are out; the screen goes with it.
    std::weak_ptr<FatieViewController> gone = screen;
    nav->popViewControllerAnimated(false);
    kit::RunLoop::main().runPending();
    EXPECT_FALSE(post.isPosting());
    EXPECT_FALSE(post.waitWindow().isShowing());
    auto window = post.waitWindow().alertWindow();
    screen.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(window->isHidden());

    // An upload sent after the screen's, as slow, has answered: theirs have too.
    bool probed = false;
    PostbbsModel::postbbsImageData(bytesOf(albumPicture(0xFF00FF00u)), [&](bool, const ReplyResult&) { probed = true; });
    ASSERT_TRUE(waitFor([&] { return probed; }));
    settle(0.2);
    EXPECT_EQ(requestsTo("/topic/add"), 0u);
    EXPECT_EQ(postCount(), before);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(NewPostScreenTest, TheFirstPublishAsksForTheNicknameAndEveryPathPostsOnceBehindTheWaitWindow)
{
    AppSettings::remove(SettingsKeys::firstSendBBS);
    auto& post = open();
    pick(post, {albumPicture(0xFFFF0000u)});
    typeTitle(post, "第一次发帖");
    const std::size_t before = postCount();

    // "不修改": posts at once, behind the wait window.
    post.publishAction();
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "是否修改昵称");
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "不修改");
    EXPECT_EQ(alert->actions()[1]->title(), "修改");
    EXPECT_FALSE(post.isPublishEnabled());
    waitFor([&] { return !alert->isBeingPresented(); }, 5);
    alert->pressAction(0);
    EXPECT_TRUE(post.isPosting());
    EXPECT_TRUE(post.waitWindow().isShowing());
    ASSERT_TRUE(waitFor([&] { return !post.isPosting(); }));
    EXPECT_EQ(postCount(), before + 1);
    EXPECT_FALSE(AppSettings::object(SettingsKeys::firstSendBBS).is_null());
}

TEST_F(NewPostScreenTest, ANewNicknamePostsOnceOnReturnAndNeverAgainWithoutATap)
{
    AppSettings::remove(SettingsKeys::firstSendBBS);
    auto& post = open();
    pick(post, {albumPicture(0xFFFF0000u)});
    typeTitle(post, "改名再发");
    // The upload fails, so the screen stays for later appearances.
    Misbehaviour refused;
    refused.body = R"({"rt":0,"message":"不收"})";
    refused.contentType = "application/json";
    refused.delaySeconds = 0.5; // long enough to see the wait window
    server.setMisbehaviourForTesting("/storage/mobile/image/upload", refused);

    post.publishAction();
    auto alert = std::dynamic_pointer_cast<kit::AlertController>(presented());
    ASSERT_TRUE(alert);
    waitFor([&] { return !alert->isBeingPresented(); }, 5);
    alert->pressAction(1);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<BaseNavViewController>(presented()) != nullptr; }, 5));
    auto editorNav = std::dynamic_pointer_cast<BaseNavViewController>(presented());
    auto editor = std::dynamic_pointer_cast<ModifyNameViewController>(editorNav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->currentName, "发帖测试者");
    EXPECT_EQ(requestsTo("/image/upload"), 0u);
    waitFor([&] { return !editorNav->isBeingPresented(); }, 5);
    editor->textField()->setText("新名字");
    editor->textChange();
    editor->saveAction();
    // The name is taken, the editor closes and the screen, back in front, posts.
    ASSERT_TRUE(waitFor([&] { return requestsTo("/image/upload") == 1; }));
    EXPECT_TRUE(post.waitWindow().isShowing());
    ASSERT_TRUE(waitFor([&] { return !post.isPosting() && presented() == nullptr; }));
    settle(0.15);
    EXPECT_EQ(count(huds(), "错误：不收"), 1u);

    // Any later appearance (here: something shown over the screen and closed) posts nothing.
    post.presentViewController(std::make_shared<BaseViewController>(), false);
    post.dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitFor([&] { return presented() == nullptr; }));
    kit::RunLoop::main().runPending();
    EXPECT_FALSE(post.isPosting());
    EXPECT_EQ(requestsTo("/image/upload"), 1u);
}

// The album opens over a screen whose title or description has the keyboard: the keyboard
// goes away, or it would cover the album's "完成" bar.
TEST_F(NewPostScreenTest, TheAlbumOpensWithTheKeyboardAway)
{
    auto& post = open([](FatieViewController& s) { s.bbsType = 3; });
    for (bool description : {false, true}) {
        SCOPED_TRACE(description ? "description" : "title");
        if (description)
            post.descTextView()->becomeFirstResponder();
        else
            post.titleTextField()->becomeFirstResponder();
        kit::RunLoop::main().runPending();
        ASSERT_TRUE(kit::Keyboard::shared().isVisible());
        post.publishCollectionViewCurrentSelectedItemAtIndexPath({0, post.publishCollectionView()->dataList.size() - 1});
        auto picker = QPImagePickerController::sharedInstance();
        ASSERT_TRUE(picker->isPresented());
        EXPECT_FALSE(post.titleTextField()->isFirstResponder());
        EXPECT_FALSE(post.descTextView()->isFirstResponder());
        EXPECT_FALSE(kit::Keyboard::shared().isVisible());
        post.dismissViewControllerAnimated(false);
        ASSERT_TRUE(waitFor([&] { return !picker->isPresented(); }, 5));
        kit::RunLoop::main().runPending();
    }
}

TEST_F(NewPostScreenTest, ThePickerIsConfiguredCompletelyAtEveryOpening)
{
    auto& post = open([](FatieViewController& s) { s.bbsType = 3; });
    auto first = albumPicture(0xFF445566u);
    pick(post, {first});

    // Another screen uses the shared picker its own way first.
    auto other = std::make_shared<BaseViewController>();
    nav->pushViewController(other, false);
    QPImagePickerPresentation single;
    single.maximumNumberOfPhotosToBeSelected = 1;
    single.idFromHome = true;
    single.shouldShowSavedPhotosOnTop = true;
    auto picker = QPImagePickerController::sharedInstance();
    ASSERT_TRUE(picker->present(*other, single, [](auto&) {}, [](auto&) {}));
    other->dismissViewControllerAnimated(false);
    ASSERT_TRUE(waitFor([&] { return !picker->isPresented(); }, 5));
    nav->popViewControllerAnimated(false);
    kit::RunLoop::main().runPending();

    post.publishCollectionViewCurrentSelectedItemAtIndexPath({0, post.publishCollectionView()->dataList.size() - 1});
    ASSERT_TRUE(picker->isPresented());
    EXPECT_EQ(picker->delegate().get(), static_cast<QPImagePickerControllerDelegate*>(&post));
    EXPECT_EQ(picker->maximumNumberOfPhotosToBeSelected(), 20u);
    EXPECT_FALSE(picker->idFromHome());
    EXPECT_FALSE(picker->shouldShowSavedPhotosOnTop());
    EXPECT_TRUE(picker->shouldChangeStatusBarStyle());
    EXPECT_FALSE(picker->toolbarItemsForManagingTheSelection().has_value());
    ASSERT_EQ(picker->selection().size(), 1u);
    EXPECT_TRUE(kit::sameAsset(picker->selection()[0], first));
    EXPECT_EQ(picker->shouldDisplaySelectionInformation(), true);
    EXPECT_EQ(picker->selectionBehaviorInSingleSelectionMode(), 1);

    // A cancel leaves the grid as it was.
    picker->didCancelPickingAssets();
    ASSERT_TRUE(waitFor([&] { return !picker->isPresented(); }, 5));
    EXPECT_TRUE(post.selectedPhotos().empty());
    EXPECT_EQ(post.currentSelectPictures().size(), 1u);
}

TEST_F(NewPostScreenTest, PictureRowsFollowTheDeviceAndOrientation)
{
    auto& post = open();
    auto picker = QPImagePickerController::sharedInstance();
    struct Case {
        int device, orientation, expected;
    } cases[] = {{0, 1, 8}, {0, 3, 11}, {0, 4, 11}, {1, 1, 4}, {1, 2, 4}, {1, 3, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(post.numberOfItemsPerRow(*picker, c.device, c.orientation), c.expected) << c.device << " " << c.orientation;
}

} // namespace
