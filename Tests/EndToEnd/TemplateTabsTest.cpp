#include "Kit/Core/Files.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/Paths.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Home/HomeViewController.h"
#include "Main/Make/EditViewController.h"
#include "Main/Model/TemplateModel.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Share/QVShareV.h"
#include "Main/Share/ShareType.h"
#include "Main/Store/CollectionModel.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Main/Template/CatalogueFixture.h"
#include "Main/Template/HomeCollectionViewCell.h"
#include "Main/Waterfall/NewPictureCollectionView.h"
#include "Main/Waterfall/NewViewController.h"
#include "Main/Waterfall/PictureSizeLearner.h"
#include "Main/Waterfall/SendPanelView.h"
#include "Main/Waterfall/WaterfallPanel.h"
#include "Support/PictureSupport.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string_view>

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kRecommend = "/api/template/recommend/list/";
constexpr const char* kNews = "/api/news/";

std::vector<std::int64_t> ids(const DataList& list)
{
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (auto t = dataListItem<TemplateModel>(list, i))
            out.push_back(t->templateId);
        else if (auto p = dataListItem<NewPictureModel>(list, i))
            out.push_back(p->picId);
    }
    return out;
}

std::size_t albumFileCount()
{
    std::error_code ec;
    std::size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(kit::PhotoLibrary::shared().savedPhotosAlbumPath(), ec))
        n += e.is_regular_file();
    return n;
}

} // namespace

class TemplateTabsTest : public CatalogueFixture {
protected:
    void TearDown() override
    {
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        CatalogueFixture::TearDown();
    }

    std::shared_ptr<HomeViewController> openHome()
    {
        shell()->setSelectedIndex(2);
        advance(1);
        return std::dynamic_pointer_cast<HomeViewController>(shell()->navigationControllerAt(2)->viewControllers().front());
    }

    std::shared_ptr<NewViewController> openNew()
    {
        shell()->setSelectedIndex(1);
        advance(1);
        return std::dynamic_pointer_cast<NewViewController>(shell()->navigationControllerAt(1)->viewControllers().front());
    }

    // The "page" parameters of the recommended-template requests so far.
    std::vector<std::string> pagesAsked() { return asked(kRecommend, "page"); }

    // The "last_id" parameters of the waterfall's requests so far ("0" for a first page).
    std::vector<std::string> cursorsAsked() { return asked(kNews, "last_id", "0"); }

    // The picture addresses of the waterfall's first page, as the server answers them.
    std::vector<std::string> firstWaterfallUrls()
    {
        std::vector<std::string> urls;
        bool done = false;
        CSNetWokingConnect::requestWithURLForHeader("news/", {}, "GET", LoginModel::storedTicket(),
            [&](const std::optional<kit::Json>& reply) {
                for (auto& p : (*reply)["news"])
                    urls.push_back(p["url"]);
                done = true;
            },
            [&](const NetError&) { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return urls;
    }
};

// The home page's first page at sign-in, load-more page by page to the empty page that ends the
// list, and a pull-down that starts again from page 0: page numbers, list and guard flags.
TEST_F(TemplateTabsTest, HomePagesLoadMoreAndPullDown)
{
    launchAndSignIn();
    auto home = openHome();
    ASSERT_TRUE(home);
    auto grid = home->homeCollectionView();
    ASSERT_TRUE(waitFor([&] { return grid->dataList()->size() == 20; }));
    settle();
    EXPECT_EQ(home->pageNum(), 1);
    EXPECT_TRUE(grid->isPullDownComplete()) << "armed once the first load has finished";
    EXPECT_TRUE(grid->isPullUpComplete());
    EXPECT_EQ(pagesAsked(), (std::vector<std::string> {"0"}));
    auto first = ids(*grid->dataList());

    // Load-more: pages 1..4 append (88 templates), page 5 is empty and ends the list.
    for (int page = 1; page <= 5; ++page) {
        std::size_t before = grid->dataList()->size();
        grid->loadMoreAction();
        EXPECT_FALSE(grid->isPullUpComplete()) << "disarmed while its request is out";
        grid->loadMoreAction(); // a second trigger meanwhile sends nothing
        ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete(); })) << page;
        if (page < 5) {
            EXPECT_GT(grid->dataList()->size(), before);
        }
    }
    EXPECT_EQ(pagesAsked(), (std::vector<std::string> {"0", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(grid->dataList()->size(), 88u);
    auto all = ids(*grid->dataList());
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), all.size()) << "no template twice";
    EXPECT_EQ(home->pageNum(), 5) << "the empty page is not counted";
    EXPECT_EQ(PagedListFooter::text(*grid->moreButton()), "没有更多内容了");
    EXPECT_FALSE(grid->moreButton()->isEnabled());

    // An empty page is asked again by the next load-more.
    grid->loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete(); }));
    EXPECT_EQ(pagesAsked().back(), "5");

    // Pull-down: page 0 replaces the list; the page counter starts again.
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    EXPECT_FALSE(grid->isPullDownComplete());
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    EXPECT_EQ(pagesAsked().back(), "0");
    EXPECT_EQ(ids(*grid->dataList()), first);
    EXPECT_EQ(home->pageNum(), 1);
}

// A pull-down while a load-more is out: the late page is dropped (neither appended after the
// fresh page 0 nor counted), and a load-more while page 0 is out waits; after that the pages
// follow on without a gap or a repeat.
TEST_F(TemplateTabsTest, HomeOverlappingPullDownAndLoadMoreKeepThePagesInOrder)
{
    launchAndSignIn();
    auto home = openHome();
    auto grid = home->homeCollectionView();
    ASSERT_TRUE(waitFor([&] { return grid->dataList()->size() == 20 && grid->isPullDownComplete(); }));

    server.setMisbehaviourForTesting(kRecommend, {.delaySeconds = 1.5});
    grid->loadMoreAction(); // page 1, slow
    // Not settle(): it would wait for the slow page itself, and the pull-down would not overlap it.
    // The server takes a request's delay as it records it: page 1 stays slow once it is seen.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(kRecommend).size() == 2; }));
    server.clearMisbehavioursForTesting();
    ASSERT_EQ(grid->dataList()->size(), 20u) << "page 1 is still out";
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView()); // page 0
    grid->loadMoreAction(); // waits for page 0
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    settle(2); // the slow page 1 lands now
    EXPECT_EQ(grid->dataList()->size(), 20u) << "the superseded page is not appended";
    EXPECT_EQ(home->pageNum(), 1);

    grid->loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete() && grid->dataList()->size() == 40; }));
    auto all = ids(*grid->dataList());
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), 40u);
    EXPECT_EQ(pagesAsked(), (std::vector<std::string> {"0", "1", "0", "1"}));
}

// A failed first load (no server) leaves the list empty, with pull-down armed: a pull retries.
TEST_F(TemplateTabsTest, HomeFailedFirstLoadIsRetriedByPullDown)
{
    server.setMisbehaviourForTesting(kRecommend, {.dropConnection = true});
    launchAndSignIn();
    auto home = openHome();
    auto grid = home->homeCollectionView();
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    EXPECT_TRUE(grid->dataList()->empty());
    ASSERT_TRUE(grid->refreshHeaderView()) << "the refresh header is there with no rows";

    server.clearMisbehavioursForTesting();
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    ASSERT_TRUE(waitFor([&] { return grid->dataList()->size() == 20; }));
}

// What a failed home page says: no connection says so, a refusal gives its message or the
// general text; an empty reply, or one the app does not understand, ends the gesture without a
// word. Each time the list stays empty and the pull-down is armed again.
TEST_F(TemplateTabsTest, HomeFailedLoadMessages)
{
    struct Case {
        server::Misbehaviour answer;
        const char* message; // none: nothing is said
    };
    const Case cases[] = {
        {{.dropConnection = true}, "获取模板内容失败：没有网络！"},
        {{.body = R"({"rt": 0, "message": "模板整理中"})"}, "模板整理中"},
        {{.body = R"({"rt": 0})"}, "抱歉，服务器出错啦!"},
        {{.body = ""}, nullptr},
        {{.body = R"({"rt": 7, "message": "别的"})"}, nullptr},
    };
    launchAndSignIn();
    auto home = openHome();
    auto grid = home->homeCollectionView();
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete() && !grid->dataList()->empty(); }));
    grid->dataList()->clear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "nothing said");
        advance(1.5); // the last message goes
        server.setMisbehaviourForTesting(kRecommend, c.answer);
        const std::size_t asked = server.requestsTo(kRecommend).size();
        grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
        ASSERT_TRUE(waitFor([&] { return server.requestsTo(kRecommend).size() == asked + 1 && grid->isPullDownComplete(); }));
        settle();
        const auto shown = messagesOn(*home->view());
        if (c.message)
            EXPECT_EQ(shown, (std::vector<std::string> {c.message}));
        else
            EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(grid->dataList()->empty());
    }
}

// After a failed first load a load-more asks for page 0 (nothing was counted), shows it as the
// first page and is armed again for page 1.
TEST_F(TemplateTabsTest, HomeLoadMoreAfterAFailedFirstLoadStartsFromPageZero)
{
    server.setMisbehaviourForTesting(kRecommend, {.dropConnection = true});
    launchAndSignIn();
    auto home = openHome();
    auto grid = home->homeCollectionView();
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    server.clearMisbehavioursForTesting();

    grid->loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return grid->dataList()->size() == 20; }));
    EXPECT_TRUE(grid->isPullUpComplete());
    grid->loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return grid->dataList()->size() == 40; }));
    EXPECT_EQ(pagesAsked(), (std::vector<std::string> {"0", "0", "1"}));
}

// Tapping a template (by a real tap on its tile) pushes the caption maker with the template's
// inputs and the tile's picture, and sends the two usage events with the template's id.
TEST_F(TemplateTabsTest, TemplateTapPushesTheMakerWithItsInputs)
{
    launchAndSignIn();
    auto home = openHome();
    auto grid = home->homeCollectionView();
    ASSERT_TRUE(waitFor([&] { return grid->dataList()->size() == 20; }));
    advance(0.5);
    settle(0.5);
    auto cell = std::dynamic_pointer_cast<HomeCollectionViewCell>(grid->cellForItemAtIndexPath(kit::IndexPath {0, 1}));
    ASSERT_TRUE(cell);
    auto model = cell->templateModel();
    ASSERT_TRUE(model);
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*cell));
    advance(1);
    auto stack = shell()->navigationControllerAt(2);
    auto maker = std::dynamic_pointer_cast<EditViewController>(stack->topViewController());
    ASSERT_TRUE(maker) << "the maker is pushed";
    EXPECT_EQ(maker->templateId, model->templateId);
    EXPECT_EQ(maker->imageUrlStr, model->pic);
    EXPECT_EQ(maker->text, model->text);
    EXPECT_EQ(maker->duelingImageTitle, model->title);
    EXPECT_EQ(maker->is_gif, model->is_gif);
    EXPECT_FALSE(model->isPlay);
    const std::string id = std::to_string(model->templateId);
    EXPECT_EQ(sentStartingWith("template_click_icon"), (Events {{"template_click_icon", id}}));
    EXPECT_EQ(sentStartingWith("combination_home_template"), (Events {{"combination_home_template", id}}));
    EXPECT_TRUE(waitFor([&] { return maker->isPush(); })) << "the maker gets its template picture";
}

// The waterfall's first page: every picture's size is learnt from its header (equal to the
// decoded picture's), the bytes are in the disk cache; a picture that answers late does not
// change the order; a picture that never answers times out as 104 x 104 and the page still shows.
TEST_F(TemplateTabsTest, WaterfallFirstPageWithLateAndStalledMeasuring)
{
    launchAndSignIn();
    // Learn the first page's addresses, then make one picture late and one stalled.
    const std::vector<std::string> urls = firstWaterfallUrls();
    ASSERT_GE(urls.size(), 6u);
    auto pathOf = [&](const std::string& url) { return "/pic/" + url; };
    server.setMisbehaviourForTesting(pathOf(urls[0]), {.delaySeconds = 1});
    // Held until the fixture's tear-down, however long the other pictures take on a loaded
    // machine: a reply that came after a few seconds would be measured before its time-out.
    server.setMisbehaviourForTesting(pathOf(urls[2]), {.held = true});

    auto screen = openNew();
    ASSERT_TRUE(screen);
    auto grid = screen->newPictureCollectionView();
    // Not settle(): it waits for the stalled download itself. Every other picture asked and
    // measured (the downloader busy with the stalled one alone, nothing left to run): a page that
    // did not wait for its last picture would show now.
    auto& downloader = kit::ImageDownloader::shared();
    ASSERT_TRUE(waitFor([&] {
        for (const auto& url : urls)
            if (server.requestsTo(pathOf(url)).empty())
                return false;
        return downloader.activeCount() == 1 && downloader.queuedCount() == 0 && !kit::RunLoop::main().runPending();
    })) << "every picture but the stalled one is measured";
    EXPECT_TRUE(grid->dataList()->empty()) << "the page waits for its stalled picture";
    EXPECT_LE(kit::ImageDownloader::shared().activeCount(), static_cast<std::size_t>(PictureSizeLearner::defaultMaxParallel));
    advance(PictureSizeLearner::defaultTimeoutSeconds);
    ASSERT_TRUE(waitFor([&] { return !grid->dataList()->empty(); })) << "the stalled picture timed out";
    EXPECT_TRUE(grid->isPullDownComplete());
    auto page = screen->picsArr();
    ASSERT_EQ(page.size(), urls.size());
    for (std::size_t i = 0; i < page.size(); ++i)
        EXPECT_EQ(page[i]->url, urls[i]) << "server order kept";
    EXPECT_EQ(page[2]->picSize, (kit::Size {104, 104}));
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    for (std::size_t i : {std::size_t {0}, std::size_t {1}, std::size_t {3}}) {
        auto bytes = kit::ImageCache::shared().bytesFromDisk(picBaseURL() + urls[i]);
        ASSERT_TRUE(bytes) << "measured bytes fill the disk cache: " << urls[i];
        auto decoded = kit::ImageDecoder::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
            {.scale = kit::ImageDownloader::scaleForUrl(urls[i])});
        ASSERT_TRUE(decoded);
        EXPECT_EQ(page[i]->picSize, (*decoded)->size()) << urls[i];
    }
    // Heights follow the proportions at the layout's item width.
    auto& layout = *screen->flowLayout();
    const double w = layout.itemWidth();
    EXPECT_NEAR(screen->heightForItemAtIndexPath(*grid, layout, {0, 1}), page[1]->picSize.height * w / page[1]->picSize.width, 1e-6);
    EXPECT_NEAR(screen->heightForItemAtIndexPath(*grid, layout, {0, 2}), w, 1e-6) << "the fallback is a square";
}

// A phone's portrait photo, stored landscape with an EXIF orientation that turns it, gets a
// portrait cell of its upright shape on the waterfall, and shows whole in it; a landscape photo
// beside it keeps its landscape cell.
TEST_F(TemplateTabsTest, WaterfallCellOfATurnedPortraitPhotoHasItsUprightShape)
{
    launchAndSignIn();
    const std::vector<std::string> urls = firstWaterfallUrls();
    ASSERT_GE(urls.size(), 2u);
    const std::string stored = kit::test::plainJpeg(60, 40, 0x3366AA);
    const std::string turned = kit::test::withExifOrientation(stored, 6);
    ASSERT_TRUE(server.community().storePicture(urls[0], server::StoredPicture {turned, "image/jpeg"}));
    ASSERT_TRUE(server.community().storePicture(urls[1], server::StoredPicture {stored, "image/jpeg"}));

    auto screen = openNew();
    ASSERT_TRUE(screen);
    auto grid = screen->newPictureCollectionView();
    ASSERT_TRUE(waitFor([&] { return !grid->dataList()->empty(); }));
    settle();
    const auto& page = screen->picsArr();
    ASSERT_GE(page.size(), 2u);
    ASSERT_EQ(page[0]->url, urls[0]);
    const double scale = kit::ImageDownloader::scaleForUrl(picBaseURL() + urls[0]);
    EXPECT_EQ(page[0]->picSize, (kit::Size {40 / scale, 60 / scale})) << "the turned photo's upright size";
    EXPECT_EQ(page[1]->picSize, (kit::Size {60 / scale, 40 / scale})) << "the landscape photo's own";
    struct Case {
        std::size_t item;
        double heightOverWidth;
    } cases[] = {{0, 1.5}, {1, 2.0 / 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(urls[c.item]);
        auto cell = std::dynamic_pointer_cast<NewPictureCollectionViewCell>(
            grid->cellForItemAtIndexPath(kit::IndexPath::forItem(c.item, 0)));
        ASSERT_TRUE(cell);
        EXPECT_NEAR(cell->height() / cell->width(), c.heightOverWidth, 1e-6) << "the cell has the picture's shape";
        const auto& view = *cell->picImgView();
        ASSERT_TRUE(waitFor([&] { return view.image() && !isWaterfallPlaceholder(view.image()); })) << "the picture arrives";
        const kit::Size shown = view.image()->size();
        EXPECT_NEAR(shown.height / shown.width, c.heightOverWidth, 1e-6) << "the picture shows upright and whole";
    }
}

// Pull-down while a further page is being fetched: the refresh supersedes it; the further page
// asked afterwards follows the refreshed list's last picture, so nothing repeats or is skipped.
TEST_F(TemplateTabsTest, WaterfallOverlappingPullDownAndLoadMore)
{
    launchAndSignIn();
    auto screen = openNew();
    auto grid = screen->newPictureCollectionView();
    ASSERT_TRUE(waitFor([&] { return !grid->dataList()->empty() && grid->isPullDownComplete(); }));
    auto first = ids(*grid->dataList());
    const std::int64_t cursor = screen->lastId();

    server.setMisbehaviourForTesting(kNews, {.delaySeconds = 1.5});
    grid->loadMoreAction();
    // Not settle(): it would wait for the slow page itself, and the pull-down would not overlap it.
    // The server takes a request's delay as it records it: the further page stays slow once seen.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(kNews).size() == 2; }));
    server.clearMisbehavioursForTesting();
    ASSERT_EQ(ids(*grid->dataList()), first) << "the further page is still out";
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    grid->loadMoreAction(); // waits for the refresh
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    settle(2);
    EXPECT_EQ(ids(*grid->dataList()), first) << "the superseded page is not appended";
    EXPECT_EQ(screen->lastId(), cursor);

    grid->loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete() && grid->dataList()->size() > first.size(); }));
    auto all = ids(*grid->dataList());
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), all.size()) << "no picture twice";
    EXPECT_EQ(cursorsAsked(), (std::vector<std::string> {"0", std::to_string(cursor), "0", std::to_string(cursor)}));
}

// A long press on a waterfall picture opens the viewer on the whole list at that picture, with
// the feed's cursor so it can page on by itself. Whether the picture can still be made a
// favourite is read by its key when known, else by its address: neither the press nor the viewer
// works a key out for it (only an act does; the cell keeps no file, the viewer fetches it by its
// address), and a second press on a favourite picture opens the viewer with favourite off.
TEST_F(TemplateTabsTest, WaterfallLongPressOpensTheViewer)
{
    launchAndSignIn();
    auto screen = openNew();
    auto grid = screen->newPictureCollectionView();
    ASSERT_TRUE(waitFor([&] { return !grid->dataList()->empty() && grid->isPullDownComplete(); }));
    advance(0.5);
    settle(0.5);
    auto cell = std::dynamic_pointer_cast<NewPictureCollectionViewCell>(grid->cellForItemAtIndexPath(kit::IndexPath {0, 2}));
    ASSERT_TRUE(cell);
    auto loading = kit::Image::named("loading.png");
    ASSERT_TRUE(waitFor([&] { return cell->picture() && cell->picture() != loading; }));
    auto stack = shell()->navigationControllerAt(1);
    const auto keysOnMainThread = PictureKey::madeOnMainThreadCount();
    const auto page = stack->topViewController(); // the page holding the waterfall
    kit::driver::longPress(*cell->picImgView(), 0.8);
    advance(1);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<PreviewViewController>(stack->topViewController()) != nullptr; }));
    auto preview = std::dynamic_pointer_cast<PreviewViewController>(stack->topViewController());
    ASSERT_TRUE(preview) << "the viewer is pushed";
    EXPECT_TRUE(preview->isFromPicArray);
    EXPECT_EQ(preview->dataList->size(), grid->dataList()->size());
    EXPECT_EQ(preview->index, 2u);
    EXPECT_EQ(preview->imageNameUrl, cell->picModel()->url);
    EXPECT_EQ(preview->lastId, screen->lastId());
    EXPECT_TRUE(preview->isFavorite) << "not a favourite yet";
    // The viewer opens at once, fetches the pressed picture's file by its address (the cell keeps
    // none) and works no key out with no act asked.
    ASSERT_TRUE(waitFor([&] { return preview->hasFile() && preview->hasPicture(); }));
    const kit::PictureFile file = preview->file(); // the picture's file, not what the cell shows
    kit::waitForGlobalQueueIdle();
    advance(0.5);
    EXPECT_FALSE(PictureKey::knownKey(file, ".gif")) << "no act, no key";
    EXPECT_EQ(PictureKey::madeOnMainThreadCount(), keysOnMainThread) << "neither the press nor the viewer works a key out";
    const auto key = std::optional<std::string>(PictureKey::make(file, ".gif"));

    advance(1); // the push is over
    stack->popViewControllerAnimated(false);
    advance(1);
    ASSERT_EQ(stack->topViewController(), page);
    LocalSaveModelPicModel row;
    row.imageName = *key;
    row.imageUrl = picBaseURL() + cell->picModel()->url;
    SQLiteManager::shareSQLiteManager().updateMyFavoriteManager(row);
    kit::driver::longPress(*cell->picImgView(), 0.8);
    advance(1);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<PreviewViewController>(stack->topViewController()) != nullptr; }));
    preview = std::dynamic_pointer_cast<PreviewViewController>(stack->topViewController());
    EXPECT_FALSE(preview->isFavorite) << "a favourite already";
}

// The waterfall's send panel acts on the picture tapped last: a tap slides it up (a second tap
// changes the picture, not the position); favourite stores that picture's key and full address
// in the favourites and recently used lists and saves it to the album; send stores it as
// recently used and opens the share sheet on it; hide and a scroll of the grid slide it down.
TEST_F(TemplateTabsTest, WaterfallSendPanelActsOnTheTappedPicture)
{
    launchAndSignIn();
    auto screen = openNew();
    auto grid = screen->newPictureCollectionView();
    ASSERT_TRUE(waitFor([&] { return !grid->dataList()->empty() && grid->isPullDownComplete(); }));
    advance(0.5);
    settle(0.5);
    auto cellAt = [&](std::size_t row) { return std::dynamic_pointer_cast<NewPictureCollectionViewCell>(grid->cellForItemAtIndexPath(kit::IndexPath {0, row})); };
    auto first = cellAt(0), second = cellAt(1);
    ASSERT_TRUE(first && second);
    auto loading = kit::Image::named("loading.png");
    auto showsPicture = [&](NewPictureCollectionViewCell& cell) { return cell.picImgView()->image() && cell.picImgView()->image() != loading; };
    ASSERT_TRUE(waitFor([&] { return showsPicture(*first) && showsPicture(*second); }));
    settle(0.5);
    auto panel = screen->sendView();
    ASSERT_TRUE(panel->isHidden());

    sent.clear();
    const long keysOnMain = PictureKey::madeOnMainThreadCount();
    const long keysMade = PictureKey::madeCount();
    ASSERT_TRUE(kit::driver::tap(*first));
    advance(SendPanelView::slideDuration);
    EXPECT_TRUE(panel->isShown());
    EXPECT_EQ(screen->sendImageUrl(), first->picModel()->url);
    EXPECT_EQ(sentStartingWith("new_pic_click"), (Events {{"new_pic_click", first->picModel()->url}}));
    EXPECT_EQ(sentStartingWith("emotion_click_new"), (Events {{"emotion_click_new", first->picModel()->url}}));

    // The panel readies itself with the tapped picture's file (from the disk store, also when
    // memory holds the picture) without the loading sign: no act was asked for, and no sign
    // stands over the screen to take the next tap.
    std::function<bool(const kit::View&)> signIn = [&](const kit::View& view) {
        if (std::string_view(view.className()) == "ActWaitSign" && !view.isHidden())
            return true;
        for (const auto& sub : view.subviews())
            if (signIn(*sub))
                return true;
        return false;
    };
    bool signShown = false;
    ASSERT_TRUE(waitFor([&] {
        signShown = signShown || signIn(*screen->view()->window());
        return !screen->selectImageNameStr().empty();
    }));
    EXPECT_FALSE(signShown) << "the panel read its file under the loading sign";
    ASSERT_TRUE(kit::driver::tap(*second));
    const auto model = second->picModel();
    EXPECT_EQ(screen->sendImageUrl(), model->url);
    ASSERT_TRUE(screen->sendImage()) << "the picture the cell shows, at once";
    // The key is worked out on the worker pool and may already be there: send is enabled
    // exactly when it is.
    EXPECT_EQ(panel->sendButton()->isEnabled(), !screen->selectImageNameStr().empty()) << "send waits for the picture's key";
    ASSERT_TRUE(waitFor([&] { return !screen->selectImageNameStr().empty(); }));
    settle(0.5);
    EXPECT_TRUE(panel->isShown()) << "a second tap keeps the panel where it is";
    EXPECT_TRUE(panel->sendButton()->isEnabled());
    EXPECT_EQ(PictureKey::madeOnMainThreadCount(), keysOnMain) << "no key is worked out on the main thread";
    EXPECT_LE(PictureKey::madeCount(), keysMade + 2) << "at most one key per tapped picture (keys of files are kept by content)";
    const std::string key = CollectionModel::generateFileNameForImage(screen->sendImage());
    EXPECT_EQ(screen->selectImageNameStr(), key);
    EXPECT_EQ(key, CollectionModel::generateFileNameForImage(second->picture())) << "the picture the cell shows";
    EXPECT_EQ(panel->previewImageView()->frame(), SendPanelView::previewFrame(screen->sendImage()->size()));
    EXPECT_TRUE(panel->favoriteButton()->isEnabled());

    // Favourite.
    auto& store = SQLiteManager::shareSQLiteManager();
    const std::size_t albumBefore = albumFileCount();
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*panel->favoriteButton()));
    EXPECT_FALSE(panel->favoriteButton()->isEnabled());
    auto favourites = store.findAllMyFavoriteManager();
    ASSERT_TRUE(favourites && favourites->size() == 1);
    EXPECT_EQ(favourites->front()->imageName, key);
    EXPECT_EQ(favourites->front()->imageUrl, picBaseURL() + model->url);
    EXPECT_TRUE(store.findIsExistdAllNearByManager(key));
    EXPECT_TRUE(waitFor([&] { return albumFileCount() == albumBefore + 1; })) << "saved to the photo album";
    EXPECT_TRUE(panel->isShown());
    settle(0.5);
    EXPECT_EQ(sentStartingWith("emotion_star_new"), (Events {{"emotion_star_new", model->url}}));
    EXPECT_EQ(sentStartingWith("emotion_page_save_to_local"), (Events {{"emotion_page_save_to_local", key}}));

    // A favourite tapped again offers no favourite button; the first picture still does. Each
    // picture's key was kept by its file's content: tapping again works out at most one.
    const long keysBefore = PictureKey::madeCount();
    ASSERT_TRUE(kit::driver::tap(*first));
    EXPECT_TRUE(waitFor([&] { return panel->favoriteButton()->isEnabled(); }));
    ASSERT_TRUE(kit::driver::tap(*second));
    ASSERT_TRUE(waitFor([&] { return panel->sendButton()->isEnabled(); }));
    EXPECT_FALSE(panel->favoriteButton()->isEnabled());
    EXPECT_LE(PictureKey::madeCount(), keysBefore + 1);

    // Send: the panel goes down and the sheet shares this picture; its save button saves it.
    ASSERT_TRUE(kit::driver::tap(*panel->sendButton()));
    advance(SendPanelView::slideDuration);
    EXPECT_TRUE(panel->isHidden());
    auto sheet = QVShareV::singleton();
    ASSERT_TRUE(sheet->handler());
    ASSERT_TRUE(screen->shareHandler());
    sent.clear();
    ASSERT_TRUE(sheet->saveButton());
    ASSERT_TRUE(kit::driver::tap(*sheet->saveButton())) << "the sheet is up";
    EXPECT_TRUE(waitFor([&] { return albumFileCount() == albumBefore + 2; }));
    settle(0.5);
    EXPECT_EQ(sentStartingWith("emotion_page_save_to_local"), (Events {{"emotion_page_save_to_local", key}}));
    advance(1.5); // the sheet's window fades and the save message goes

    // Hide, and a scroll of the grid, slide it down.
    ASSERT_TRUE(kit::driver::tap(*first));
    advance(SendPanelView::slideDuration);
    ASSERT_TRUE(panel->isShown());
    ASSERT_TRUE(kit::driver::tap(*panel->hideButton()));
    advance(SendPanelView::slideDuration);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(panel->previewImageView()->image()) << "hide keeps the preview";
    ASSERT_TRUE(kit::driver::tap(*first));
    advance(SendPanelView::slideDuration);
    ASSERT_TRUE(panel->isShown());
    grid->setContentOffset({0, 40});
    advance(SendPanelView::slideDuration);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(panel->previewImageView()->image()) << "a scroll empties the preview";
}

// A picture tapped while its cell still shows the loading placeholder: the panel offers nothing
// to favourite and send stores and shares nothing (the placeholder is never taken for the
// picture); once the picture itself arrives the panel acts on it.
TEST_F(TemplateTabsTest, WaterfallSendPanelWaitsForAPictureStillLoading)
{
    launchAndSignIn();
    auto screen = openNew();
    auto grid = screen->newPictureCollectionView();
    ASSERT_TRUE(waitFor([&] { return !grid->dataList()->empty() && grid->isPullDownComplete(); }));
    advance(0.5);
    settle(0.5);
    // Every visible cell has its picture first: a cell's disk read still decoding on the worker
    // pool would put its picture back into memory after the reset below.
    const auto loading = kit::Image::named("loading.png"), loading2 = kit::Image::named("loading2.png");
    ASSERT_TRUE(waitFor([&] {
        for (auto& visible : grid->visibleCells()) {
            auto cell = std::dynamic_pointer_cast<NewPictureCollectionViewCell>(visible);
            auto shown = cell ? cell->picImgView()->image() : nullptr;
            if (cell && (!shown || shown == loading || shown == loading2))
                return false;
        }
        return true;
    }));
    settle(0.5);
    // The first picture answers slowly from now on and is in no memory: its cell reports the
    // placeholder it shows while loading it again.
    auto model = dataListItem<NewPictureModel>(*grid->dataList(), 0);
    ASSERT_TRUE(model);
    server.setMisbehaviourForTesting("/pic/" + model->url, {.delaySeconds = 2});
    kit::ImageCache::shared().resetForTesting();
    auto placeholder = kit::Image::named("loading.png");
    ASSERT_TRUE(placeholder);

    auto panel = screen->sendView();
    screen->whenPictureSelected(placeholder, model);
    EXPECT_EQ(screen->sendImageUrl(), model->url);
    EXPECT_FALSE(screen->sendImage());
    EXPECT_FALSE(panel->favoriteButton()->isEnabled());
    EXPECT_FALSE(panel->sendButton()->isEnabled()) << "send stays off until the picture is there";
    screen->sendPictureAction();
    auto recent = SQLiteManager::shareSQLiteManager().findAllNearByManager();
    EXPECT_TRUE(!recent || recent->empty()) << "nothing stored for a placeholder";

    screen->whenPictureSelected(placeholder, model);
    ASSERT_TRUE(waitFor([&] { return screen->sendImage() != nullptr; })) << "the picture itself arrives";
    ASSERT_TRUE(waitFor([&] { return !screen->selectImageNameStr().empty(); })) << "and its key";
    EXPECT_EQ(screen->selectImageNameStr(), CollectionModel::generateFileNameForImage(screen->sendImage()));
    EXPECT_TRUE(panel->favoriteButton()->isEnabled());
    EXPECT_TRUE(panel->sendButton()->isEnabled());
}

// Nothing a waterfall cell shows while its picture is on its way reaches an act. The send panel
// opened on a placeholder shares the picture with the picture itself as its thumbnail (a wide
// red photo here: its shape and colour, never the placeholder's); the viewer opened from a cell
// still showing its stand-in is given nothing to show, so neither its share thumbnail nor the
// editor's first picture is the stand-in, and whether it can be made a favourite is read as for
// any cell.
TEST_F(TemplateTabsTest, WaterfallActsNeverTakeAPlaceholder)
{
    launchAndSignIn();
    auto screen = openNew();
    auto grid = screen->newPictureCollectionView();
    ASSERT_TRUE(waitFor([&] { return !grid->dataList()->empty() && grid->isPullDownComplete(); }));
    settle(0.5);
    // A picture no cell has loaded: a wide red photo on the picture host, answered slowly.
    auto model = std::make_shared<NewPictureModel>();
    model->picId = 990001;
    model->url = "art/wide-red-photo.jpg";
    const std::string photo = kit::test::plainJpeg(600, 200, 0xD02020);
    server.setMisbehaviourForTesting("/pic/" + model->url, {.contentType = "image/jpeg", .body = photo, .delaySeconds = 0.5});

    screen->whenPictureSelected(kit::Image::named("loading.png"), model);
    ASSERT_TRUE(waitFor([&] { return !screen->selectImageNameStr().empty(); }));
    screen->sendPictureAction();
    ASSERT_TRUE(screen->shareHandler());
    const std::size_t before = kit::Outbox::messages().size();
    screen->shareHandler()(ShareTypeWeChat);
    ASSERT_TRUE(waitFor([&] { return kit::Outbox::messages().size() == before + 1; }));
    const auto message = kit::parseJson(kit::readFile(kit::Outbox::messages().back()).value_or("")).value_or(kit::Json());
    ASSERT_TRUE(message.contains("thumbFile"));
    EXPECT_EQ(kit::readFile(kit::Paths::outbox() / message["pictureFile"].get<std::string>()), photo) << "the file itself";
    auto thumbnail = kit::ImageDecoder::decode(kit::readFile(kit::Paths::outbox() / message["thumbFile"].get<std::string>()).value_or(""));
    ASSERT_TRUE(thumbnail && *thumbnail);
    const kit::Bitmap& thumb = (*thumbnail)->bitmap();
    EXPECT_NEAR(static_cast<double>(thumb.width) / thumb.height, 3.0, 0.1) << "the picture's shape";
    const std::uint32_t middle = kit::test::pixelAt(thumb, thumb.width / 2, thumb.height / 2);
    EXPECT_NEAR(static_cast<int>((middle >> 16) & 0xFF), 0xD0, 16);
    EXPECT_NEAR(static_cast<int>((middle >> 8) & 0xFF), 0x20, 16);
    EXPECT_NEAR(static_cast<int>(middle & 0xFF), 0x20, 16);

    // A cell that has not shown its picture yet (one the host holds back, so the viewer's page
    // cannot load its own either): a long press opens the viewer with nothing to show from it.
    auto stack = shell()->navigationControllerAt(1);
    auto held = std::make_shared<NewPictureModel>();
    held->picId = 990002;
    held->url = "art/held-photo.jpg";
    server.setMisbehaviourForTesting("/pic/" + held->url, {.contentType = "image/jpeg", .body = photo, .held = true});
    grid->dataList()->push_back(held);
    auto waiting = std::make_shared<NewPictureCollectionViewCell>(kit::Rect {0, 0, 100, 100});
    waiting->setPicModel(held);
    ASSERT_TRUE(isWaterfallPlaceholder(waiting->picture()));
    screen->longGestureActionWithCell(*waiting);
    std::shared_ptr<PreviewViewController> viewer;
    ASSERT_TRUE(waitFor([&] { return (viewer = std::dynamic_pointer_cast<PreviewViewController>(stack->topViewController())) != nullptr; }));
    advance(1);
    EXPECT_FALSE(viewer->img) << "never the stand-in";
    EXPECT_FALSE(viewer->hasPicture());
    EXPECT_TRUE(viewer->isFavorite) << "not a favourite: it can be made one";
    server.releaseHeldForTesting("/pic/" + held->url);
    stack->popViewControllerAnimated(false);
    advance(1);
}

// A first load of the waterfall that fails, comes back empty or answers nonsense leaves the list
// empty with a message and both gestures armed; a pull-down retries until a page comes.
TEST_F(TemplateTabsTest, WaterfallFailedOrEmptyFirstLoadIsRetriedByPullDown)
{
    auto hudShows = [](kit::View& root, const std::string& text) {
        std::function<bool(kit::View&)> walk = [&](kit::View& v) {
            if (auto* hud = dynamic_cast<kit::ProgressHud*>(&v); hud && hud->labelText() == text)
                return true;
            for (auto& s : v.subviews())
                if (walk(*s))
                    return true;
            return false;
        };
        return walk(root);
    };
    struct Case {
        server::Misbehaviour answer;
        const char* message;
    };
    const Case cases[] = {
        {{.dropConnection = true}, "获取新图失败：没有网络！"},
        {{.body = R"({"rt": 1, "news": []})"}, "抱歉没数据啦!"},
        {{.body = R"({"news": "nonsense"})"}, "抱歉，服务器出错啦!"},
        {{.body = ""}, "抱歉，服务器出错啦!"},
        {{.body = R"({"rt": 0, "message": "新图整理中"})"}, "新图整理中"},
        {{.body = R"({"rt": 7, "message": "别的"})"}, "抱歉，服务器出错啦!"},
        {{.status = 500, .body = "<html>down</html>"}, "抱歉，服务器出错啦!"}, // the server's answer, not a lost network
    };
    server.setMisbehaviourForTesting(kNews, cases[0].answer);
    launchAndSignIn();
    auto screen = openNew();
    auto grid = screen->newPictureCollectionView();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].message);
        if (i > 0) {
            server.setMisbehaviourForTesting(kNews, cases[i].answer);
            grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
        }
        ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete() && hudShows(*screen->view(), cases[i].message); })) << i;
        EXPECT_TRUE(grid->isPullUpComplete());
        EXPECT_TRUE(grid->dataList()->empty());
        EXPECT_EQ(screen->lastId(), 0);
        advance(1.5); // the message goes
    }
    server.clearMisbehavioursForTesting();
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    ASSERT_TRUE(waitFor([&] { return !grid->dataList()->empty() && grid->isPullDownComplete(); }));
    EXPECT_EQ(cursorsAsked(), (std::vector<std::string>(std::size(cases) + 1, "0")));
}
