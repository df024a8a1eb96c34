#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Services/Outbox.h"
#include "Main/Make/ImageEditViewController.h"
#include "Main/Preview/PreviewFixture.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"

#include <filesystem>
#include <fstream>

using namespace mirel;
using namespace mirel::test;

namespace {

kit::Json readJson(const std::filesystem::path& path)
{
    auto text = kit::readFile(path);
    return text ? kit::parseJson(*text).value_or(kit::Json()) : kit::Json();
}

std::shared_ptr<LocalSaveModelPicModel> localRow(const std::string& key, const std::string& url)
{
    auto row = std::make_shared<LocalSaveModelPicModel>();
    row->imageName = key;
    row->imageUrl = url;
    return row;
}

std::vector<std::pair<std::string, std::string>> favourites()
{
    std::vector<std::pair<std::string, std::string>> out;
    if (auto rows = SQLiteManager::shareSQLiteManager().findAllMyFavoriteManager())
        for (auto& r : *rows)
            out.emplace_back(r->imageName, r->imageUrl);
    return out;
}

} // namespace

class ActionsTest : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        auto& store = SQLiteManager::shareSQLiteManager();
        store.initNearByDatabase();
        store.initMyFavoriteDatabase();
        store.initMadeDatabase();
    }

    std::shared_ptr<PreviewViewController> openFeed(int count, bool favouritable = true)
    {
        auto ids = seedFeed(count);
        std::vector<std::int64_t> newestFirst(ids.rbegin(), ids.rend());
        return open([&](PreviewViewController& p) {
            p.isFromPicArray = true;
            p.dataList = feedRows(newestFirst, 0, count);
            p.isFavorite = favouritable;
            p.imageNameUrl = "feed/" + std::to_string(count - 1) + ".png";
        });
    }

    std::vector<server::RecordedRequest> requestsBesidesPictures()
    {
        auto all = apiRequests();
        std::erase_if(all, [](const server::RecordedRequest& r) { return r.path.starts_with("/pic/"); });
        return all;
    }

    // The shown picture has arrived, its file too (read from the cache's disk on the worker pool):
    // an act that needs no key acts at once.
    void waitForPicture()
    {
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return viewer->hasPicture() && viewer->hasFile(); }, 10));
        kit::RunLoop::main().advance(0.2);
    }
};

// The filled star says a picture is collected: a favourite button disabled for want of a picture
// or of its key shows its own star dimmed, and only a collected picture's shows the filled one
// (the rows run in order, so a page after a collected one must give the filled star back).
TEST(PreviewActionBarTest, OnlyACollectedPictureShowsTheFilledStar)
{
    auto bar = PreviewActionBar::make(375, 500);
    const kit::ImagePtr star = kit::Image::named("p_collection.png"), filled = kit::Image::named("p_collection1.png");
    ASSERT_TRUE(star && filled && star != filled);
    struct Case {
        bool picture, key, favourite;
        bool enabled, showsFilled;
        const char* label;
    } cases[] = {
        {false, false, false, false, false, "收藏"},
        {true, false, false, false, false, "收藏"},
        {true, true, false, true, false, "收藏"},
        {true, true, true, false, true, "已收藏"},
        {false, false, false, false, false, "收藏"},
        {true, true, true, false, true, "已收藏"},
        {true, false, false, false, false, "收藏"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        bar->refresh(c.picture, c.key, c.favourite);
        const kit::Button& button = *bar->favoriteButton;
        EXPECT_EQ(button.isEnabled(), c.enabled);
        EXPECT_EQ(button.currentImage(), c.showsFilled ? filled : star);
        EXPECT_EQ(button.imageView()->alpha() < 1, !c.enabled && !c.showsFilled) << "dimmed only when disabled and not collected";
        EXPECT_EQ(bar->favoriteLabel->text(), c.label);
    }
}

// Nothing acts before the shown picture has arrived: the buttons stay disabled and a tap writes
// nothing; when it arrives they work. An empty list shows nothing and keeps them disabled.
TEST_F(ActionsTest, ActionsWaitForThePicture)
{
    auto v = openFeed(1); // "feed/0.png" is not on the picture host: it never arrives
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !server.requestsTo("/pic/feed/0.png").empty(); }, 10));
    settle(); // the refusal has come back
    EXPECT_FALSE(v->hasPicture());
    for (auto* b : {&v->sendButton, &v->favoriteButton, &v->saveButton, &v->editButton})
        EXPECT_FALSE((*b)->isEnabled());
    v->collectButtonDone();
    v->sendButtonDone();
    EXPECT_TRUE(favourites().empty());
    EXPECT_FALSE(SQLiteManager::shareSQLiteManager().findAllNearByManager().value_or(LocalSaveModelPicList {}).size());

    cachePicture("feed/0.png", picture(80, 60));
    // On disk alone: the page reads it itself (a picture memory held already is another view's,
    // and stays there).
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    kit::ImageCache::shared().clearMemory();
    auto again = openFeed(1);
    waitForPicture();
    EXPECT_TRUE(again->sendButton->isEnabled());
    EXPECT_TRUE(again->favoriteButton->isEnabled());
    EXPECT_TRUE(again->saveButton->isEnabled());
    EXPECT_EQ(again->favoriteLabel->text(), "收藏");
    // The page keeps the picture; the memory cache holds no second copy.
    EXPECT_FALSE(kit::ImageCache::shared().imageFromMemory(picBaseURL() + "feed/0.png"));

    auto empty = open([](PreviewViewController& p) { p.isFromPicArray = true; p.index = 3; });
    EXPECT_EQ(empty->horizontalTableView->visibleCells().size(), 0u);
    EXPECT_FALSE(empty->hasPicture());
    EXPECT_FALSE(empty->sendButton->isEnabled());
    EXPECT_FALSE(empty->favoriteButton->isEnabled());
}

// From a local list the favourite is written with the row's own key and address; paging away and
// back shows the store's state.
TEST_F(ActionsTest, LocalFavouriteFollowsTheStoreAcrossPages)
{
    for (auto [key, colour] : {std::pair {"AAA.png", 0xFF3060A0u}, std::pair {"BBB.png", 0xFF20A020u}}) {
        auto made = picture(50, 50, 1, colour);
        std::string bytes = fileOf(made);
        kit::ImageCache::shared().storeImage(made, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), key);
    }
    auto v = open([&](PreviewViewController& p) {
        p.isFromLocal = p.isFromMadePicArray = true;
        p.dataList->push_back(localRow("AAA.png", "AAA.png"));
        p.dataList->push_back(localRow("BBB.png", "BBB.png"));
        p.imgName = "AAA.png";
        p.imageNameUrl = "AAA.png";
    });
    waitForPicture();
    ASSERT_TRUE(v->favoriteButton->isEnabled());
    kit::driver::tap(*v->favoriteButton);
    EXPECT_EQ(favourites(), (std::vector<std::pair<std::string, std::string>> {{"AAA.png", "AAA.png"}}));
    EXPECT_FALSE(v->favoriteButton->isEnabled());
    EXPECT_EQ(v->favoriteLabel->text(), "已收藏");

    dragPages(-300, 0.2);
    ASSERT_EQ(v->currentIndex(), 1u);
    waitForPicture();
    EXPECT_EQ(v->imgName, "BBB.png");
    EXPECT_TRUE(v->favoriteButton->isEnabled());
    EXPECT_EQ(v->favoriteLabel->text(), "收藏");

    dragPages(300, 0.2);
    ASSERT_EQ(v->currentIndex(), 0u);
    EXPECT_FALSE(v->favoriteButton->isEnabled());
    EXPECT_EQ(v->favoriteLabel->text(), "已收藏");
    EXPECT_EQ(favourites().size(), 1u) << "no second key for the same picture";
}

// "保存成功!" only when the album took the picture; "保存失败" otherwise.
TEST_F(ActionsTest, SaveReportsWhatTheAlbumDid)
{
    cachePicture("feed/0.png", picture(80, 60));
    auto v = openFeed(1);
    waitForPicture();
    kit::driver::tap(*v->saveButton);
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return shown("保存成功!"); }, 10));

    kit::RunLoop::main().advance(3);
    // The album cannot take it: a file stands where its folder should be.
    auto album = kit::PhotoLibrary::shared().savedPhotosAlbumPath();
    std::filesystem::remove_all(album);
    {
        std::ofstream blocker(album);
        blocker << "not a folder";
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(album));
    ASSERT_TRUE(v->hasPicture());
    v->saveAction();
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return shown("保存失败"); }, 10)) << ::testing::PrintToString(messagesShown());
    EXPECT_FALSE(shown("保存成功!"));
}

// Sending sends the file's bytes as they are: a GIF as an animation (type 3), a PNG as a picture
// (type 1). Sending also puts the picture in the recent list.
TEST_F(ActionsTest, ShareSendsTheFile)
{
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        kit::ImageCache::shared().resetForTesting();
        auto shown = animated ? picture(40, 30, 3) : picture(40, 30);
        const std::string file = fileOf(shown);
        cachePicture("feed/0.png", shown, file);
        auto v = openFeed(1);
        waitForPicture();
        std::size_t before = kit::Outbox::messages().size();
        tapAct(*v->sendButton);
        ASSERT_TRUE(v->shareHandler);
        v->shareHandler(2);
        kit::RunLoop::main().advance(0.5);
        auto messages = kit::Outbox::messages();
        ASSERT_EQ(messages.size(), before + 1);
        kit::Json m = readJson(messages.back());
        EXPECT_EQ(m["description"], animated ? "分享gif" : "分享图片");
        EXPECT_EQ(kit::readFile(kit::Paths::outbox() / m["pictureFile"].get<std::string>()), file);
        auto recent = SQLiteManager::shareSQLiteManager().findAllNearByManager();
        ASSERT_TRUE(recent && !recent->empty());
        EXPECT_EQ(recent->back()->imageUrl, picBaseURL() + "feed/0.png");
        QVShareV::resetSingletonForTesting();
        KXPopWindow::resetSharedWindowForTesting();
    }
}

// The report from the menu sends the author and the post and shows its outcome; a reply that
// comes after the viewer has gone does nothing.
TEST_F(ActionsTest, ReportSendsItsRequestAndShowsItsMessage)
{
    std::int64_t thread = seedThread(1, 1);
    auto author = server.community().board().users.begin()->first;
    cachePicture("t/0.png", picture(40, 40));
    auto v = open([&](PreviewViewController& p) {
        p.isReport = true;
        p.topicId = thread;
        p.userId = author;
        p.userName = "作者";
        auto row = std::make_shared<DuelDetailComListModel>();
        row->emotionString = "t/0.png";
        p.dataList->push_back(row);
    });
    ASSERT_TRUE(v->moreButton);
    EXPECT_TRUE(v->popView->isHidden());
    kit::driver::tap(*v->moreButton);
    EXPECT_FALSE(v->popView->isHidden());
    server.clearRequests();
    kit::driver::tap(*v->reportRow);
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return shown("举报成功！"); }, 10));
    auto sent = requestsBesidesPictures();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(server.community().board().reports.size(), 1u);

    // Gone before its reply: nothing happens, nothing crashes.
    v->reportAction();
    nav->popViewControllerAnimated(false);
    v.reset();
    viewer.reset();
    // The server has the second report (a repeat replaces the first), and its reply comes back
    // to a viewer that is gone.
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return requestsBesidesPictures().size() == 2; }, 10));
    EXPECT_EQ(server.community().board().reports.size(), 1u);
    settle(); // its reply has come back, to no one
}

// With no "more" button (every opener but the duel screen) block and report cannot be reached;
// blocking a feed picture does nothing.
TEST_F(ActionsTest, NoMenuWithoutReport)
{
    auto v = openFeed(1);
    EXPECT_FALSE(v->moreButton);
    server.clearRequests();
    v->screenClick();
    settle(); // a request it had sent would have been answered by now
    EXPECT_TRUE(requestsBesidesPictures().empty());
}

namespace {
class Opener : public PreviewViewControllerDelegate {
public:
    int popBacks = 0, favourites = 0;
    void popBackAction() override { ++popBacks; }
    void didClickFavoriteButtonAction(kit::Button&) override { ++favourites; }
};
} // namespace

// A block that succeeds tells the opener, then the viewer pops itself; when the opener is gone by
// then, nothing is sent to it.
TEST_F(ActionsTest, BlockTellsTheOpenerWhileItLives)
{
    std::int64_t thread = seedThread(1, 1);
    const std::string path = server.community().board().pictures.begin()->second.url; // a picture the server knows
    for (bool openerStays : {true, false}) {
        SCOPED_TRACE(openerStays);
        auto opener = std::make_shared<Opener>();
        auto v = open([&](PreviewViewController& p) {
            p.isReport = true;
            p.topicId = thread;
            p.imageNameUrl = picBaseURL() + path;
            p.delegate = opener;
            auto row = std::make_shared<DuelDetailComListModel>();
            row->emotionString = path;
            p.dataList->push_back(row);
        });
        std::weak_ptr<Opener> watch = opener;
        v->screenClick();
        if (!openerStays)
            opener.reset();
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return shown("屏蔽成功！"); }, 10));
        kit::RunLoop::main().advance(2);
        EXPECT_EQ(nav->viewControllers().size(), 1u) << "the viewer popped itself";
        if (openerStays)
            EXPECT_EQ(opener->popBacks, 1);
        else
            EXPECT_TRUE(watch.expired());
    }
}

// Edit pushes the free editor on the picture's file (a GIF's bytes, played a frame at a time);
// the page's picture only shows first.
TEST_F(ActionsTest, EditOpensTheEditorOnTheFile)
{
    auto gif = picture(40, 30, 3);
    const std::string file = fileOf(gif);
    cachePicture("feed/0.png", gif, file);
    auto v = openFeed(1);
    waitForPicture();
    ASSERT_TRUE(v->editButton->isEnabled());
    kit::driver::tap(*v->editButton);
    kit::RunLoop::main().advance(1);
    auto editor = std::dynamic_pointer_cast<ImageEditViewController>(nav->viewControllers().back());
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->fromGif);
    EXPECT_EQ(editor->pictureFile.data(), file);
    EXPECT_EQ(editor->pictureFile.address, picBaseURL() + "feed/0.png");
    EXPECT_EQ(editor->editImage, v->img);
}

// A key is worked out only when an act asks for it: paging through pages whose pictures and files
// have arrived works none out (each page reads whether it is a favourite by its address); a
// favourite tapped works out exactly one, on the worker pool, the whole picture's key, and the
// act goes on with it; paging away and back finds it again, and a send on that page acts at once.
TEST_F(ActionsTest, PagingWorksOutNoKeyAndAnActWorksOutOne)
{
    const int count = 4;
    for (int i = 0; i < count; ++i)
        cachePicture("feed/" + std::to_string(i) + ".png", picture(60, 60, 1, 0xFF102030u + static_cast<std::uint32_t>(i) * 0x404040u));
    const long onMain = PictureKey::madeOnMainThreadCount();
    const long made = PictureKey::madeCount();
    auto v = openFeed(count);
    waitForPicture();
    auto firstPicture = v->img;
    for (int step : {-300, -300, -300, 300, 300, 300}) {
        dragPages(step, 0.2);
        waitForPicture();
        kit::waitForGlobalQueueIdle();
        kit::RunLoop::main().advance(0.2);
        EXPECT_FALSE(v->hasKey()) << "page " << v->currentIndex();
        EXPECT_TRUE(v->sendButton->isEnabled());
        EXPECT_TRUE(v->favoriteButton->isEnabled());
    }
    ASSERT_EQ(v->currentIndex(), 0u);
    EXPECT_EQ(PictureKey::madeCount() - made, 0) << "paging works no key out";

    tapAct(*v->favoriteButton);
    const std::string first = v->imgName;
    EXPECT_EQ(first, PictureKey::make(firstPicture, ".gif")) << "the file's key is the whole picture's";
    EXPECT_EQ(favourites(), (std::vector<std::pair<std::string, std::string>> {{first, picBaseURL() + "feed/3.png"}}));
    EXPECT_EQ(PictureKey::madeCount() - made, 2) << "the act's key, and the one this test made to compare";

    dragPages(-300, 0.2);
    waitForPicture();
    EXPECT_FALSE(v->hasKey());
    dragPages(300, 0.2);
    ASSERT_EQ(v->currentIndex(), 0u);
    EXPECT_EQ(v->imgName, first) << "the key worked out before is found again";
    kit::driver::tap(*v->sendButton);
    EXPECT_FALSE(v->isWaiting());
    EXPECT_TRUE(v->shareHandler);
    kit::waitForGlobalQueueIdle();
    kit::RunLoop::main().advance(0.2);
    EXPECT_EQ(PictureKey::madeCount() - made, 2) << "no key worked out again";
    EXPECT_EQ(PictureKey::madeOnMainThreadCount() - onMain, 1) << "only the test's own on the main thread";
    QVShareV::resetSingletonForTesting();
    KXPopWindow::resetSharedWindowForTesting();
}

// An index past the list shows the last row with that row's own picture, address and key from
// the first page on, never the opener's picture; until its picture is there nothing can be sent.
TEST_F(ActionsTest, AClampedIndexUsesItsOwnRow)
{
    auto ids = seedFeed(2);
    std::vector<std::int64_t> newestFirst(ids.rbegin(), ids.rend());
    auto pressed = picture(30, 30, 1, 0xFFFF0000u); // what the opener pressed: not in the list
    auto v = open([&](PreviewViewController& p) {
        p.isFromPicArray = true;
        p.dataList = feedRows(newestFirst, 0, 2);
        p.index = 7;
        p.img = pressed;
        p.imageNameUrl = "feed/elsewhere.png";
        p.isFavorite = true;
    });
    EXPECT_EQ(v->currentIndex(), 1u);
    EXPECT_EQ(v->imageNameUrl, "feed/0.png");
    EXPECT_FALSE(v->hasPicture());
    EXPECT_NE(v->img, pressed);
    EXPECT_FALSE(v->sendButton->isEnabled());
    EXPECT_FALSE(v->favoriteButton->isEnabled());

    auto own = picture(40, 40, 1, 0xFF00FF00u);
    cachePicture("feed/0.png", own);
    auto again = open([&](PreviewViewController& p) {
        p.isFromPicArray = true;
        p.dataList = feedRows(newestFirst, 0, 2);
        p.index = 7;
        p.img = pressed;
        p.imageNameUrl = "feed/elsewhere.png";
    });
    waitForPicture();
    EXPECT_EQ(again->imageNameUrl, "feed/0.png");
    ASSERT_TRUE(again->img);
    EXPECT_EQ(again->img->size().width, 40);
    tapAct(*again->sendButton);
    auto recent = SQLiteManager::shareSQLiteManager().findAllNearByManager();
    ASSERT_TRUE(recent && recent->size() == 1);
    EXPECT_EQ(recent->back()->imageUrl, picBaseURL() + "feed/0.png");
    EXPECT_EQ(recent->back()->imageName, PictureKey::knownKey(again->file(), ".gif").value_or("none"));
}
