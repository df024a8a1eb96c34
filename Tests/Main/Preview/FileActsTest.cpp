#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Services/Outbox.h"
#include "Main/Make/ImageEditViewController.h"
#include "Main/Preview/PreviewFixture.h"
#include "Main/Share/StandardShare.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"

#include <algorithm>
#include <filesystem>

using namespace mirel;
using namespace mirel::test;

namespace {

std::vector<std::filesystem::path> albumFiles()
{
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(kit::PhotoLibrary::shared().savedPhotosAlbumPath(), ec))
        out.push_back(entry.path());
    return out;
}

// Whether a finished file of the album holds `bytes` (the album writes a temporary file first).
bool albumHolds(const std::string& bytes)
{
    auto files = albumFiles();
    return std::any_of(files.begin(), files.end(), [&](const auto& f) { return kit::readFile(f) == bytes; });
}

std::vector<std::string> favouriteKeys()
{
    std::vector<std::string> out;
    if (auto rows = SQLiteManager::shareSQLiteManager().findAllMyFavoriteManager())
        for (auto& r : *rows)
            out.push_back(r->imageName);
    return out;
}

kit::PictureFile fileOfBytes(const std::string& bytes)
{
    return {std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), {}};
}

} // namespace

// The viewer opened from a list on a picture on the picture host, its cell having shown only a
// stand-in (the first frame, made small as a cell makes it): every act takes the file.
class FileActsTest : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        auto& store = SQLiteManager::shareSQLiteManager();
        store.initNearByDatabase();
        store.initMyFavoriteDatabase();
        store.initMadeDatabase();
    }

    // Puts `bytes` on the picture host at `path`.
    void host(const std::string& path, const std::string& bytes)
    {
        ASSERT_TRUE(server.community().storePicture(path, server::StoredPicture {bytes, "image/gif"}));
    }

    // The stand-in a wall's cell of 170 points shows for the file: its first frame, made small.
    static kit::ImagePtr standInOf(const std::string& bytes)
    {
        return kit::ImageDecoder::decodeForView(bytes, 2, 170 * 2, kit::ImageDecoder::Fit::Fill).value_or(nullptr);
    }

    // Opens the viewer from a thread on the picture at `path`, as a long press on its cell does:
    // the row and the viewer get what the cell showed (`shown`, maybe none), never the file.
    std::shared_ptr<PreviewViewController> openThread(const std::string& path, kit::ImagePtr shown)
    {
        return open([&](PreviewViewController& p) {
            auto row = std::make_shared<DuelDetailComListModel>();
            row->emotionString = path;
            row->img = shown;
            p.dataList->push_back(row);
            p.img = shown;
            p.imageNameUrl = picBaseURL() + path;
            p.isFavorite = true;
        });
    }

    std::shared_ptr<HorizontalTableViewCell> page()
    {
        for (auto& cell : viewer->horizontalTableView->visibleCells())
            if (auto p = std::dynamic_pointer_cast<HorizontalTableViewCell>(cell))
                return p;
        return nullptr;
    }

    bool loadingSignShown()
    {
        for (auto& view : viewer->view()->subviews())
            if (auto hud = std::dynamic_pointer_cast<kit::ProgressHud>(view); hud && hud->mode() == kit::ProgressHud::Mode::Indeterminate)
                return true;
        return false;
    }
};

// Save, send, favourite and edit each take the file's bytes, for GIFs over a cell's budget whose
// cell showed their first frame: what leaves equals what the host has. The page shows the picture
// fitted to itself, never paying for every frame.
TEST_F(FileActsTest, EveryActTakesTheFileOfAnAnimationTheCellShowedAsAStill)
{
    struct Case {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"480x480 x 40 frames", kit::test::ordinaryGif(480, 480, 0xFF2040A0u, 0xFFA04020u, 40)},
        {"a 1080p recording of 55 frames", kit::test::ordinaryGif(1920, 1080, 0xFF204020u, 0xFF2020A0u, 55)},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "g/" + std::to_string(n++) + ".gif";
        host(path, c.bytes);
        auto standIn = standInOf(c.bytes);
        ASSERT_TRUE(standIn);
        ASSERT_FALSE(standIn->isAnimated());
        auto v = openThread(path, standIn);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return v->hasFile() && page() && page()->img != standIn; }, 20));
        // The page's own picture, fitted to the page: never the whole animation.
        const auto& fitted = page()->img;
        ASSERT_TRUE(fitted);
        EXPECT_NE(fitted, kit::Image::named("loading2_detail.png"));
        EXPECT_LE(static_cast<double>(fitted->pixelWidth()) * fitted->pixelHeight() * fitted->frames().size(), 8e6);

        // Save.
        const std::size_t albumBefore = albumFiles().size();
        kit::driver::tap(*v->saveButton);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return shown("保存成功!"); }, 10));
        EXPECT_TRUE(albumHolds(c.bytes)) << "the album holds the host's GIF";
        EXPECT_EQ(albumFiles().size(), albumBefore + 1);

        // Send (once the save's message has gone from over the buttons).
        kit::RunLoop::main().advance(2);
        const std::size_t sentBefore = kit::Outbox::messages().size();
        tapAct(*v->sendButton);
        ASSERT_TRUE(v->shareHandler);
        v->shareHandler(ShareTypeWeChat);
        ASSERT_EQ(kit::Outbox::messages().size(), sentBefore + 1);
        kit::Json m = kit::parseJson(kit::readFile(kit::Outbox::messages().back()).value_or("")).value_or(kit::Json());
        EXPECT_EQ(m["media"]["kind"], "emoticon");
        EXPECT_EQ(kit::readFile(kit::Paths::outbox() / m["pictureFile"].get<std::string>()), c.bytes);
        QVShareV::resetSingletonForTesting();
        KXPopWindow::resetSharedWindowForTesting();

        // Favourite: keyed by the file, the key the whole picture gives, not the stand-in's.
        const std::string key = PictureKey::make(fileOfBytes(c.bytes), ".gif");
        ASSERT_FALSE(key.empty());
        EXPECT_NE(key, PictureKey::make(standIn, ".gif"));
        tapAct(*v->favoriteButton);
        auto keys = favouriteKeys();
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end());
        auto recent = SQLiteManager::shareSQLiteManager().findAllNearByManager();
        ASSERT_TRUE(recent && !recent->empty());
        EXPECT_EQ(recent->back()->imageName, key);
        EXPECT_EQ(recent->back()->imageUrl, picBaseURL() + path);

        // Edit.
        kit::driver::tap(*v->editButton);
        kit::RunLoop::main().advance(1);
        auto editor = std::dynamic_pointer_cast<ImageEditViewController>(nav->viewControllers().back());
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->pictureFile.data(), c.bytes);
        EXPECT_EQ(editor->pictureFile.address, picBaseURL() + path);
    }
}

// The largest ordinary pictures show on the page fitted to it: a long PNG screenshot and a camera
// photo read at the page's size, a GIF over the page's budget as its first frame that then plays
// from the file a frame at a time.
TEST_F(FileActsTest, OrdinaryPicturesShowFittedAndAnimationsPlay)
{
    const std::string screenshot = kit::PngCodec::encode(kit::test::makeBitmap(1170, 2532, [](int x, int y) {
        return 0xFF000000u | static_cast<std::uint32_t>(x & 0xFF) << 8 | static_cast<std::uint32_t>(y & 0xFF);
    })).value();
    const std::string photo = kit::JpegCodec::encode(kit::test::photoLikeFrame(4000, 3000, 0), 0.8).value();
    struct Case {
        std::string name;
        std::string bytes;
        bool plays;
    } cases[] = {
        {"a 1170x2532 PNG screenshot", screenshot, false},
        {"a 4000x3000 photo", photo, false},
        {"a 3840x2160 GIF of 4 frames", kit::test::ordinaryGif(3840, 2160, 0xFF2040A0u, 0xFFA04020u, 4), true},
        {"480x480 x 200 frames", kit::test::ordinaryGif(480, 480, 0xFF2040A0u, 0xFFA04020u, 200), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "big/" + std::to_string(n++);
        host(path, c.bytes);
        auto v = openThread(path, nullptr);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return v->hasPicture() && v->hasFile(); }, 20));
        const auto& fitted = page()->img;
        EXPECT_NE(fitted, kit::Image::named("loading2_detail.png"));
        // Within the page's frame budget (its box at twice its size, 964 pixels a side, allows
        // 2 million pixels), whatever the file holds.
        EXPECT_LE(static_cast<double>(fitted->pixelWidth()) * fitted->pixelHeight(), 2e6);
        EXPECT_LT(fitted->pixelWidth() * fitted->pixelHeight(), c.plays ? 3840 * 2160 : 1170 * 2532);
        EXPECT_EQ(page()->previewImgView()->playback() != nullptr, c.plays);
        EXPECT_EQ(v->file().data(), c.bytes);
    }
}

// An act asked for before the file has come waits for it under the loading sign, then acts on
// it; nothing is saved or listed meanwhile. Favourite then asks for the file's key, which is
// worked out once; save needs none and works none out.
TEST_F(FileActsTest, AnActBeforeTheFileWaitsThenActs)
{
    const std::string bytes = kit::test::ordinaryGif(480, 480, 0xFF3050B0u, 0xFFB05030u, 20); // its own: its key is worked out here
    auto standIn = standInOf(bytes);
    struct Case {
        std::string name;
        PreviewActionBar::Action action;
    } cases[] = {{"save", PreviewActionBar::Action::Save}, {"favourite", PreviewActionBar::Action::Favourite}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "slow/" + std::to_string(n++) + ".gif";
        host(path, bytes);
        server::Misbehaviour held;
        held.held = true;
        server.setMisbehaviourForTesting("/pic/" + path, held);
        auto v = openThread(path, standIn);
        ASSERT_FALSE(v->hasFile());
        ASSERT_TRUE(v->saveButton->isEnabled()) << "a picture shows: the act can wait";
        const std::size_t albumBefore = albumFiles().size();
        const long keysBefore = PictureKey::madeCount();
        kit::driver::tap(*(c.action == PreviewActionBar::Action::Save ? v->saveButton : v->favoriteButton));
        EXPECT_TRUE(v->isWaiting());
        EXPECT_TRUE(loadingSignShown());
        kit::RunLoop::main().advance(1);
        EXPECT_EQ(albumFiles().size(), albumBefore);
        EXPECT_TRUE(favouriteKeys().empty());

        server.releaseHeldForTesting("/pic/" + path);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !v->isWaiting(); }, 20));
        kit::RunLoop::main().advance(1);
        EXPECT_FALSE(loadingSignShown());
        kit::waitForGlobalQueueIdle();
        EXPECT_EQ(PictureKey::madeCount() - keysBefore, c.action == PreviewActionBar::Action::Favourite ? 1 : 0);
        if (c.action == PreviewActionBar::Action::Save) {
            EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return albumHolds(bytes); }, 10));
            EXPECT_EQ(albumFiles().size(), albumBefore + 1);
        } else {
            EXPECT_EQ(favouriteKeys(), std::vector<std::string> {PictureKey::make(fileOfBytes(bytes), ".gif")});
            EXPECT_EQ(v->favoriteLabel->text(), "已收藏");
        }
    }
}

// A page that cannot show its picture (gone from the host since its cell showed it) says so and
// offers no act: an act asked for while its stand-in showed and the page's load was out is dropped
// with its sign, and nothing is saved, sent, favourited or edited.
TEST_F(FileActsTest, APageThatCannotShowItsPictureSaysSoAndOffersNoAct)
{
    server::Misbehaviour held;
    held.held = true;
    server.setMisbehaviourForTesting("/pic/gone/0.gif", held);
    auto v = openThread("gone/0.gif", picture(120, 90));
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !server.requestsTo("/pic/gone/0.gif").empty(); }, 10));
    ASSERT_TRUE(v->saveButton->isEnabled()) << "a stand-in shows: the act can wait";
    kit::driver::tap(*v->saveButton);
    EXPECT_TRUE(v->isWaiting());
    const std::size_t sentBefore = kit::Outbox::messages().size();

    server.releaseHeldForTesting("/pic/gone/0.gif");
    // (The file's failure may be said before the page's own: wait for both.)
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return shown(StandardShare::failedText) && !v->hasPicture(); }, 20));
    EXPECT_FALSE(v->isWaiting());
    kit::RunLoop::main().advance(2);
    EXPECT_FALSE(loadingSignShown());
    for (auto* button : {&v->saveButton, &v->favoriteButton, &v->sendButton, &v->editButton}) {
        EXPECT_FALSE((*button)->isEnabled());
        kit::driver::tap(**button);
        kit::RunLoop::main().advance(0.5);
        EXPECT_FALSE(v->isWaiting());
    }
    settle();
    EXPECT_TRUE(albumFiles().empty());
    EXPECT_TRUE(favouriteKeys().empty());
    EXPECT_FALSE(SQLiteManager::shareSQLiteManager().findAllNearByManager().value_or(LocalSaveModelPicList {}).size());
    EXPECT_FALSE(v->shareHandler);
    EXPECT_EQ(kit::Outbox::messages().size(), sentBefore);
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "no editor";
    EXPECT_EQ(v->favoriteLabel->text(), "收藏");
}

// A file that arrives but that the page cannot show (a GIF of a few hundred bytes declaring
// 6000 x 6000, refused on what it declares before its canvas is made; a PNG cut inside its
// header) shows the page's failure picture and offers no act, though its file is here.
TEST_F(FileActsTest, AFileThePageCannotShowOffersNoActThoughItArrived)
{
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a header that lies", kit::test::gifDeclaring(6000, 6000, 1)},
        {"a PNG cut inside its header", kit::PngCodec::encode(kit::test::makeBitmap(30, 20, [](int, int) { return 0xFF3060A0u; })).value().substr(0, 20)},
    };
    ASSERT_LT(cases[0].bytes.size(), 500u);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = "unshown/" + std::to_string(n++);
        host(path, c.bytes);
        auto v = openThread(path, nullptr);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return page() && page()->img == kit::Image::named("loading2_detail.png") && v->hasFile(); }, 20));
        EXPECT_EQ(page()->previewImgView()->image(), kit::Image::named("loading2_detail.png"));
        EXPECT_EQ(v->file().data(), c.bytes) << "the file arrived";
        settle();
        EXPECT_FALSE(v->hasPicture());
        for (auto* button : {&v->saveButton, &v->favoriteButton, &v->sendButton, &v->editButton}) {
            EXPECT_FALSE((*button)->isEnabled());
            kit::driver::tap(**button);
        }
        settle();
        EXPECT_FALSE(v->isWaiting());
        EXPECT_TRUE(albumFiles().empty());
        EXPECT_TRUE(favouriteKeys().empty());
        EXPECT_EQ(nav->viewControllers().size(), 2u);
    }
}

// A file a cell could not decode (its load refused it under tighter limits than the page's) is
// still the picture's file: the page shows it, offers every act, and the acts take the file byte
// for byte, the one the cell's load brought.
TEST_F(FileActsTest, APageShowingWhatACellCouldNotOffersActsOnTheFile)
{
    const std::string bytes = kit::test::ordinaryGif(480, 480, 0xFF2040A0u, 0xFFA04020u, 20);
    const std::string path = "cellfailed/0.gif";
    host(path, bytes);
    auto& downloader = kit::ImageDownloader::shared();
    const kit::DecodeLimits usual = downloader.decodeLimits();
    kit::DecodeLimits tight = usual;
    tight.maxFramePixels = 100 * 100;
    downloader.setDecodeLimits(tight);
    std::optional<kit::ImageDownloadResult> cell;
    kit::ImageDownloadOptions forCell;
    forCell.viewPixels = kit::Size {340, 340};
    downloader.download(picBaseURL() + path, [&](const kit::ImageDownloadResult& r) { cell = r; }, {}, forCell);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return cell.has_value(); }, 20));
    ASSERT_FALSE(cell->succeeded()) << "the cell could not show it";
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    downloader.setDecodeLimits(usual);

    auto v = openThread(path, nullptr);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return v->hasPicture() && v->hasFile(); }, 20));
    EXPECT_NE(page()->img, kit::Image::named("loading2_detail.png"));
    for (auto* button : {&v->saveButton, &v->favoriteButton, &v->sendButton, &v->editButton})
        EXPECT_TRUE((*button)->isEnabled());

    kit::driver::tap(*v->saveButton);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return shown("保存成功!"); }, 10));
    EXPECT_TRUE(albumHolds(bytes));
    kit::RunLoop::main().advance(2);
    tapAct(*v->favoriteButton);
    EXPECT_EQ(favouriteKeys(), std::vector<std::string> {PictureKey::make(fileOfBytes(bytes), ".gif")});
    kit::driver::tap(*v->editButton);
    kit::RunLoop::main().advance(1);
    auto editor = std::dynamic_pointer_cast<ImageEditViewController>(nav->viewControllers().back());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->pictureFile.data(), bytes);
    EXPECT_EQ(server.requestsTo("/pic/" + path).size(), 1u) << "the file the cell's load brought";
}

// Leaving the viewer while an act waits for its file drops the act with its sign: the file
// arriving afterwards saves and lists nothing, though the viewer lives on (as through an animated
// pop). A page the user pages to shows whether its picture is a favourite by its address before
// its file (and key) is here.
TEST_F(FileActsTest, LeavingDropsAWaitingActAndAPageShowsItsFavouriteByAddress)
{
    const std::string bytes = kit::test::ordinaryGif(120, 120, 0xFF2040A0u, 0xFFA04020u, 3);
    const std::string first = "leave/first.gif", second = "leave/second.gif";
    for (const auto& path : {first, second}) {
        host(path, bytes);
        server.setMisbehaviourForTesting("/pic/" + path, {.held = true});
    }
    LocalSaveModelPicModel collected;
    collected.imageName = "0123456789ABCDEF0123456789ABCDEF.gif";
    collected.imageUrl = picBaseURL() + second;
    ASSERT_TRUE(SQLiteManager::shareSQLiteManager().updateMyFavoriteManager(collected));
    auto v = open([&](PreviewViewController& p) {
        for (const auto& path : {first, second}) {
            auto row = std::make_shared<DuelDetailComListModel>();
            row->emotionString = path;
            row->img = standInOf(bytes);
            p.dataList->push_back(row);
        }
        p.img = standInOf(bytes);
        p.imageNameUrl = picBaseURL() + first;
        p.isFavorite = true;
    });
    dragPages(-300, 0.2);
    ASSERT_EQ(v->currentIndex(), 1u);
    ASSERT_FALSE(v->hasFile());
    EXPECT_EQ(v->favoriteLabel->text(), "已收藏") << "read by its address";
    dragPages(300, 0.2);
    ASSERT_EQ(v->currentIndex(), 0u);
    EXPECT_EQ(v->favoriteLabel->text(), "收藏");

    const std::size_t albumBefore = albumFiles().size();
    const long keysBefore = PictureKey::madeCount();
    kit::driver::tap(*v->favoriteButton);
    ASSERT_TRUE(v->isWaiting());
    nav->popViewControllerAnimated(false);
    kit::RunLoop::main().advance(0.5);
    EXPECT_FALSE(v->isWaiting());
    EXPECT_FALSE(loadingSignShown());
    for (const auto& path : {first, second})
        server.releaseHeldForTesting("/pic/" + path);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return v->hasFile(); }, 20));
    kit::waitForGlobalQueueIdle();
    kit::RunLoop::main().advance(1);
    EXPECT_EQ(favouriteKeys(), std::vector<std::string> {collected.imageName}) << "nothing listed after leaving";
    EXPECT_EQ(albumFiles().size(), albumBefore);
    EXPECT_EQ(PictureKey::madeCount(), keysBefore) << "the dropped act's key is not worked out";
}

// A page showing a favourite's picture at an address it was never collected from (the same file
// posted again) reads 收藏 until an act: the favourite act then finds the file's key a favourite,
// says so, lists no second favourite and keeps the new address, so the page reads 已收藏 and a
// line at that address reads so at once. The opener's and a paged-to page's alike.
TEST_F(FileActsTest, AFavouriteAtANewAddressIsSaidCollectedAndItsAddressKept)
{
    const std::string bytes = kit::test::ordinaryGif(90, 90, 0xFF30A050u, 0xFF5030A0u, 2);
    const std::string key = PictureKey::make(fileOfBytes(bytes), ".gif");
    for (const bool pagedTo : {false, true}) {
        SCOPED_TRACE(pagedTo ? "a page paged to" : "the opener's page");
        const std::string tag = pagedTo ? "paged" : "opened";
        const std::string collectedAt = "again/" + tag + "-first.gif", postedAgain = "again/" + tag + "-second.gif";
        // Held at the host: the tap comes before the file, and its key, are here.
        for (const auto& path : {collectedAt, postedAgain}) {
            host(path, bytes);
            server.setMisbehaviourForTesting("/pic/" + path, {.held = true});
        }
        ASSERT_TRUE(SQLiteManager::shareSQLiteManager().deleteMyFavoriteManager());
        LocalSaveModelPicModel collected;
        collected.imageName = key;
        collected.imageUrl = picBaseURL() + collectedAt;
        ASSERT_EQ(SQLiteManager::shareSQLiteManager().collectMyFavorite(collected), CollectOutcome::Collected);
        auto v = open([&](PreviewViewController& p) {
            for (const auto& path : {collectedAt, postedAgain}) {
                auto row = std::make_shared<DuelDetailComListModel>();
                row->emotionString = path;
                row->img = standInOf(bytes);
                p.dataList->push_back(row);
            }
            p.index = pagedTo ? 0 : 1;
            p.img = standInOf(bytes);
            p.imageNameUrl = picBaseURL() + (pagedTo ? collectedAt : postedAgain);
            p.isFavorite = !pagedTo; // the opener's line read 收藏 at the second address
        });
        if (pagedTo)
            dragPages(-300, 0.2);
        ASSERT_EQ(v->currentIndex(), 1u);
        EXPECT_EQ(v->favoriteLabel->text(), "收藏");
        kit::driver::tap(*v->favoriteButton);
        ASSERT_TRUE(v->isWaiting());
        for (const auto& path : {collectedAt, postedAgain})
            server.releaseHeldForTesting("/pic/" + path);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return shown("已收藏"); }, 20)) << "told it is a favourite already";
        EXPECT_EQ(v->favoriteLabel->text(), "已收藏");
        EXPECT_EQ(favouriteKeys(), std::vector<std::string> {key});
        EXPECT_TRUE(SQLiteManager::shareSQLiteManager().isFavouritePicture("", picBaseURL() + postedAgain));
        nav->popViewControllerAnimated(false);
        kit::RunLoop::main().advance(1);
    }
}
