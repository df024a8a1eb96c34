#include "Main/Discuss/DiscussFixture.h"

#include "Kit/Core/Files.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Views/Window.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Services/Outbox.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Discuss/ZanButton.h"
#include "Main/Keyboard/KeyBoardTableView.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Share/DiscussShareV.h"
#include "Main/Store/CollectionModel.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/PictureAddress.h"
#include "Server/PictureArt.h"
#include "Support/BroughtBytes.h"
#include "Support/CollectAtTwoAddresses.h"
#include "Support/LargestPictures.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/PictureSupport.h"

#include <algorithm>
#include <filesystem>
#include <utility>

using namespace mirel;
using namespace mirel::test;

namespace {
std::shared_ptr<ZanButton> likeButtonOf(kit::View& footer)
{
    for (auto& v : footer.subviews())
        if (auto button = std::dynamic_pointer_cast<ZanButton>(v))
            return button;
    return nullptr;
}

// The file the sample server gives for a line's picture.
kit::PictureFile servedFile(const DisCussPicCommentModel& line)
{
    auto served = server::PictureArt::render(line.emotionsStr);
    return served ? kit::test::pictureFileOf(served->bytes, pictureAddress(line.emotionsStr)) : kit::PictureFile {};
}

std::size_t albumCount()
{
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(kit::PhotoLibrary::shared().savedPhotosAlbumPath(), ec);
         it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}
} // namespace

class DiscussActionsTest : public DiscussFixture {
protected:
    std::shared_ptr<ZanButton> footerButton(DiscussViewController& page, std::size_t section)
    {
        auto footer = page.viewForFooterInSection(*page.disCussTableView(), section);
        return footer ? likeButtonOf(*footer) : nullptr;
    }

    // Sends the line's picture and saves it to the album from the share sheet: whether the album
    // then holds exactly `bytes` more.
    bool sendSavesToAlbum(DiscussViewController& page, DisCussCommentTableViewCell& cell, const std::string& bytes)
    {
        cell.sendAction();
        if (!waitFor([&] { return page.shareHandler != nullptr; }))
            return false;
        const auto before = kit::test::savedAlbumFiles();
        page.shareHandler(ShareTypeSaveToAlbum);
        // The album lists a save once it has ended: wait for it.
        const bool saved = waitFor([&] { return kit::test::savedSince(before) == std::vector<std::string> {bytes}; });
        page.shareHandler = nullptr;
        return saved;
    }

    // Gives `cell` a line whose picture is the JPEG `photo`, served at "art/photo/<name>.jpg", and
    // waits for it to show (its file then waits in the disk store, not on the line).
    std::shared_ptr<DisCussPicCommentModel> showPhotoLine(DisCussCommentTableViewCell& cell, const std::string& name, const std::string& photo)
    {
        auto line = std::make_shared<DisCussPicCommentModel>();
        line->emotionsStr = "art/photo/" + name + ".jpg";
        const std::string address = pictureAddress(line->emotionsStr);
        server.setMisbehaviourForTesting(address.substr(address.find('/', address.find("//") + 2)), {.contentType = "image/jpeg", .body = photo});
        cell.setDisCussComModel(line);
        EXPECT_TRUE(waitFor([&] { return cell.picture() != nullptr; }, 30));
        return line;
    }

    // Taps the like button and waits for the answer.
    void tapLike(DiscussViewController& page, ZanButton& button)
    {
        page.zanClick(button);
        waitFor([&] { return button.isClickFinish; });
        settle();
    }
};

TEST_F(DiscussActionsTest, LikeAndUnlikeTheHeadPostAndAFloor)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto head = page->thread().head;
    const std::int64_t before = head->likeCount;
    ASSERT_FALSE(head->isLike);

    auto button = footerButton(*page, 0);
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isComment);
    // A second tap while the first request is out sends nothing.
    page->zanClick(*button);
    page->zanClick(*button);
    waitFor([&] { return button->isClickFinish; });
    settle();
    EXPECT_EQ(server.requestsTo("/api/theme/1/topic/" + std::to_string(kDiscussion) + "/like").size(), 1u);
    EXPECT_TRUE(head->isLike);
    EXPECT_EQ(head->likeCount, before + 1);
    EXPECT_EQ(button->currentTitle(), std::to_string(before + 1));
    // A footer built now reads the model afresh.
    EXPECT_EQ(footerButton(*page, 0)->likeNumbers, before + 1);

    tapLike(*page, *button);
    EXPECT_FALSE(head->isLike);
    EXPECT_EQ(head->likeCount, before);

    auto floor = page->thread().floors[2].top;
    auto floorButton = footerButton(*page, 3);
    ASSERT_TRUE(floorButton);
    EXPECT_TRUE(floorButton->isComment);
    const std::int64_t floorBefore = floor->likeCount;
    tapLike(*page, *floorButton);
    EXPECT_EQ(server.requestsTo("/api/theme/1/topic/" + std::to_string(kDiscussion) + "/comment/" + std::to_string(floor->commentId) + "/like").size(),
        1u);
    EXPECT_EQ(floor->likeCount, floorBefore + 1);

    // Refused: nothing changes, and the button takes taps again.
    misbehave("/api/theme/1/topic/" + std::to_string(kDiscussion) + "/comment/" + std::to_string(floor->commentId) + "/unlike",
        R"({"rt":0,"message":"还没有赞过"})");
    tapLike(*page, *floorButton);
    EXPECT_TRUE(floor->isLike);
    EXPECT_EQ(floor->likeCount, floorBefore + 1);
    EXPECT_TRUE(floorButton->isClickFinish);
}

// A footer shown again (a reload, a section scrolled back into sight) is the one tapped, so a
// like still out keeps its button closed to a second tap.
TEST_F(DiscussActionsTest, AReloadKeepsTheLikeButtonThatIsOut)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    const std::string likePath = "/api/theme/1/topic/" + std::to_string(kDiscussion) + "/like";
    auto button = footerButton(*page, 0);
    ASSERT_TRUE(button);
    EXPECT_EQ(footerButton(*page, 0).get(), button.get());
    server.setMisbehaviourForTesting(likePath, {.delaySeconds = 0.5});
    page->zanClick(*button);
    page->disCussTableView()->reloadData();
    page->disCussTableView()->layoutIfNeeded();
    auto shown = footerButton(*page, 0);
    ASSERT_EQ(shown.get(), button.get());
    page->zanClick(*shown);
    waitFor([&] { return button->isClickFinish; });
    settle();
    EXPECT_EQ(server.requestsTo(likePath).size(), 1u);
    EXPECT_TRUE(page->thread().head->isLike);
    EXPECT_NE(footerButton(*page, 1).get(), button.get()) << "each section its own button";
}

TEST_F(DiscussActionsTest, UnlikeNeverGoesBelowZero)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto floor = page->thread().floors[0].top;
    floor->isLike = true;
    floor->likeCount = 0;
    misbehave("/api/theme/1/topic/" + std::to_string(kDiscussion) + "/comment/" + std::to_string(floor->commentId) + "/unlike", R"({"rt":1})");
    auto button = footerButton(*page, 1);
    tapLike(*page, *button);
    EXPECT_FALSE(floor->isLike);
    EXPECT_EQ(floor->likeCount, 0);
    EXPECT_EQ(button->currentTitle(), "0");
}

TEST_F(DiscussActionsTest, TapShowsTheButtonsOnThatLineOnly)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto first = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(first);
    first->tapClick();
    EXPECT_TRUE(page->thread().headLines[0]->isShowButton);
    auto second = arrivedPictureCell(*page, {0, 2});
    ASSERT_TRUE(second);
    second->tapClick();
    int shown = 0;
    for (auto& line : page->thread().allLines())
        shown += line->isShowButton;
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(page->thread().headLines[1]->isShowButton);
    EXPECT_TRUE(second->collectionButton()->isEnabled());
    EXPECT_EQ(second->collectionButton()->currentTitle(), "收藏");
}

TEST_F(DiscussActionsTest, CollectRecordsTheArrivedPictureAndReportsTheAlbumSave)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    const long onMain = PictureKey::madeOnMainThreadCount();
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    EXPECT_EQ(PictureKey::madeOnMainThreadCount(), onMain);
    const auto line = cell->disCussComModel();
    const kit::PictureFile file = servedFile(*line);
    ASSERT_FALSE(file.empty());
    cell->tapClick();
    const std::size_t album = albumCount();
    // Two taps while the first collect is under way (its key worked out): one copy is saved.
    cell->collectionAction();
    EXPECT_FALSE(cell->collectionButton()->isEnabled()) << "disabled while the collect is under way";
    cell->collectionAction();
    EXPECT_TRUE(waitFor([&] { return shows(*page->view(), "保存成功"); }));
    settle();
    EXPECT_EQ(albumCount(), album + 1);
    const std::string key = line->pictureKey;
    EXPECT_EQ(key, PictureKey::make(file, ".gif")) << "the file's key, never the shown picture's";
    auto& store = SQLiteManager::shareSQLiteManager();
    EXPECT_TRUE(store.findIsExistdMyFavoriteManager(key));
    EXPECT_TRUE(store.findIsExistdAllNearByManager(key));
    // Read from the cell that shows the line now (the tap reloaded the table).
    cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_EQ(cell->disCussComModel()->pictureKey, key);
    EXPECT_FALSE(cell->collectionButton()->isEnabled());
    EXPECT_EQ(cell->collectionButton()->currentTitle(), "已收藏");
    settle();
    EXPECT_TRUE(sentStartingWith("emotion_page").empty()) << "the page's picture actions send no usage event";
}

// A collect refreshes the reply keyboard's favourites page before its recent page. The keyboard
// is watched through its data source: each time it reloads, it records which of its two lists
// already hold the collected picture.
TEST_F(DiscussActionsTest, CollectRefreshesTheKeyboardsFavouritesBeforeItsRecentPage)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->composer());
    auto keyboard = page->composer()->keyBoardFaceView();
    ASSERT_TRUE(keyboard);
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    const std::string address = pictureAddress(cell->disCussComModel()->emotionsStr);

    struct Watcher : kit::TableViewDataSource {
        std::shared_ptr<KeyBoardTableView> keyboard;
        std::string address;
        std::vector<std::pair<bool, bool>> seen; // (in the favourites, in the recent list) at each reload
        bool holds(const EmojiFacePages& pages) const
        {
            for (const auto& p : pages)
                for (const auto& tile : p)
                    if (tile && tile->imgUrl == address)
                        return true;
            return false;
        }
        std::size_t numberOfSectionsInTableView(kit::TableView& table) override
        {
            seen.emplace_back(holds(keyboard->dataListFavorite), holds(keyboard->dataListNearBy));
            return keyboard->numberOfSectionsInTableView(table);
        }
        std::size_t numberOfRowsInSection(kit::TableView& table, std::size_t section) override
        {
            return keyboard->numberOfRowsInSection(table, section);
        }
        std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& ip) override
        {
            return keyboard->cellForRowAtIndexPath(table, ip);
        }
    };
    auto watcher = std::make_shared<Watcher>();
    watcher->keyboard = keyboard;
    watcher->address = address;
    keyboard->setDataSource(watcher);
    ASSERT_FALSE(watcher->holds(keyboard->dataListFavorite) || watcher->holds(keyboard->dataListNearBy));

    cell->tapClick();
    cell->collectionAction();
    ASSERT_TRUE(waitFor([&] { return watcher->holds(keyboard->dataListFavorite) && watcher->holds(keyboard->dataListNearBy); }));
    keyboard->setDataSource(std::static_pointer_cast<kit::TableViewDataSource>(keyboard));
    const auto firstWith = std::ranges::find_if(watcher->seen, [](const auto& s) { return s.first || s.second; });
    ASSERT_NE(firstWith, watcher->seen.end());
    EXPECT_EQ(*firstWith, std::make_pair(true, false)) << "the favourites page first, then the recent page";
}

// Every cell the table hands a line shows that line's collect state, read from the favourites,
// whatever the cell showed before; untapped cells included.
TEST_F(DiscussActionsTest, EachCellShowsTheCollectStateOfTheLineItIsGiven)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto collected = page->thread().headLines[0], other = page->thread().headLines[1];
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    cell->tapClick();
    cell->collectionAction();
    ASSERT_TRUE(waitFor([&] { return SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(collected->pictureKey); }));
    auto expectState = [](const DisCussCommentTableViewCell& c, bool favourite) {
        EXPECT_EQ(c.collectionButton()->isEnabled(), !favourite);
        EXPECT_EQ(c.collectionButton()->currentTitle(), favourite ? "已收藏" : "收藏");
    };

    // A tap on the other picture reloads the table; the cells are read as the table shows them.
    arrivedPictureCell(*page, {0, 2})->tapClick();
    auto first = arrivedPictureCell(*page, {0, 1}), second = arrivedPictureCell(*page, {0, 2});
    ASSERT_EQ(first->disCussComModel(), collected);
    ASSERT_EQ(second->disCussComModel(), other);
    expectState(*first, true);
    expectState(*second, false);

    // A cell reused for the other line, and back.
    second->setDisCussComModel(collected);
    ASSERT_TRUE(waitFor([&] { return second->picture() != nullptr; }));
    expectState(*second, true);
    second->setDisCussComModel(other);
    ASSERT_TRUE(waitFor([&] { return second->picture() != nullptr; }));
    expectState(*second, false);
}

// A picture still on its way for a line the cell no longer shows changes neither the cell nor
// the line it shows now.
TEST_F(DiscussActionsTest, ALatePictureForALineNoLongerShownChangesNothing)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 2});
    ASSERT_TRUE(cell);
    auto shownLine = cell->disCussComModel();
    const auto shownPicture = cell->picture();
    const kit::Rect shownFrame = cell->postImageview()->frame();
    // A floor picture not loaded yet, held back by the server.
    std::shared_ptr<DisCussPicCommentModel> late;
    for (const auto& line : page->thread().allLines())
        if (!line->emotionsStr.empty() && line->emotionsStr != shownLine->emotionsStr && line->emotionStringMemoryCache.empty())
            late = line;
    ASSERT_TRUE(late);
    const std::string address = pictureAddress(late->emotionsStr);
    const std::string path = address.substr(address.find('/', address.find("//") + 2));
    server.setMisbehaviourForTesting(path, {.delaySeconds = 0.5});
    cell->setDisCussComModel(late);
    EXPECT_FALSE(cell->picture());
    // The request is at the server when the cell is given its line back.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(path).size() == 1; }));
    cell->setDisCussComModel(shownLine);
    settle();
    advance(1);
    EXPECT_EQ(cell->disCussComModel(), shownLine);
    // Its own picture again (read again from the disk store when the cell showed it smaller).
    ASSERT_TRUE(cell->picture());
    EXPECT_EQ(cell->picture()->pixelWidth(), shownPicture->pixelWidth());
    EXPECT_EQ(cell->picture()->pixelHeight(), shownPicture->pixelHeight());
    EXPECT_EQ(kit::test::maxChannelDifference(cell->picture()->bitmap(), shownPicture->bitmap()), 0);
    EXPECT_EQ(cell->postImageview()->frame(), shownFrame);
    EXPECT_EQ(shownLine->emotionStringMemoryCache, pictureAddress(shownLine->emotionsStr));
    EXPECT_TRUE(late->emotionStringMemoryCache.empty());
    EXPECT_TRUE(late->pictureKey.empty());
}

TEST_F(DiscussActionsTest, SendSharesTheArrivedPictureThroughThePanel)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 2});
    ASSERT_TRUE(cell);
    auto line = cell->disCussComModel();
    cell->tapClick();
    cell->sendAction();
    ASSERT_TRUE(waitFor([&] { return page->shareHandler != nullptr; }));
    EXPECT_TRUE(SQLiteManager::shareSQLiteManager().findIsExistdAllNearByManager(line->pictureKey));
    const std::size_t sentBefore = kit::Outbox::messages().size();
    page->shareHandler(ShareTypeWeChat);
    settle();
    ASSERT_EQ(kit::Outbox::messages().size(), sentBefore + 1);
    auto message = kit::readFile(kit::Outbox::messages().back());
    ASSERT_TRUE(message);
    EXPECT_EQ(kit::parseJson(*message).value_or(kit::Json())["title"], "分享图片");
    const std::size_t album = albumCount();
    page->shareHandler(ShareTypeSaveToAlbum);
    EXPECT_TRUE(waitFor([&] { return shows(*page->view(), "保存成功"); }));
    EXPECT_EQ(albumCount(), album + 1);
    settle();
    EXPECT_TRUE(sentStartingWith("emotion_page").empty()) << "the page's picture actions send no usage event";
}

// The same picture posted again (a reply's picture is uploaded anew, at a new address): a line
// there collects it without a second album file, says it is a favourite already and reads so,
// also on the page opened anew (CollectAtTwoAddresses).
TEST_F(DiscussActionsTest, APictureCollectedAtOneAddressIsNotSavedAgainFromAnother)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    const std::string photo = kit::test::plainJpeg(320, 240, 0x50A030);
    const std::string paths[] = {"art/photo/posted-first.jpg", "art/photo/posted-again.jpg"};
    for (const std::string& path : paths) {
        const std::string address = pictureAddress(path);
        server.setMisbehaviourForTesting(address.substr(address.find('/', address.find("//") + 2)), {.contentType = "image/jpeg", .body = photo});
    }
    CollectLine line;
    line.addresses[0] = pictureAddress(paths[0]);
    line.addresses[1] = pictureAddress(paths[1]);
    line.show = [&](int which) {
        auto shown = std::make_shared<DisCussPicCommentModel>();
        shown->emotionsStr = paths[which];
        cell->setDisCussComModel(shown);
        return waitFor([&] { return cell->picture() != nullptr; }, 30);
    };
    line.collect = [&] { cell->collectionAction(); };
    line.label = [&] { return cell->collectionButton()->currentTitle(); };
    line.takesTaps = [&] { return cell->collectionButton()->isEnabled(); };
    line.messages = [&] { return page->view(); };
    line.reopen = [&] {
        page = open(kDiscussion, DiscussKindDiscussion, 1);
        ASSERT_TRUE(page);
        cell = arrivedPictureCell(*page, {0, 1});
        ASSERT_TRUE(cell);
    };
    checkCollectAtTwoAddresses(line, photo);
}

// A list shows whether a line's picture is a favourite without working its key out (a decode
// and an encode of the whole file): by the address it was collected from. Lines arriving make no
// key; a picture collected before (its key, from another screen, and its address) shows as
// collected at once.
TEST_F(DiscussActionsTest, LinesShowTheirCollectStateWithoutAKey)
{
    const long made = PictureKey::madeCount();
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 2});
    ASSERT_TRUE(cell);
    auto line = cell->disCussComModel();
    EXPECT_EQ(cell->collectionButton()->currentTitle(), "收藏");
    EXPECT_TRUE(cell->collectionButton()->isEnabled());
    LocalSaveModelPicModel earlier;
    earlier.imageName = "0123456789ABCDEF0123456789ABCDEF.gif"; // a key this run never made
    earlier.imageUrl = pictureAddress(line->emotionsStr);
    SQLiteManager::shareSQLiteManager().updateMyFavoriteManager(earlier);
    cell->prepareForReuse();
    cell->setDisCussComModel(line);
    EXPECT_EQ(cell->collectionButton()->currentTitle(), "已收藏");
    EXPECT_FALSE(cell->collectionButton()->isEnabled());
    for (const auto& other : page->thread().allLines())
        EXPECT_TRUE(other->pictureKey.empty());
    settle();
    EXPECT_EQ(PictureKey::madeCount(), made) << "showing lines works no key out";
}

// Send and collect on a line whose picture has not arrived wait for its file under the loading
// sign (never taking the placeholder), then act; a line whose picture failed shows the failure
// picture, and an act on it says "图片加载失败" and keeps nothing.
TEST_F(DiscussActionsTest, SendAndCollectWaitForThePictureOrSayItFailed)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    // The cell is driven directly (a tap on a picture reloads the table, which may give the
    // cell another line).
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    const std::string photo = *kit::JpegCodec::encode(kit::test::photoLikeFrame(300, 200, 1), 0.8);
    auto pathOf = [](const DisCussPicCommentModel& line) {
        const std::string address = pictureAddress(line.emotionsStr);
        return address.substr(address.find('/', address.find("//") + 2));
    };
    auto lineAt = [&](const std::string& name, const server::Misbehaviour& m) {
        auto line = std::make_shared<DisCussPicCommentModel>();
        line->emotionsStr = "art/photo/" + name + ".jpg";
        server.setMisbehaviourForTesting(pathOf(*line), m);
        return line;
    };

    auto slow = lineAt("slow", {.contentType = "image/jpeg", .body = photo, .held = true});
    cell->setDisCussComModel(slow);
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(pathOf(*slow)).size() == 1; }));
    ASSERT_FALSE(cell->picture());
    EXPECT_TRUE(cell->collectionButton()->isEnabled());
    const auto album = kit::test::savedAlbumFiles();
    cell->collectionAction();
    EXPECT_TRUE(shows(*kit::Window::mainWindow(), "")) << "the loading sign while the file comes";
    settle();
    EXPECT_TRUE(kit::test::savedSince(album).empty());
    server.releaseHeldForTesting(pathOf(*slow));
    ASSERT_TRUE(waitFor([&] { return kit::test::savedSince(album) == std::vector<std::string> {photo}; }));
    EXPECT_EQ(slow->pictureKey, PictureKey::make(kit::PictureFile {std::make_shared<const std::vector<std::uint8_t>>(photo.begin(), photo.end()), ""}, ".gif"));
    EXPECT_TRUE(SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(slow->pictureKey));

    // Failed: the file gone, or a file that arrived but that the line could not show (read under
    // tighter limits than the file's key is made with, so only the line's own failure keeps the
    // acts from it).
    struct Failed {
        const char* name;
        server::Misbehaviour served;
        bool tight;
    };
    auto& downloader = kit::ImageDownloader::shared();
    const kit::DecodeLimits usual = downloader.decodeLimits();
    for (const Failed& f : {Failed {"failed", {.status = 404, .body = "gone"}, false},
             Failed {"unshown", {.contentType = "image/jpeg", .body = photo}, true}}) {
        SCOPED_TRACE(f.name);
        kit::DecodeLimits tight = usual;
        tight.maxFramePixels = 100;
        downloader.setDecodeLimits(f.tight ? tight : usual);
        auto failed = lineAt(f.name, f.served);
        cell->setDisCussComModel(failed);
        ASSERT_TRUE(waitFor([&] { return cell->postImageview()->image() == kit::Image::named("loading2.png"); })) << "the failure picture, not the loading one";
        downloader.setDecodeLimits(usual);
        EXPECT_FALSE(cell->picture());
        const auto before = kit::test::savedAlbumFiles();
        for (const bool collect : {true, false}) {
            SCOPED_TRACE(collect ? "collect" : "send");
            waitFor([&] { return !shows(*kit::Window::mainWindow(), "图片加载失败"); });
            collect ? cell->collectionAction() : cell->sendAction();
            EXPECT_TRUE(waitFor([&] { return shows(*kit::Window::mainWindow(), "图片加载失败"); }));
        }
        settle();
        EXPECT_FALSE(page->shareHandler);
        EXPECT_TRUE(failed->pictureKey.empty());
        EXPECT_TRUE(kit::test::savedSince(before).empty());
        EXPECT_TRUE(cell->collectionButton()->isEnabled()) << "a collect that failed gives its button back";
        EXPECT_EQ(server.requestsTo(pathOf(*failed)).size(), 1u) << "never fetched again";
    }
}

// A photo larger than any frame a whole decode may make (8000 x 6000, 48 megapixels), which a
// line shows reduced, is collected and sent from the line and collected from the viewer: its key
// never needs its whole bitmap.
TEST_F(DiscussActionsTest, AnOversizedPhotoIsCollectedAndSentFromTheLineAndTheViewer)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    auto& store = SQLiteManager::shareSQLiteManager();
    auto lineOf = [&](const std::string& photo, const std::string& name) { return showPhotoLine(*cell, name, photo); };

    const std::string photo = kit::test::plainJpeg(8000, 6000, 0x3366CC);
    auto line = lineOf(photo, "camera-48mp");
    const auto album = kit::test::savedAlbumFiles();
    cell->collectionAction();
    ASSERT_TRUE(waitFor([&] { return kit::test::savedSince(album) == std::vector<std::string> {photo}; }, 30));
    ASSERT_FALSE(line->pictureKey.empty());
    EXPECT_TRUE(store.findIsExistdMyFavoriteManager(line->pictureKey));
    cell->sendAction();
    EXPECT_TRUE(waitFor([&] { return page->shareHandler != nullptr; }));
    EXPECT_TRUE(store.findIsExistdAllNearByManager(line->pictureKey));
    page->shareHandler = nullptr;

    const std::string other = kit::test::plainJpeg(8000, 6000, 0xCC6633);
    auto viewed = lineOf(other, "camera-48mp-other");
    cell->longPressClick();
    advance(1);
    auto viewer = std::dynamic_pointer_cast<PreviewViewController>(stack()->topViewController());
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->isFavorite);
    // The line was given to the cell alone, not to the page: the viewer still shows the pressed
    // picture, never another line's.
    EXPECT_EQ(viewer->imageNameUrl, pictureAddress(viewed->emotionsStr));
    viewer->collectButtonDone();
    const std::string key = PictureKey::make(kit::PictureFile {std::make_shared<const std::vector<std::uint8_t>>(other.begin(), other.end()), ""}, ".gif");
    ASSERT_FALSE(key.empty());
    EXPECT_NE(key, line->pictureKey);
    EXPECT_TRUE(waitFor([&] { return store.findIsExistdMyFavoriteManager(key); }, 30));
    stack()->popViewControllerAnimated(false);
    advance(1);
}

// A line's picture collected in the viewer shows as collected on the line when the user comes
// back, read by its address (the line never worked its key out).
TEST_F(DiscussActionsTest, BackFromTheViewerALineShowsTheCollectMadeThere)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 2});
    ASSERT_TRUE(cell);
    cell->tapClick(); // its buttons show (the table reloads)
    cell = arrivedPictureCell(*page, {0, 2});
    auto line = cell->disCussComModel();
    ASSERT_EQ(cell->collectionButton()->currentTitle(), "收藏");
    cell->longPressClick();
    advance(1);
    auto viewer = std::dynamic_pointer_cast<PreviewViewController>(stack()->topViewController());
    ASSERT_TRUE(viewer);
    viewer->collectButtonDone();
    const std::string address = pictureAddress(line->emotionsStr);
    ASSERT_TRUE(waitFor([&] { return SQLiteManager::shareSQLiteManager().isFavouritePicture("", address); }, 30));
    ASSERT_TRUE(line->pictureKey.empty());
    stack()->popViewControllerAnimated(false);
    advance(1);
    ASSERT_EQ(cell->disCussComModel(), line);
    EXPECT_EQ(cell->collectionButton()->currentTitle(), "已收藏");
    EXPECT_FALSE(cell->collectionButton()->isEnabled());
}

TEST_F(DiscussActionsTest, LongPressOpensTheViewerAtThePressedPicture)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    // Find a floor picture (after a text line in some floor) and press it.
    std::size_t section = 0, row = 0;
    for (std::size_t s = 0; s < page->thread().floors.size() && !section; ++s) {
        const auto& lines = page->thread().floors[s].lines;
        for (std::size_t r = 0; r < lines.size(); ++r)
            if (!lines[r]->emotionsStr.empty()) {
                section = s + 1;
                row = r + 1;
                break;
            }
    }
    ASSERT_GT(section, 0u);
    auto pressed = page->thread().lineAt(section, row);
    std::size_t position = 0;
    for (auto& line : page->thread().allLines()) {
        if (line == pressed)
            break;
        position += !line->emotionsStr.empty();
    }
    auto cell = arrivedPictureCell(*page, {section, row});
    ASSERT_TRUE(cell);
    cell->longPressClick();
    cell->longPressClick(); // the press reports again: one viewer
    advance(1);
    auto viewer = std::dynamic_pointer_cast<PreviewViewController>(stack()->topViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->index, position);
    EXPECT_EQ(viewer->isfromWhere, 3);
    EXPECT_EQ(viewer->topicId, kDiscussion);
    EXPECT_EQ(viewer->themeId, 1);
    EXPECT_TRUE(viewer->isFavorite);
    // What the cell showed stands in only until the page's own load arrives, so either may show
    // by now; the pressed picture's file, which the line does not keep, comes to the viewer from
    // the disk store byte for byte.
    EXPECT_TRUE(viewer->img);
    ASSERT_TRUE(waitFor([&] { return viewer->hasFile(); }));
    const kit::PictureFile served = servedFile(*pressed);
    ASSERT_FALSE(served.empty());
    EXPECT_EQ(viewer->file().data(), served.data());
    std::size_t pictures = 0;
    for (auto& line : page->thread().allLines())
        pictures += !line->emotionsStr.empty();
    EXPECT_EQ(viewer->dataList->size(), pictures);
    EXPECT_FALSE(page->longPressClickEnable());
    stack()->popViewControllerAnimated(false);
    advance(1);
    EXPECT_TRUE(page->longPressClickEnable());
}

// A GIF over a line's budget shows as its first frame, but every act takes its file: the line's
// key is the file's, collect keeps that key and saves the file's bytes, and the share sheet saves
// the same bytes. The still's own key differs, so a key of what is shown would be caught.
TEST_F(DiscussActionsTest, ActsTakeTheFileOfAGifShownAsItsFirstFrame)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    struct Case {
        int width, height, frames;
    };
    for (const Case c : {Case {480, 480, 200}, Case {1920, 1080, 55}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " x " + std::to_string(c.frames));
        const std::string gif = kit::test::ordinaryGif(c.width, c.height, 0x3060A0, 0xC08020, c.frames);
        auto line = std::make_shared<DisCussPicCommentModel>();
        line->emotionsStr = "art/gif/wide-" + std::to_string(c.width) + "-" + std::to_string(c.frames) + ".gif";
        const std::string address = pictureAddress(line->emotionsStr);
        server.setMisbehaviourForTesting(address.substr(address.find('/', address.find("//") + 2)), {.contentType = "image/gif", .body = gif});
        cell->setDisCussComModel(line);
        ASSERT_TRUE(waitFor([&] { return cell->picture() != nullptr; }));
        ASSERT_EQ(cell->picture()->frames().size(), 1u) << "the line shows the first frame only";
        EXPECT_TRUE(cell->postImageview()->playback()) << "and plays the rest from the file";
        cell->prepareForReuse();
        cell->setDisCussComModel(line);
        EXPECT_TRUE(cell->postImageview()->playback()) << "given the same line again (a reload), it plays on";

        const auto album = kit::test::savedAlbumFiles();
        cell->collectionAction();
        // The album lists a save once it has ended: wait for it.
        ASSERT_TRUE(waitFor([&] { return kit::test::savedSince(album) == std::vector<std::string> {gif}; }));
        EXPECT_EQ(line->pictureKey, PictureKey::make(kit::test::pictureFileOf(gif, address), ".gif"));
        EXPECT_NE(line->pictureKey, PictureKey::make(cell->picture(), ".gif"));
        auto favourite = SQLiteManager::shareSQLiteManager().findMyFavoriteManager(line->pictureKey);
        ASSERT_TRUE(favourite && favourite->size() == 1);
        EXPECT_EQ(favourite->front()->imageUrl, address);

        EXPECT_TRUE(sendSavesToAlbum(*page, *cell, gif));
    }
}

// A progressive 12-megapixel JPEG and a 4096 x 3072 interlaced PNG show in a line, read reduced;
// shown again (the line given anew, as a reload gives it), each comes from the disk store: the
// file is fetched once.
TEST_F(DiscussActionsTest, ProgressiveAndInterlacedPicturesShowInALineAndAreFetchedOnce)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    int n = 0;
    for (const auto& picture : kit::test::progressiveAndInterlacedPictures()) {
        SCOPED_TRACE(picture.name);
        const std::string path = "art/web/" + std::to_string(n++) + picture.ending;
        const std::string address = pictureAddress(path);
        const std::string onServer = address.substr(address.find('/', address.find("//") + 2));
        server.setMisbehaviourForTesting(onServer, {.contentType = "image/jpeg", .body = picture.bytes});
        for (int shown = 0; shown < 2; ++shown) {
            auto line = std::make_shared<DisCussPicCommentModel>();
            line->emotionsStr = path;
            cell->prepareForReuse();
            cell->setDisCussComModel(line);
            ASSERT_TRUE(waitFor([&] { return cell->picture() != nullptr; })) << "shown " << shown;
            EXPECT_LT(cell->picture()->pixelWidth(), picture.width) << "read reduced";
            EXPECT_EQ(cell->postImageview()->image(), cell->picture());
        }
        settle();
        EXPECT_EQ(server.requestsTo(onServer).size(), 1u);
    }
}

// A line keeps no more than the picture it shows: a camera photo's file (megabytes beside a
// picture read at a fraction of its size) is held by no one once the disk store has it, and each
// act reads it again from there: the posted file byte for byte, with no new fetch. A second
// caller of the same download watches the bytes it brought without holding them.
TEST_F(DiscussActionsTest, ALineKeepsOnlyItsPictureAndItsActsReadTheFileAgain)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    const std::string photo = kit::test::plainJpeg(2400, 1600, 0x3060A0);
    auto line = std::make_shared<DisCussPicCommentModel>();
    line->emotionsStr = "art/photo/camera-kept.jpg";
    const std::string address = pictureAddress(line->emotionsStr);
    const std::string onServer = address.substr(address.find('/', address.find("//") + 2));
    server.setMisbehaviourForTesting(onServer, {.contentType = "image/jpeg", .body = photo});
    cell->setDisCussComModel(line);
    const kit::test::BroughtBytes brought(address);
    ASSERT_TRUE(waitFor([&] { return brought.heard() && cell->picture() != nullptr; }));
    ASSERT_EQ(brought.seen(), photo) << "the same download";
    EXPECT_LT(cell->picture()->pixelWidth(), 2400) << "read reduced";
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    EXPECT_TRUE(waitFor([&] { return brought.gone(); })) << "the line keeps the file's bytes";

    const auto album = kit::test::savedAlbumFiles();
    cell->collectionAction();
    ASSERT_TRUE(waitFor([&] { return kit::test::savedSince(album) == std::vector<std::string> {photo}; }));
    EXPECT_EQ(line->pictureKey, PictureKey::make(kit::test::pictureFileOf(photo, address), ".gif"));
    // Sent with the key the collect made; the share sheet saves the file read again.
    EXPECT_TRUE(sendSavesToAlbum(*page, *cell, photo));
    settle();
    EXPECT_EQ(server.requestsTo(onServer).size(), 1u) << "read from the disk store, never fetched again";
}

// A line whose picture shows from memory without its file on disk: its file is fetched for an
// act. When it cannot be had, collect says so and keeps and saves nothing.
TEST_F(DiscussActionsTest, APictureShownWithoutItsBytesIsFetchedForTheActOrSaidUnavailable)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    const std::string gif = kit::test::ordinaryGif(480, 480, 0x3060A0, 0xC08020, 200);
    auto& cache = kit::ImageCache::shared();
    for (const bool served : {true, false}) {
        SCOPED_TRACE(served ? "served" : "gone");
        auto line = std::make_shared<DisCussPicCommentModel>();
        line->emotionsStr = served ? "art/gif/memory-served.gif" : "art/gif/memory-gone.gif";
        const std::string address = pictureAddress(line->emotionsStr);
        const std::string path = address.substr(address.find('/', address.find("//") + 2));
        if (served)
            server.setMisbehaviourForTesting(path, {.contentType = "image/gif", .body = gif});
        else
            server.setMisbehaviourForTesting(path, {.status = 404, .body = "gone"});
        // In memory only: the first frame, its disk copy gone.
        const std::string key = kit::ImageCache::keyForUrl(address);
        auto still = kit::Image::make(kit::test::makeBitmap(48, 48, [](int, int) { return 0xFF3060A0u; }), 1);
        cache.storeSharedBytes(still, nullptr, key);
        ASSERT_TRUE(cache.imageFromMemory(key));
        ASSERT_FALSE(cache.diskHasKey(key));

        cell->setDisCussComModel(line);
        ASSERT_TRUE(cell->picture()) << "shown at once from memory";
        const auto album = kit::test::savedAlbumFiles();
        if (served) {
            cell->collectionAction();
            // The album lists a save once it has ended: wait for it.
            ASSERT_TRUE(waitFor([&] { return kit::test::savedSince(album) == std::vector<std::string> {gif}; }));
            EXPECT_EQ(line->pictureKey, PictureKey::make(kit::test::pictureFileOf(gif, address), ".gif"));
            continue;
        }
        settle();
        EXPECT_TRUE(line->pictureKey.empty());
        cell->collectionAction();
        EXPECT_TRUE(waitFor([&] { return shows(*kit::Window::mainWindow(), "图片加载失败"); }));
        settle();
        EXPECT_TRUE(kit::test::savedSince(album).empty());
        EXPECT_TRUE(line->pictureKey.empty());
        auto favourites = SQLiteManager::shareSQLiteManager().findAllMyFavoriteManager();
        EXPECT_TRUE(!favourites || std::ranges::none_of(*favourites, [&](const auto& row) { return row->imageUrl == address; }));
    }
}

// A collect of a line whose picture has arrived but whose key is not known yet (a camera photo's
// takes over half a second) waits for the key under the loading sign with its button off, and two
// taps save one copy. Leaving the page meanwhile ends it: nothing is listed or saved afterwards,
// though the page itself lives on (as it does through an animated pop).
TEST_F(DiscussActionsTest, ACollectWaitsForItsKeyUnderTheSignAndEndsWhenTheUserLeaves)
{
    auto page = open(kDiscussion, DiscussKindDiscussion, 1);
    ASSERT_TRUE(page);
    auto cell = arrivedPictureCell(*page, {0, 1});
    ASSERT_TRUE(cell);
    auto& store = SQLiteManager::shareSQLiteManager();
    auto lineOf = [&](const std::string& name, const std::string& photo) {
        auto line = showPhotoLine(*cell, name, photo);
        EXPECT_FALSE(PictureKey::knownKey(kit::test::pictureFileOf(photo, ""), ".gif")) << "its key is still to be made";
        return line;
    };

    const std::string photo = kit::test::plainJpeg(1600, 1200, 0x2080C0);
    auto line = lineOf("camera-at-hand", photo);
    const auto album = kit::test::savedAlbumFiles();
    cell->collectionAction();
    cell->collectionAction();
    EXPECT_TRUE(shows(*page->view(), "")) << "the loading sign while the key is made";
    EXPECT_FALSE(cell->collectionButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return kit::test::savedSince(album) == std::vector<std::string> {photo}; }, 30));
    EXPECT_TRUE(store.findIsExistdMyFavoriteManager(line->pictureKey));
    advance(kit::ProgressHud::fadeDuration + 0.1);
    EXPECT_FALSE(shows(*page->view(), "")) << "the sign goes with the wait";
    settle();
    EXPECT_EQ(kit::test::savedSince(album).size(), 1u) << "one copy for two taps";

    const std::string other = kit::test::plainJpeg(1600, 1200, 0xC08020);
    auto left = lineOf("camera-left", other);
    const kit::PictureFile file = kit::test::pictureFileOf(other, "");
    const auto before = kit::test::savedAlbumFiles();
    cell->collectionAction();
    ASSERT_TRUE(shows(*page->view(), ""));
    stack()->popViewControllerAnimated(false);
    kit::waitForGlobalQueueIdle();
    settle();
    EXPECT_TRUE(kit::test::savedSince(before).empty()) << "nothing saved after leaving";
    const std::string key = PictureKey::make(file, ".gif");
    EXPECT_FALSE(store.findIsExistdMyFavoriteManager(key));
    EXPECT_FALSE(store.findIsExistdAllNearByManager(key));
    EXPECT_TRUE(left->pictureKey.empty());
    EXPECT_FALSE(left->collecting) << "a collect that ended gives its button back";
}
