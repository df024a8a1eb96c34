#include "Main/Theme/ThemeFixture.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/AnimationPlayback.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/Network/LoginModel.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Share/ShareType.h"
#include "Main/Store/MyFavoriteManager.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Waterfall/SendPanelView.h"
#include "Main/Waterfall/WaterfallPanel.h"
#include "Support/BroughtBytes.h"
#include "Support/LargestPictures.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/PictureSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <httplib.h>

using namespace mirel;
using namespace mirel::test;
using server::sample::kBigTheme;

class ThemeWallTest : public ThemeFixture {
protected:
    std::string wallPath() const { return "theme/" + std::to_string(kBigTheme) + "/emotion/wall"; }

    // Opens the page and its wall, and waits for the wall's first page.
    std::shared_ptr<ThemeViewController> openWall()
    {
        auto page = open();
        if (!page)
            return nullptr;
        tapSegment(*page, 2);
        if (!page->newPictureCollectionView())
            return nullptr;
        wallIds(*page);
        return page;
    }

    // The wall's page after `cursor` as the server answers it to the signed-in user.
    kit::Json wallPage(std::int64_t cursor)
    {
        httplib::Client client("127.0.0.1", server.port());
        auto ticket = LoginModel::storedTicket();
        auto reply = client.Get("/api/" + wallPath() + "?last_id=" + std::to_string(cursor), {{"ticket", ticket.value_or("")}});
        if (!reply)
            return {};
        return kit::parseJson(reply->body).value_or(kit::Json());
    }

    // Points the cell's picture at `photo`, served at the picture host's `path`, and lays the cell
    // out to load it: the photo's address and its path on the server.
    std::pair<std::string, std::string> pointAtPhoto(NewPictureCollectionViewCell& cell, const std::string& path, const std::string& photo)
    {
        auto model = cell.picModel();
        model->url = path;
        model->picSize = {2400, 1600};
        const std::string address = pictureAddress(model->url, PictureHosts::PictureHostOnly);
        const std::string onServer = address.substr(address.find('/', address.find("//") + 2));
        server.setMisbehaviourForTesting(onServer, {.contentType = "image/jpeg", .body = photo});
        cell.setNeedsLayout();
        cell.layoutIfNeeded();
        return {address, onServer};
    }

    // Taps the cell, then favourites, sends and saves its picture from the panel: each act takes
    // the whole photo (the panel's file, keyed as the file), the album gets it byte for byte.
    void actFromThePanel(ThemeViewController& page, NewPictureCollectionViewCell& cell, const std::string& photo, const std::string& address)
    {
        const std::string key = PictureKey::make(kit::test::pictureFileOf(photo, address), ".gif");
        cell.tapClick();
        auto panel = page.wallPanel();
        ASSERT_TRUE(waitFor([&] { return panel->sendImageUrl() == cell.picModel()->url && !panel->selectImageNameStr().empty(); }));
        EXPECT_EQ(panel->sendFile().data(), photo);
        EXPECT_EQ(panel->selectImageNameStr(), key);
        page.favoriteAction();
        EXPECT_TRUE(SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(key));
        page.sendPictureAction();
        advance(1);
        ASSERT_TRUE(panel->shareHandler());
        const auto album = kit::test::savedAlbumFiles();
        panel->shareHandler()(ShareTypeSaveToAlbum);
        ASSERT_TRUE(waitFor([&] { return kit::test::savedSince(album) == std::vector<std::string> {photo}; }));
    }

    // A cell of the wall on screen once its picture has arrived.
    std::shared_ptr<NewPictureCollectionViewCell> arrivedCell(ThemeViewController& page)
    {
        auto& grid = *page.newPictureCollectionView();
        std::shared_ptr<NewPictureCollectionViewCell> found;
        waitFor([&] {
            grid.layoutIfNeeded();
            for (auto& c : grid.visibleCells()) {
                auto cell = std::dynamic_pointer_cast<NewPictureCollectionViewCell>(c);
                if (cell && cell->picModel() && !isWaterfallPlaceholder(cell->picImgView()->image())) {
                    found = cell;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
};

// The wall is built on its first show, shows each page once its pictures are measured, and pages
// by its own cursor until a page answers cursor 0; then a pull-up asks for nothing.
TEST_F(ThemeWallTest, WallLoadsMeasuredPagesToTheEnd)
{
    auto page = open();
    ASSERT_TRUE(page);
    sent.clear();
    tapSegment(*page, 2);
    ASSERT_TRUE(page->newPictureCollectionView());
    auto first = wallIds(*page);
    ASSERT_EQ(first.size(), 30u) << "the big theme's wall has more than one page";
    EXPECT_EQ(sentStartingWith("theme_detail"), (Events {{"theme_detail_tab_wall", kBigThemeTitle}})) << "the first load logs no page view";
    const DataList& list = *page->newPictureCollectionView()->dataList();
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_GT(dataListItem<NewPictureModel>(list, i)->picSize.width, 0) << "measured before shown";

    int pages = 0;
    while (!page->wallEnded() && pages < 30) {
        page->newPictureCollectionView()->loadMoreAction();
        wallIds(*page);
        ++pages;
    }
    auto all = wallIds(*page);
    ASSERT_TRUE(page->wallEnded()) << all.size() << " pictures after " << pages << " further pages";
    EXPECT_GT(all.size(), first.size());
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), all.size()) << "no picture twice";
    auto cursors = cursorsAsked(wallPath());
    ASSERT_EQ(cursors.size(), static_cast<std::size_t>(pages + 1));
    EXPECT_EQ(cursors[1], std::to_string(first.back()));
    page->newPictureCollectionView()->loadMoreAction();
    settle();
    EXPECT_EQ(asked(wallPath()).size(), cursors.size()) << "after the last page nothing is asked, the first page least of all";
    EXPECT_EQ(footerText(page->newPictureCollectionView()->footView() ? page->newPictureCollectionView()->moreButton() : nullptr),
        "没有更多内容了");
}

// A refresh started while a further page is still out makes that page's batch stale: the wall
// shows the first page alone, never the further page appended to it.
TEST_F(ThemeWallTest, SupersededBatchIsDropped)
{
    auto page = openWall();
    ASSERT_TRUE(page);
    auto first = wallIds(*page);
    page->loadMorePictureData();
    page->loadNewPictureData();
    ASSERT_TRUE(waitFor([&] { return asked(wallPath()).size() == 3; }));
    EXPECT_EQ(wallIds(*page), first);
    auto cursors = cursorsAsked(wallPath());
    std::sort(cursors.begin(), cursors.end());
    EXPECT_EQ(cursors, (std::vector<std::string> {"-", "-", std::to_string(first.back())})) << "both went out; the further one was dropped";
}

// A switch to another page while the wall's first page is slow: the other page works, and the
// wall fills once its reply has come and been measured.
TEST_F(ThemeWallTest, PageSwitchDuringASlowWallLoad)
{
    misbehave(wallPath(), std::nullopt, 1.5);
    auto page = open();
    ASSERT_TRUE(page);
    tapSegment(*page, 2);
    ASSERT_TRUE(page->isWallLoading());
    tapSegment(*page, 3);
    ASSERT_TRUE(waitFor([&] { return page->memberThemeTableView() && page->memberThemeTableView()->dataList()->size() == 3; }));
    EXPECT_TRUE(page->isWallLoading()) << "the member summary came first";
    EXPECT_TRUE(page->newPictureCollectionView()->dataList()->empty());
    server.clearMisbehavioursForTesting();
    EXPECT_EQ(wallIds(*page).size(), 30u);
    EXPECT_EQ(page->themeSegment()->lastSelectedIndex(), 3);
    EXPECT_TRUE(page->sendView()->isHidden());
    EXPECT_EQ(asked(wallPath()).size(), 1u);
}

// A tap on a picture still loading does nothing: no event, no panel. A tap on an arrived one
// raises the panel; the star writes the lists without saving to the album; the share events
// carry the picture's path.
TEST_F(ThemeWallTest, TapsActOnlyOnArrivedPictures)
{
    auto page = openWall();
    ASSERT_TRUE(page);
    auto cell = arrivedCell(*page);
    ASSERT_TRUE(cell);
    auto panel = page->wallPanel();
    sent.clear();
    // What a cell still loading (or failed) hands on: its stand-in, or nothing.
    for (const char* placeholder : {"loading.png", "loading2.png", "example.png"})
        page->whenPictureSelected(kit::Image::named(placeholder), cell->picModel());
    page->whenPictureSelected(nullptr, cell->picModel());
    advance(1);
    EXPECT_TRUE(sentStartingWith("emotion_").empty());
    EXPECT_TRUE(panel->view()->isHidden());
    EXPECT_TRUE(panel->sendImageUrl().empty());
    page->favoriteAction();
    page->sendPictureAction();
    EXPECT_FALSE(panel->shareHandler()) << "nothing to send";

    const std::string url = cell->picModel()->url;
    cell->tapClick();
    advance(1);
    EXPECT_TRUE(panel->view()->isShown());
    EXPECT_EQ(panel->sendImageUrl(), url);
    ASSERT_TRUE(waitFor([&] { return !panel->selectImageNameStr().empty(); }));
    const std::string key = panel->selectImageNameStr();
    EXPECT_EQ(panel->sendImage(), cell->picture()) << "the picture itself, not the copy the cell draws";
    EXPECT_TRUE(panel->view()->favoriteButton()->isEnabled());

    auto albumCount = [] {
        std::error_code ec;
        const auto dir = UIUtilTool::defaultAssetsLibrary().savedPhotosAlbumPath();
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ++n;
        return n;
    };
    const std::size_t albumBefore = albumCount();
    page->favoriteAction();
    EXPECT_TRUE(SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(key));
    EXPECT_FALSE(panel->view()->favoriteButton()->isEnabled());
    settle();
    EXPECT_EQ(albumCount(), albumBefore) << "the wall's star does not save";

    page->sendPictureAction();
    advance(1);
    EXPECT_TRUE(panel->view()->isHidden());
    ASSERT_TRUE(panel->shareHandler());
    panel->shareHandler()(ShareTypeWeChat);
    settle();
    EXPECT_EQ(sentStartingWith("emotion_"), (Events {{"emotion_click_wall", url}, {"emotion_star_wall", url}, {"emotion_send_wall", url},
                                                {"emotion_page_send_to_wx", url}}));

    // Leaving the wall lowers a raised panel.
    cell->tapClick();
    advance(1);
    ASSERT_TRUE(panel->view()->isShown());
    page->themeSegment()->segmentScrollToSpecifiedIndex(0);
    page->segmentAction();
    advance(1);
    EXPECT_TRUE(panel->view()->isHidden());
}

// The viewer opened from the wall, at once on a long press, pages through the wall's own
// pictures: its further pages come from the wall after the wall's cursor, never from the
// newest-pictures feed.
TEST_F(ThemeWallTest, ViewerPagesOnlyWallPictures)
{
    auto page = openWall();
    ASSERT_TRUE(page);
    auto first = wallIds(*page);
    auto cell = arrivedCell(*page);
    ASSERT_TRUE(cell);
    page->longGestureActionWithCell(*cell);
    // The viewer opens at once: no picture key is worked out before it.
    ASSERT_TRUE(std::dynamic_pointer_cast<PreviewViewController>(stack()->topViewController()));
    advance(1);
    auto viewer = std::dynamic_pointer_cast<PreviewViewController>(stack()->topViewController());
    ASSERT_TRUE(viewer);
    ASSERT_EQ(viewer->dataList->size(), first.size());
    EXPECT_EQ(viewer->lastId, page->picLastId());
    const std::size_t feedRequests = asked("news").size() + asked("news/").size();

    viewer->pages()->loadFurtherPage();
    ASSERT_TRUE(waitFor([&] { return viewer->dataList->size() > first.size(); }));
    settle();
    EXPECT_EQ(cursorsAsked(wallPath()).back(), std::to_string(first.back()));
    EXPECT_EQ(asked("news").size() + asked("news/").size(), feedRequests) << "the feed is never asked";

    stack()->popViewControllerAnimated(false);
    advance(1);
    while (!page->wallEnded() && asked(wallPath()).size() < 12) {
        page->newPictureCollectionView()->loadMoreAction();
        wallIds(*page);
    }
    auto all = wallIds(*page);
    const std::set<std::int64_t> wall(all.begin(), all.end());
    for (const auto& row : *viewer->dataList) {
        auto* model = std::get_if<std::shared_ptr<NewPictureModel>>(&row);
        ASSERT_TRUE(model && *model);
        EXPECT_TRUE(wall.contains((*model)->picId)) << (*model)->url;
    }
}

// A page answering cursor 0 ends the wall: the footer says so and a pull-up asks nothing.
TEST_F(ThemeWallTest, APageAnsweringCursorZeroEndsTheWall)
{
    auto page = openWall();
    ASSERT_TRUE(page);
    auto first = wallIds(*page);
    kit::Json last = wallPage(first.back());
    ASSERT_TRUE(last.contains("wall") && !last["wall"].empty());
    last["last_id"] = 0;
    misbehave(wallPath(), last.dump());
    page->newPictureCollectionView()->loadMoreAction();
    const auto all = wallIds(*page);
    EXPECT_EQ(all.size(), first.size() + last["wall"].size());
    EXPECT_TRUE(page->wallEnded());
    EXPECT_EQ(footerText(page->newPictureCollectionView()->moreButton()), "没有更多内容了");
    const std::size_t asks = asked(wallPath()).size();
    server.clearMisbehavioursForTesting();
    page->newPictureCollectionView()->loadMoreAction();
    settle();
    EXPECT_EQ(asked(wallPath()).size(), asks) << "nothing asked after the end, the first page least of all";
    EXPECT_EQ(wallIds(*page), all);
}

// A long press while the wall's next batch is still being measured opens the viewer at the last
// batch shown: its further page is the batch being measured, which it would otherwise skip.
TEST_F(ThemeWallTest, ViewerOpenedWhileABatchIsMeasuredPagesOnFromTheShownBatch)
{
    auto page = openWall();
    ASSERT_TRUE(page);
    const auto first = wallIds(*page);
    std::set<std::string> shownUrls;
    const DataList& list = *page->newPictureCollectionView()->dataList();
    for (std::size_t i = 0; i < list.size(); ++i)
        shownUrls.insert(dataListItem<NewPictureModel>(list, i)->url);
    // A picture of the next batch not downloaded yet answers slowly, so the batch's measuring lasts.
    const kit::Json next = wallPage(first.back());
    ASSERT_TRUE(next.contains("wall") && !next["wall"].empty());
    std::vector<std::int64_t> nextIds;
    std::string slowPath;
    for (const auto& picture : next["wall"]) {
        nextIds.push_back(picture["id"].get<std::int64_t>());
        const std::string url = picture["url"].get<std::string>();
        if (slowPath.empty() && !shownUrls.contains(url))
            slowPath = "/pic/" + url;
    }
    ASSERT_FALSE(slowPath.empty()) << "the next batch has a picture the first has not";
    server::Misbehaviour slow;
    slow.delaySeconds = 4;
    server.setMisbehaviourForTesting(slowPath, slow);
    auto cell = arrivedCell(*page);
    ASSERT_TRUE(cell);

    page->newPictureCollectionView()->loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return !server.requestsTo(slowPath).empty(); })) << "the next batch is being measured";
    ASSERT_TRUE(page->isWallLoading());
    page->longGestureActionWithCell(*cell);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<PreviewViewController>(stack()->topViewController()) != nullptr; }));
    auto viewer = std::dynamic_pointer_cast<PreviewViewController>(stack()->topViewController());
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(page->isWallLoading()) << "the viewer opened while the batch was measured";
    EXPECT_EQ(viewer->dataList->size(), first.size());
    EXPECT_EQ(viewer->lastId, first.back());

    server.clearMisbehavioursForTesting();
    viewer->pages()->loadFurtherPage();
    ASSERT_TRUE(waitFor([&] { return viewer->dataList->size() > first.size(); }));
    std::vector<std::int64_t> paged;
    for (std::size_t i = first.size(); i < viewer->dataList->size(); ++i) {
        auto* model = std::get_if<std::shared_ptr<NewPictureModel>>(&(*viewer->dataList)[i]);
        ASSERT_TRUE(model && *model);
        paged.push_back((*model)->picId);
    }
    EXPECT_EQ(paged, nextIds) << "the viewer's next page is the batch that was being measured";
}

// A wall of long GIFs (480x480, 200 frames: each over a cell's budget, so a cell gets its first
// frame) plays every one from its file, a frame at a time, as the screen is painted; a cell
// scrolled out of sight decodes no frame. The panel acts on the file: its key is the GIF's, and
// the share sheet's save writes the GIF itself.
// A progressive 12-megapixel JPEG and a 4096 x 3072 interlaced PNG on the wall show in their
// cells, read reduced, and the panel a tap raises acts on each one's file, read again from the
// disk store; the wall opened again shows them from there: each file is fetched once (the wall's
// measuring included).
TEST_F(ThemeWallTest, ProgressiveAndInterlacedPicturesShowInWallCellsAndAreFetchedOnce)
{
    const kit::Json first = wallPage(0);
    const auto& pictures = kit::test::progressiveAndInterlacedPictures();
    ASSERT_TRUE(first.contains("wall") && first["wall"].size() >= pictures.size());
    std::map<std::string, const kit::test::AlbumPicture*> served; // by the wall's url
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string url = first["wall"][i]["url"].get<std::string>();
        served[url] = &pictures[i];
        server.setMisbehaviourForTesting("/pic/" + url, {.contentType = "image/png", .body = pictures[i].bytes});
    }
    for (int opened = 0; opened < 2; ++opened) {
        SCOPED_TRACE(opened ? "the wall opened again" : "the wall's first show");
        auto page = openWall();
        ASSERT_TRUE(page);
        auto& grid = *page->newPictureCollectionView();
        std::map<std::string, std::shared_ptr<NewPictureCollectionViewCell>> shown;
        ASSERT_TRUE(waitFor(
            [&] {
                grid.layoutIfNeeded();
                shown.clear();
                for (auto& c : grid.visibleCells()) {
                    auto cell = std::dynamic_pointer_cast<NewPictureCollectionViewCell>(c);
                    if (cell && cell->picModel() && served.contains(cell->picModel()->url) && !isWaterfallPlaceholder(cell->picImgView()->image()))
                        shown[cell->picModel()->url] = cell;
                }
                return shown.size() == served.size();
            },
            20));
        for (const auto& [url, cell] : shown) {
            SCOPED_TRACE(served[url]->name);
            EXPECT_LT(cell->picImgView()->image()->pixelWidth(), served[url]->width) << "read reduced";
            cell->tapClick();
            auto panel = page->wallPanel();
            // The file comes with the panel's preview (its key, a whole decode of a large picture,
            // is not waited for here).
            ASSERT_TRUE(waitFor([&] { return panel->sendImageUrl() == url && !panel->sendFile().empty(); }));
            EXPECT_EQ(panel->sendFile().data(), served[url]->bytes) << "the panel's file, not the cell's picture";
        }
    }
    for (const auto& [url, picture] : served)
        EXPECT_EQ(server.requestsTo("/pic/" + url).size(), 1u) << picture->name;
}

TEST_F(ThemeWallTest, AWallOfLongGifsPlaysEachAndActsOnTheirFiles)
{
    const kit::Json first = wallPage(0);
    ASSERT_TRUE(first.contains("wall") && first["wall"].size() >= 6);
    std::map<std::string, std::string> gifs; // by the wall's url
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string url = first["wall"][i]["url"].get<std::string>();
        gifs[url] = kit::test::ordinaryGif(480, 480, 0x100000u * (i + 1), 0x0000F0u, 200);
        server.setMisbehaviourForTesting("/pic/" + url, {.contentType = "image/gif", .body = gifs[url]});
    }
    auto page = openWall();
    ASSERT_TRUE(page);
    auto& grid = *page->newPictureCollectionView();
    auto playing = [&] {
        std::vector<std::shared_ptr<NewPictureCollectionViewCell>> cells;
        grid.layoutIfNeeded();
        for (auto& c : grid.visibleCells()) {
            auto cell = std::dynamic_pointer_cast<NewPictureCollectionViewCell>(c);
            if (cell && cell->picModel() && gifs.contains(cell->picModel()->url) && cell->picImgView()->playback())
                cells.push_back(cell);
        }
        return cells;
    };
    std::size_t shownGifs = 0;
    for (auto& c : grid.visibleCells())
        if (auto cell = std::dynamic_pointer_cast<NewPictureCollectionViewCell>(c); cell && cell->picModel() && gifs.contains(cell->picModel()->url))
            ++shownGifs;
    ASSERT_GE(shownGifs, 3u);
    ASSERT_TRUE(waitFor([&] { return playing().size() == shownGifs; })) << "every GIF on screen plays";

    // Each cell on screen drawn over the clock (a paint asks its view for the frame due now): its
    // frames move on.
    auto paint = [&] {
        for (auto& cell : playing())
            cell->picImgView()->displayedFrame(kit::Clock::now());
    };
    std::map<NewPictureCollectionViewCell*, std::set<long long>> positions;
    kit::Clock::useManual();
    for (int step = 0; step < 10; ++step) {
        paint();
        for (auto& cell : playing()) {
            kit::AnimationPlayback* playback = cell->picImgView()->playback();
            ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !playback->isDecoding(); }, 10));
            positions[cell.get()].insert(playback->position());
            EXPECT_LE(playback->framesHeld(), 2u);
        }
        kit::Clock::advanceManual(0.1);
    }
    for (auto& cell : playing())
        EXPECT_GE(positions[cell.get()].size(), 5u) << cell->picModel()->url << " plays";

    // Scrolled out of sight: a cell that left is in no window and no longer drawn, so it asks
    // for no frame while the cells on screen play on.
    auto gone = playing();
    std::map<kit::AnimationPlayback*, std::size_t> decoded;
    for (auto& cell : gone)
        decoded[cell->picImgView()->playback()] = cell->picImgView()->playback()->framesDecoded();
    grid.setContentOffset({0, grid.contentSize().height - grid.bounds().height()});
    grid.layoutIfNeeded();
    for (int step = 0; step < 5; ++step) {
        paint();
        kit::Clock::advanceManual(0.1);
        kit::RunLoop::main().runPending();
    }
    std::size_t outOfSight = 0;
    for (auto& cell : gone) {
        auto* playback = cell->picImgView()->playback();
        const auto visible = grid.visibleCells();
        if (std::ranges::find(visible, std::static_pointer_cast<kit::CollectionViewCell>(cell)) != visible.end() || !playback
            || !decoded.contains(playback))
            continue;
        ++outOfSight;
        EXPECT_TRUE(!cell->window() || cell->isHidden() || !cell->frame().intersects(grid.bounds())) << "not drawn";
        EXPECT_EQ(playback->framesDecoded(), decoded[playback]) << "a cell out of sight decodes nothing";
    }
    EXPECT_GE(outOfSight, 1u) << "the scroll took playing cells out of sight";
    kit::Clock::useReal();

    // The panel acts on a GIF's file, never on the first frame the cell showed.
    grid.setContentOffset({0, 0});
    grid.layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] { return !playing().empty(); }));
    auto cell = playing().front();
    const std::string& gif = gifs[cell->picModel()->url];
    cell->tapClick();
    auto panel = page->wallPanel();
    ASSERT_TRUE(waitFor([&] { return !panel->selectImageNameStr().empty(); }));
    EXPECT_EQ(panel->sendFile().data(), gif);
    EXPECT_EQ(panel->selectImageNameStr(), PictureKey::make(panel->sendFile(), ".gif"));
    EXPECT_NE(panel->selectImageNameStr(), PictureKey::make(cell->picture(), ".gif")) << "not the shown still's key";
    page->favoriteAction();
    EXPECT_TRUE(SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(PictureKey::make(panel->sendFile(), ".gif")));
    page->sendPictureAction();
    advance(1);
    ASSERT_TRUE(panel->shareHandler());
    const auto album = kit::test::savedAlbumFiles();
    panel->shareHandler()(ShareTypeSaveToAlbum);
    // The album lists a save once it has ended: wait for it (the GIF itself, not a still).
    ASSERT_TRUE(waitFor([&] { return kit::test::savedSince(album) == std::vector<std::string> {gif}; }));
}

// A wall cell keeps no more than the picture it shows: a camera photo's file (megabytes beside a
// picture read at a fraction of its size) is held by no one once the disk store has it. The
// panel's favourite and send and the viewer opened from the cell each take the file read again
// from there, byte for byte, with no new fetch. A second caller of the cell's download watches
// the bytes it brought without holding them.
TEST_F(ThemeWallTest, AWallCellKeepsOnlyItsPictureAndItsActsReadTheFileAgain)
{
    auto page = openWall();
    ASSERT_TRUE(page);
    auto cell = arrivedCell(*page);
    ASSERT_TRUE(cell);
    const std::string photo = kit::test::plainJpeg(2400, 1600, 0x3060A0);
    // The wall's own picture (the viewer pages the wall's list) now at a photo's path.
    const auto [address, onServer] = pointAtPhoto(*cell, "art/photo/camera-kept.jpg", photo);
    const kit::test::BroughtBytes brought(address);
    ASSERT_TRUE(waitFor([&] { return brought.heard() && !isWaterfallPlaceholder(cell->picture()); }));
    ASSERT_EQ(brought.seen(), photo) << "the same download";
    EXPECT_LT(cell->picture()->pixelWidth(), 2400) << "read reduced";
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    EXPECT_TRUE(waitFor([&] { return brought.gone(); })) << "the cell keeps the file's bytes";

    actFromThePanel(*page, *cell, photo, address);
    if (HasFatalFailure())
        return;

    page->longGestureActionWithCell(*cell);
    auto viewer = std::dynamic_pointer_cast<PreviewViewController>(stack()->topViewController());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->img, cell->picture()) << "shown at once";
    ASSERT_TRUE(waitFor([&] { return !viewer->file().empty(); }));
    EXPECT_EQ(viewer->file().data(), photo);
    EXPECT_FALSE(viewer->isFavorite) << "a favourite already, read by its address";
    settle();
    EXPECT_EQ(server.requestsTo(onServer).size(), 1u) << "read from the disk store, never fetched again";
}

// A wall cell's picture whose file the disk store's bound removed (its age passed) is fetched
// again for the acts on it: the panel's send, favourite and save take the whole file, as does
// the viewer of another such cell; once a favourite, its file stays through the next sweep while
// the other downloads go.
TEST_F(ThemeWallTest, AnActOnAPictureWhoseFileWasRemovedFetchesItAgainAndAFavouriteStays)
{
    auto& cache = kit::ImageCache::shared();
    // Held by the clock too: a read on a worker may ask it as the test ends.
    auto now = std::make_shared<std::atomic<std::chrono::system_clock::time_point>>(std::chrono::system_clock::now());
    cache.setDiskClockForTesting([now] { return now->load(); });
    cache.setKeptAddresses(&MyFavoriteManager::collectedAddresses);
    auto page = openWall();
    ASSERT_TRUE(page);
    auto cell = arrivedCell(*page);
    ASSERT_TRUE(cell);
    const std::string photo = kit::test::plainJpeg(2400, 1600, 0x3060A0);
    const auto [address, onServer] = pointAtPhoto(*cell, "art/photo/camera-evicted.jpg", photo);
    ASSERT_TRUE(waitFor([&] { return cache.diskHasKey(address); }));
    settle();
    // Once every transfer, read and write under way has ended (a file written or read after the
    // clock moves is used then, and stays), a week and a day pass.
    const auto evictEverything = [&] {
        auto& downloader = kit::ImageDownloader::shared();
        ASSERT_TRUE(waitFor([&] { return downloader.activeCount() == 0 && downloader.queuedCount() == 0; }));
        kit::waitForGlobalQueueIdle();
        cache.waitForDiskWritesForTesting();
        now->store(now->load() + std::chrono::hours(24 * 8));
        cache.sweepDisk();
        cache.waitForDiskWritesForTesting();
    };
    evictEverything();
    ASSERT_FALSE(cache.diskHasKey(address)) << "past the age";
    ASSERT_EQ(server.requestsTo(onServer).size(), 1u);

    actFromThePanel(*page, *cell, photo, address);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(server.requestsTo(onServer).size(), 2u) << "fetched again once, for the panel";
    settle();

    // Another cell's file went with the same sweep: its viewer fetches it again. Once more past
    // the age, that download goes and the favourite's stays.
    std::shared_ptr<NewPictureCollectionViewCell> other;
    for (auto& c : page->newPictureCollectionView()->visibleCells())
        if (auto candidate = std::dynamic_pointer_cast<NewPictureCollectionViewCell>(c);
            candidate && candidate != cell && candidate->picModel() && !isWaterfallPlaceholder(candidate->picture()))
            other = candidate;
    ASSERT_TRUE(other) << "another cell showing its picture";
    const std::string otherAddress = pictureAddress(other->picModel()->url, PictureHosts::PictureHostOnly);
    const std::string otherOnServer = otherAddress.substr(otherAddress.find('/', otherAddress.find("//") + 2));
    ASSERT_FALSE(cache.diskHasKey(otherAddress));
    const std::size_t otherFetches = server.requestsTo(otherOnServer).size();
    page->longGestureActionWithCell(*other);
    auto viewer = std::dynamic_pointer_cast<PreviewViewController>(stack()->topViewController());
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(waitFor([&] { return !viewer->file().empty(); }));
    EXPECT_EQ(server.requestsTo(otherOnServer).size(), otherFetches + 1) << "fetched again for the viewer";
    ASSERT_TRUE(waitFor([&] { return cache.diskHasKey(otherAddress); }));
    settle();
    evictEverything();
    EXPECT_TRUE(cache.diskHasKey(address)) << "a favourite's file is kept";
    EXPECT_FALSE(cache.diskHasKey(otherAddress));
    EXPECT_EQ(server.requestsTo(onServer).size(), 2u);
}
