// Pages of camera photos: the "新图" tab's first page, a theme's picture wall (its first page) and
// the "我的" page's recent list of 30 pictures, every picture the same camera photo (served at its
// own address, so every cell loads, decodes and keeps its own), gone through half a screen at a
// time until every cell in sight shows its picture. The process's peak resident memory (VmHWM)
// and what it settles at (VmRSS, the page still open, once its transfers, decodes and the disk
// store's writes have ended and the loop has run 3 s more), each also
// over the set-up, for 1920 x 1080 stills against 6000 x 4000 and 8000 x 6000 photos as phones
// take them. The sample server runs in a child process of its own, so the figures are the app's
// alone. The photo is made for the first case a process runs: run each case in a process of its
// own, so each peak is its own too:
//
//   CameraPhotoPagesBench --benchmark_filter='BM_PhotoPage/page:0/width:6000/'
//
// page: 0 "新图", 1 a theme's wall, 2 "我的" (its recent list), 3 "新图" scrolled on through its
// later pages (up to kLongScrollPictures pictures), for the disk store's size after a long
// scroll: bounded 1 with the image cache's default bound, 0 with none (every download kept).
//
//   CameraPhotoPagesBench --benchmark_filter='BM_PhotoPage/page:3/width:8000/height:6000/bounded:1'
#include "Bench/BenchSupport.h"
#include "Bench/CameraPhoto.h"
#include "Bench/ServerApart.h"
#include "Kit/Core/Memory.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Mine/MadeCollectionView.h"
#include "Main/Mine/MadeViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Theme/ThemeSegment.h"
#include "Main/Theme/ThemeViewController.h"
#include "Main/Waterfall/NewPictureCollectionView.h"
#include "Main/Waterfall/NewViewController.h"
#include "Main/Waterfall/WaterfallPanel.h"
#include "Server/Community.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr int kRecentPictures = 30;
constexpr std::size_t kLongScrollPictures = 200;

// The bytes of the finished files under the folder (the disk store's size as the disk sees it).
double folderMegabytes(const std::filesystem::path& folder)
{
    double bytes = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError))
            bytes += static_cast<double>(it->file_size(sizeError));
    }
    return bytes / (1 << 20);
}
constexpr std::int64_t kWallTheme = 3; // the sample server's theme with a wall of several pages

// The server (every picture it serves the one photo) in its own process, and the app's home
// pointed at it and signed in, with the recent list holding 30 of the server's addresses.
struct PhotoSetup {
    PhotoSetup(int width, int height)
        : width(width)
        , height(height)
        , server("photo-pages", [width, height](mirel::server::SampleServer& s) {
            std::string photo = bench::cameraPhoto(width, height);
            const std::string size = std::to_string(photo.size());
            s.community().setEveryPicture(mirel::server::StoredPicture {std::move(photo), "image/jpeg"});
            return s.community().signIn("bench-device") + " " + size;
        })
        , app("photo-pages")
    {
        mirel::AppConfig config;
        (void)config.setApiUrl(server.apiBase());
        mirel::AppConfig::shared() = config;
        std::istringstream said(server.said());
        std::string ticket;
        said >> ticket >> photoBytes;
        mirel::AppSettings::setString(mirel::SettingsKeys::ticketStr, ticket);
        auto& store = mirel::SQLiteManager::shareSQLiteManager();
        store.initNearByDatabase();
        store.initMyFavoriteDatabase();
        store.initMadeDatabase();
        for (int i = 0; i < kRecentPictures; ++i) {
            const std::string address = mirel::pictureAddress("art/photo/recent-" + std::to_string(i) + ".jpg");
            store.updateNearBy({address, "recent-photo-" + std::to_string(i), nullptr});
        }
    }
    int width, height;
    bench::ServerApart server;
    bench::AppHome app;
    double photoBytes = 0;
};

// The set-up of this process's first case; none for a case of another photo.
PhotoSetup* photoSetup(int width, int height)
{
    // As the app's start does, before any thread.
    [[maybe_unused]] static const bool largeBuffersGoBack = (kit::giveBackLargeBuffers(), true);
    static PhotoSetup setup(width, height);
    return setup.width == width && setup.height == height ? &setup : nullptr;
}

// Whether a view shows one of the lists' stand-ins rather than a picture.
bool standIn(const kit::ImagePtr& image)
{
    return mirel::isWaterfallPlaceholder(image) || image == kit::Image::named("loading2.png");
}

// The pixels of the pictures the list's cells (on screen or kept for reuse) show, each picture
// once, in MiB, and how many cells show one.
template <class Cell, class Shown>
std::pair<double, int> cellPictures(kit::View& list, Shown shown)
{
    std::set<const kit::Image*> seen;
    double bytes = 0;
    int cells = 0;
    for (auto& view : list.subviews())
        if (auto cell = std::dynamic_pointer_cast<Cell>(view)) {
            kit::ImagePtr image = shown(*cell);
            if (!image || standIn(image))
                continue;
            ++cells;
            if (seen.insert(image.get()).second)
                bytes += 4.0 * image->pixelWidth() * image->pixelHeight();
        }
    return {bytes / (1 << 20), cells};
}

// Down `list` half a screen at a time, each position left once every cell in sight shows its
// picture (`shows` of a cell: the picture's address when it does, else empty); the addresses
// shown are gathered in `shown`.
void goThrough(kit::ScrollView& list, kit::Window& window, const std::function<std::vector<std::string>()>& showing,
    const std::function<std::size_t()>& inSight, std::set<std::string>& shown)
{
    window.layoutIfNeeded();
    for (double y = 0;; y += list.frame().height() / 2) {
        list.setContentOffset({0, std::min(y, std::max(0.0, list.contentSize().height - list.frame().height()))});
        kit::RunLoop::main().runUntil([&] {
            window.layoutIfNeeded();
            return showing().size() == inSight();
        }, 30);
        for (auto& address : showing())
            shown.insert(address);
        if (y >= list.contentSize().height - list.frame().height())
            break;
    }
}

void goThroughWaterfall(mirel::NewPictureCollectionView& grid, kit::Window& window, std::set<std::string>& shown)
{
    auto cells = [&grid] {
        std::vector<std::shared_ptr<mirel::NewPictureCollectionViewCell>> out;
        for (auto& c : grid.visibleCells())
            if (auto cell = std::dynamic_pointer_cast<mirel::NewPictureCollectionViewCell>(c); cell && cell->picModel())
                out.push_back(cell);
        return out;
    };
    goThrough(grid, window, [&] {
        std::vector<std::string> urls;
        for (auto& cell : cells())
            if (!standIn(cell->picImgView()->image()))
                urls.push_back(cell->picModel()->url);
        return urls;
    }, [&] { return cells().size(); }, shown);
}

void BM_PhotoPage(benchmark::State& state)
{
    const int page = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    const bool bounded = state.range(3) != 0;
    PhotoSetup* setup = photoSetup(width, height);
    if (!setup) {
        state.SkipWithError("one photo size a process: run this case in a process of its own");
        return;
    }
    const double before = bench::residentMegabytes("VmRSS:");
    std::set<std::string> shown;
    std::size_t listed = 0;
    double settled = 0;
    const long sweepsBefore = kit::ImageCache::diskSweepCount();
    if (!bounded)
        kit::ImageCache::shared().setDiskLimits({std::uint64_t {1} << 62, std::chrono::hours(24 * 365 * 100)});
    for (auto _ : state) {
        auto window = std::make_shared<kit::Window>();
        std::shared_ptr<kit::ViewController> screen;
        if (page == 0 || page == 3) {
            auto tab = std::make_shared<mirel::NewViewController>();
            screen = tab;
            window->setRootViewController(std::make_shared<mirel::BaseNavViewController>(screen));
            window->makeKeyAndVisible();
            auto grid = tab->newPictureCollectionView();
            kit::RunLoop::main().runUntil([&] { return !grid->dataList()->empty(); }, 60);
            // The first page gone through to its end; for the long scroll, then the next asked
            // for, as the scroll's end does, and so on.
            for (;;) {
                goThroughWaterfall(*grid, *window, shown);
                listed = grid->dataList()->size();
                if (page == 0 || listed >= kLongScrollPictures)
                    break;
                tab->loadMorePictureData();
                if (!kit::RunLoop::main().runUntil([&] { return grid->dataList()->size() > listed; }, 60))
                    break;
            }
        } else if (page == 1) {
            auto theme = std::make_shared<mirel::ThemeViewController>();
            theme->themeId = kWallTheme;
            theme->titleStr = "猫猫表情屋";
            screen = theme;
            window->setRootViewController(std::make_shared<mirel::BaseNavViewController>(screen));
            window->makeKeyAndVisible();
            kit::RunLoop::main().runUntil([&] { return !theme->isPostsLoading(); }, 30);
            theme->themeSegment()->segmentScrollToSpecifiedIndex(2);
            theme->segmentAction();
            kit::RunLoop::main().runUntil([&] {
                auto grid = theme->newPictureCollectionView();
                return grid && !theme->isWallLoading() && !grid->dataList()->empty();
            }, 60);
            auto grid = theme->newPictureCollectionView();
            listed = grid->dataList()->size();
            goThroughWaterfall(*grid, *window, shown);
        } else {
            auto mine = std::make_shared<mirel::MadeViewController>();
            screen = mine;
            window->setRootViewController(std::make_shared<mirel::BaseNavViewController>(screen));
            window->makeKeyAndVisible();
            auto grid = mine->grid(0);
            kit::RunLoop::main().runUntil([&] { return grid->dataList.size() == kRecentPictures; }, 30);
            listed = grid->dataList.size();
            auto cells = [&grid] {
                std::vector<std::shared_ptr<mirel::MadeCollectionViewCell>> out;
                for (auto& c : grid->visibleCells())
                    if (auto cell = std::dynamic_pointer_cast<mirel::MadeCollectionViewCell>(c); cell && cell->localSaveModelPicModel())
                        out.push_back(cell);
                return out;
            };
            goThrough(*grid, *window, [&] {
                std::vector<std::string> urls;
                for (auto& cell : cells())
                    if (!standIn(cell->showImgView()->image()))
                        urls.push_back(cell->localSaveModelPicModel()->imageUrl);
                return urls;
            }, [&] { return cells().size(); }, shown);
        }
        // Whatever work the cells started meanwhile ends, by the clock, not only the loop's: the
        // transfers and decodes, and the disk store's writes of the files (a backlog of camera
        // photos takes the writer seconds); then the loop runs 3 s. The page stays open.
        const bool quiet = kit::RunLoop::main().runUntil([] {
            return kit::ImageDownloader::shared().activeCount() == 0 && kit::ImageDownloader::shared().queuedCount() == 0;
        }, 120);
        kit::waitForGlobalQueueIdle();
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        kit::RunLoop::main().advance(3);
        if (!quiet)
            state.SkipWithError("the page's loads did not end");
        settled = bench::residentMegabytes("VmRSS:");
        std::pair<double, int> held;
        if (page != 2) {
            auto* theme = dynamic_cast<mirel::ThemeViewController*>(screen.get());
            auto* tab = dynamic_cast<mirel::NewViewController*>(screen.get());
            auto grid = theme ? theme->newPictureCollectionView() : tab->newPictureCollectionView();
            held = cellPictures<mirel::NewPictureCollectionViewCell>(*grid, [](auto& cell) { return cell.picImgView()->image(); });
        } else {
            auto grid = static_cast<mirel::MadeViewController*>(screen.get())->grid(0);
            held = cellPictures<mirel::MadeCollectionViewCell>(*grid, [](auto& cell) { return cell.showImgView()->image(); });
            // The rows keep the picture each loaded beside the still copy their cell shows.
            double rows = 0;
            for (auto& row : grid->dataList)
                if (row->img)
                    rows += 4.0 * row->img->pixelWidth() * row->img->pixelHeight();
            state.counters["row_pictures_mib"] = rows / (1 << 20);
        }
        state.counters["cell_pictures_mib"] = held.first;
        state.counters["cells_with_pictures"] = held.second;
        state.counters["image_cache_memory_mib"] = static_cast<double>(kit::ImageCache::shared().memoryCostBytes()) / (1 << 20);
        state.counters["budget_mib"] = static_cast<double>(kit::PixelBudget::shared().peak()) / (1 << 20);
        kit::Window::resetForTesting();
    }
    const auto store = kit::ImageCache::shared().diskDirectory();
    state.counters["disk_store_mib"] = folderMegabytes(store);
    state.counters["disk_downloads_mib"] = folderMegabytes(kit::ImageCache::shared().downloadsDirectory());
    state.counters["disk_sweeps"] = static_cast<double>(kit::ImageCache::diskSweepCount() - sweepsBefore);
    state.counters["pictures_listed"] = static_cast<double>(listed);
    state.counters["pictures_shown"] = static_cast<double>(shown.size());
    state.counters["photo_file_mib"] = setup->photoBytes / (1 << 20);
    state.counters["setup_rss_mib"] = before;
    state.counters["peak_rss_mib"] = bench::residentMegabytes();
    state.counters["settled_rss_mib"] = settled;
    state.counters["peak_over_setup_mib"] = bench::residentMegabytes() - before;
    state.counters["settled_over_setup_mib"] = settled - before;
    state.counters["server_peak_rss_mib"] = bench::residentMegabytesOf(setup->server.pid());
}
BENCHMARK(BM_PhotoPage)
    ->ArgNames({"page", "width", "height", "bounded"})
    ->ArgsProduct({{0, 1, 2}, {1920}, {1080}, {1}})
    ->ArgsProduct({{0, 1, 2}, {6000}, {4000}, {1}})
    ->ArgsProduct({{0, 1, 2}, {8000}, {6000}, {1}})
    ->ArgsProduct({{3}, {8000}, {6000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
BENCHMARK_MAIN();
