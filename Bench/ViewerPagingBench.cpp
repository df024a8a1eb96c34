// Paging through pictures in the picture viewer, each page change one drag of a page, then the
// frames of the paging motion, each one step of the clock, the main loop's pending work and one
// paint of the screen. Two lists:
// - 200 animated pictures from the image cache's disk store (as a local list's are): the figures
//   that matter are the slowest frame (processor time of the main thread) and whether memory
//   stays flat once the first screenfuls are done (pages far from the shown one give their
//   pictures back, and the memory cache keeps no copy of a picture a page holds);
// - 100 pictures of 1000 x 1000 pixels from the sample server's feed and picture host, further
//   feed pages loaded by pulls past the last picture: every picture downloaded and decoded as it
//   arrives (no act asked: no key worked out); the figure is the slowest main-thread frame, none
//   over 16 ms being the aim;
// - six camera photos (24 or 48 megapixels, stored upright or on their side with an EXIF turn)
//   from the feed, paged on as soon as each page shows, no act asked: the figures are the keys
//   worked out (none) and the wall time until each page shows its picture.
// A sibling drives the "新图" tab's waterfall over the same 100 pictures: opened, then each
// picture on screen tapped (the send panel takes it and works out its key), the grid scrolled a
// screen on between rounds of taps; the figure is again the slowest main-thread frame.
#include "Bench/FramePump.h"
#include "Bench/PictureServerHome.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/Paths.h"
#include "Kit/Graphics/DisplayCopies.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Store/PictureKey.h"
#include "Main/Support/Common.h"
#include "Main/Waterfall/NewViewController.h"
#include "Main/Waterfall/SendPanelView.h"
#include "Server/CommunityData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Resident memory now, in megabytes.
double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// One page on in the viewer: a drag of a page to the left, or past the last picture a longer
// and slower pull that asks for the next feed page; then the 30 frames of the paging motion.
void pageOn(bench::FramePump& pump, bool pastLast)
{
    const double W = mirel::screenWidth(), y = 64 + (mirel::screenHeight() - 184) / 2;
    if (pastLast)
        kit::driver::drag({W - 20, y}, {W - 220, y}, 0.6, 12);
    else
        kit::driver::drag({W - 20, y}, {W - 320, y}, 0.15, 4);
    pump.frames(30);
}

void BM_ViewerPaging200AnimatedPictures(benchmark::State& state)
{
    auto home = std::filesystem::temp_directory_path() / ("mirel-viewer-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    kit::Paths::setHome(home);
    kit::Clock::useManual();
    kit::RunLoop::main().bindToCurrentThread();

    // One 240 x 240 GIF of 12 frames, filed under 200 keys.
    std::vector<kit::Bitmap> frames;
    for (int f = 0; f < 12; ++f) {
        kit::Bitmap b = kit::Bitmap::make(240, 240);
        auto* px = reinterpret_cast<std::uint32_t*>(b.pixels.data());
        for (int i = 0; i < 240 * 240; ++i)
            px[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 7 + f * 40) & 0xFF) << 8 | static_cast<std::uint32_t>(f * 20);
        frames.push_back(std::move(b));
    }
    std::string gif = kit::GifEncoder::encode(frames, std::vector<double>(12, 0.08), 0).value();
    auto& cache = kit::ImageCache::shared();
    const int count = 200;
    auto list = std::make_shared<mirel::PreviewList>();
    for (int i = 0; i < count; ++i) {
        std::string key = "BENCH" + std::to_string(i) + ".png";
        cache.storeImage(nullptr, std::vector<std::uint8_t>(gif.begin(), gif.end()), key);
        auto row = std::make_shared<mirel::LocalSaveModelPicModel>();
        row->imageName = row->imageUrl = key;
        list->push_back(row);
    }
    cache.waitForDiskWritesForTesting();

    double rssAfterWarmup = 0, rssPeak = 0;
    bench::FramePump pump;
    for (auto _ : state) {
        auto window = std::make_shared<kit::Window>();
        auto nav = std::make_shared<mirel::BaseNavViewController>(std::make_shared<mirel::BaseViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto viewer = std::make_shared<mirel::PreviewViewController>();
        viewer->isFromLocal = viewer->isFromMadePicArray = true;
        viewer->dataList = std::make_shared<mirel::PreviewList>(*list);
        nav->pushViewController(viewer, false);
        viewer->view();
        pump.renderer.renderScreen();
        for (int page = 1; page < count; ++page) {
            // The paging motion and the picture's arrival, frame by frame.
            pageOn(pump, false);
            kit::waitForGlobalQueueIdle();
            kit::RunLoop::main().runPending();
            double rss = residentMegabytes();
            if (page == 10)
                rssAfterWarmup = rss;
            rssPeak = std::max(rssPeak, rss);
        }
        state.counters["last_page"] = static_cast<double>(viewer->currentIndex());
        std::size_t held = 0;
        for (auto& row : *viewer->dataList)
            held += mirel::PreviewRows::image(row) ? 1 : 0;
        state.counters["rows_holding_pictures"] = static_cast<double>(held);
        state.counters["memory_cache_mb"] = static_cast<double>(cache.memoryCostBytes()) / (1024.0 * 1024.0);
        kit::Window::resetForTesting();
    }
    state.counters["frames"] = static_cast<double>(pump.figures.frames);
    state.counters["slowest_frame_cpu_ms"] = pump.figures.slowest;
    state.counters["slowest_frame_wall_ms"] = pump.figures.slowestWall;
    state.counters["rss_after_10_pages_mb"] = rssAfterWarmup;
    state.counters["rss_peak_mb"] = rssPeak;
    kit::Clock::useReal();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_ViewerPaging200AnimatedPictures)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr int kServerPictures = 100;

// The feed's pictures on the sample server, newest first as its pages give them: 1000 x 1000
// JPEGs, each its own.
std::vector<std::int64_t> seedServerPictures(mirel::server::SampleServer& server)
{
    std::vector<std::int64_t> newestFirst;
    auto& data = server.community().board();
    for (int i = 0; i < kServerPictures; ++i) {
        kit::Bitmap b = kit::Bitmap::make(1000, 1000);
        auto* px = reinterpret_cast<std::uint32_t*>(b.pixels.data());
        for (int p = 0; p < 1000 * 1000; ++p)
            px[p] = 0xFF000000u | static_cast<std::uint32_t>(((p % 1000) + i * 9) & 0xFF) << 16 | static_cast<std::uint32_t>((p / 1000) & 0xFF) << 8
                | static_cast<std::uint32_t>(i * 2);
        std::string path = "bench/" + std::to_string(i) + ".jpg";
        server.community().storePicture(path, {kit::JpegCodec::encode(b, 0.85).value(), "image/jpeg"});
        std::scoped_lock lock(data.mutex());
        if (i == 0)
            data.pictures.clear();
        std::int64_t id = data.nextId();
        data.pictures[id] = mirel::server::PictureRecord {id, path, 0, 1000 + i};
        newestFirst.insert(newestFirst.begin(), id);
    }
    return newestFirst;
}

void BM_ViewerPaging100ServerPictures(benchmark::State& state)
{
    bench::SignedInServerHome home("viewer-server-paging", "viewer-bench-device");
    const auto ids = seedServerPictures(home.server);

    double rssPeak = 0;
    long pages = 0;
    const long keysOnMainBefore = mirel::PictureKey::madeOnMainThreadCount();
    const long keysBefore = mirel::PictureKey::madeCount();
    const auto copiesBefore = kit::DisplayCopyStore::counts();
    std::size_t rows = 0;
    bench::FramePump pump([&](double) {
        if (pump.figures.frames % 60 == 0)
            rssPeak = std::max(rssPeak, residentMegabytes());
    });
    for (auto _ : state) {
        kit::ImageCache::shared().resetForTesting();
        auto window = std::make_shared<kit::Window>();
        auto nav = std::make_shared<mirel::BaseNavViewController>(std::make_shared<mirel::BaseViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        // Opened as the feed tab opens it: its first page of 30, the cursor after it.
        auto viewer = std::make_shared<mirel::PreviewViewController>();
        viewer->isFromPicArray = true;
        for (int i = 0; i < 30; ++i) {
            auto item = std::make_shared<mirel::NewPictureModel>();
            item->picId = ids[i];
            item->url = "bench/" + std::to_string(kServerPictures - 1 - i) + ".jpg";
            viewer->dataList->push_back(item);
        }
        viewer->lastId = ids[29];
        nav->pushViewController(viewer, false);
        viewer->view();
        pump.renderer.renderScreen();
        // Frames go on until the shown picture is there and no page is out.
        auto shown = [&] { return viewer->hasPicture() && !viewer->isLoadingFurtherPage(); };
        pump.framesUntil(shown);
        while (viewer->currentIndex() + 1 < static_cast<std::size_t>(kServerPictures) && pages < 2 * kServerPictures) {
            pageOn(pump, viewer->currentIndex() + 1 == viewer->dataList->size());
            ++pages;
            pump.framesUntil(shown);
        }
        rows = viewer->dataList->size();
        state.counters["last_page"] = static_cast<double>(viewer->currentIndex());
        kit::Window::resetForTesting();
    }
    state.counters["drags"] = static_cast<double>(pages);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["frames"] = static_cast<double>(pump.figures.frames);
    state.counters["rss_peak_mb"] = rssPeak;
    state.counters["frames_over_16ms"] = static_cast<double>(pump.figures.over16);
    state.counters["slowest_frame_cpu_ms"] = pump.figures.slowest;
    state.counters["mean_frame_cpu_ms"] = pump.figures.mean();
    state.counters["keys_on_main_thread"] = static_cast<double>(mirel::PictureKey::madeOnMainThreadCount() - keysOnMainBefore);
    state.counters["keys_made"] = static_cast<double>(mirel::PictureKey::madeCount() - keysBefore);
    const auto copies = kit::DisplayCopyStore::counts();
    state.counters["display_copies_made"] = static_cast<double>(copies.madeOnWorkers - copiesBefore.madeOnWorkers);
    state.counters["display_copies_made_on_main"] = static_cast<double>(copies.madeOnMainThread - copiesBefore.madeOnMainThread);
    state.counters["paints_from_display_copies"] = static_cast<double>(copies.drawnFromCopies - copiesBefore.drawnFromCopies);
}
BENCHMARK(BM_ViewerPaging100ServerPictures)->Unit(benchmark::kMillisecond)->Iterations(1);

// A camera's photo of `width` x `height` stored pixels at quality 0.9, with an EXIF block saying
// it is to be turned a quarter (orientation 6, a phone held upright) when `turned`: made a row at
// a time from a 1000-pixel photo-like tile, its colour shifted by `n` so every file is its own.
std::string cameraPhoto(int width, int height, bool turned, int n)
{
    kit::Bitmap tile = kit::Bitmap::make(1000, 1000);
    std::uint32_t seed = static_cast<std::uint32_t>(n) + 1;
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 1000; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>(seed >> 28);
            const std::uint32_t r = static_cast<std::uint32_t>(std::min(255, x * 255 / 1000 + noise + n * 20));
            const std::uint32_t g = static_cast<std::uint32_t>(std::min(255, y * 255 / 1000 + noise));
            const std::uint32_t b = static_cast<std::uint32_t>(128 + 100 * std::sin((x + y) * 0.01));
            reinterpret_cast<std::uint32_t*>(tile.row(y))[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    std::string out;
    auto encoder = kit::JpegCodec::RowEncoder::start(width, height, 0.9, [&](std::string_view bytes) { out.append(bytes); }).value();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; x += 1000)
            std::memcpy(&row[static_cast<std::size_t>(x) * 4], tile.row(y % 1000), static_cast<std::size_t>(std::min(1000, width - x)) * 4);
        (void)encoder->writeRow(row.data());
    }
    (void)encoder->finish();
    if (!turned)
        return out;
    // APP1: "Exif", a big-endian TIFF header and one IFD entry, Orientation (0x0112, SHORT) = 6.
    const std::string exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    const std::size_t length = exif.size() + 2;
    return out.substr(0, 2) + std::string {'\xFF', '\xE1', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + exif + out.substr(2);
}

// Six camera photos in the viewer, paged on as soon as each page shows its picture, no act asked.
// Arguments: megapixels (24: 6000 x 4000, 48: 8000 x 6000) and whether they are stored turned.
void BM_ViewerPagingSixCameraPhotos(benchmark::State& state)
{
    const bool big = state.range(0) == 48, turned = state.range(1) != 0;
    const int width = big ? 8000 : 6000, height = big ? 6000 : 4000;
    constexpr int kPhotos = 6;
    bench::SignedInServerHome home("viewer-photo-paging", "viewer-photo-bench-device");
    std::vector<std::int64_t> newestFirst;
    {
        auto& data = home.server.community().board();
        for (int i = 0; i < kPhotos; ++i) {
            const std::string path = "photos/" + std::to_string(i) + ".jpg";
            home.server.community().storePicture(path, {cameraPhoto(width, height, turned, i), "image/jpeg"});
            std::scoped_lock lock(data.mutex());
            if (i == 0)
                data.pictures.clear();
            const std::int64_t id = data.nextId();
            data.pictures[id] = mirel::server::PictureRecord {id, path, 0, 1000 + i};
            newestFirst.insert(newestFirst.begin(), id);
        }
    }
    const long keysBefore = mirel::PictureKey::madeCount();
    std::vector<double> pageMs;
    double allShownMs = 0, poolIdleMs = 0;
    bench::FramePump pump;
    for (auto _ : state) {
        kit::ImageCache::shared().resetForTesting();
        auto window = std::make_shared<kit::Window>();
        auto nav = std::make_shared<mirel::BaseNavViewController>(std::make_shared<mirel::BaseViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto viewer = std::make_shared<mirel::PreviewViewController>();
        viewer->isFromPicArray = true;
        for (int i = 0; i < kPhotos; ++i) {
            auto item = std::make_shared<mirel::NewPictureModel>();
            item->picId = newestFirst[static_cast<std::size_t>(i)];
            item->url = "photos/" + std::to_string(kPhotos - 1 - i) + ".jpg";
            viewer->dataList->push_back(item);
        }
        viewer->lastId = newestFirst.back();
        const auto opened = std::chrono::steady_clock::now();
        nav->pushViewController(viewer, false);
        viewer->view();
        pump.renderer.renderScreen();
        auto since = [](std::chrono::steady_clock::time_point from) {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
        };
        for (int page = 0; page < kPhotos; ++page) {
            const auto asked = std::chrono::steady_clock::now();
            if (page > 0)
                pageOn(pump, false);
            // Frames a millisecond apart until the page shows its own picture (a minute at most).
            while (!(viewer->hasPicture() && viewer->currentIndex() == static_cast<std::size_t>(page)) && since(asked) < 60'000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                pump.frame();
            }
            pageMs.push_back(since(asked));
        }
        allShownMs = since(opened);
        kit::waitForGlobalQueueIdle();
        poolIdleMs = since(opened);
        state.counters["last_page"] = static_cast<double>(viewer->currentIndex());
        kit::Window::resetForTesting();
    }
    for (std::size_t i = 0; i < pageMs.size(); ++i)
        state.counters["page" + std::to_string(i) + "_shown_ms"] = pageMs[i];
    state.counters["all_six_shown_ms"] = allShownMs;
    state.counters["pool_idle_ms"] = poolIdleMs;
    state.counters["keys_made"] = static_cast<double>(mirel::PictureKey::madeCount() - keysBefore);
}
BENCHMARK(BM_ViewerPagingSixCameraPhotos)->Args({24, 0})->Args({24, 1})->Args({48, 0})->Args({48, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WaterfallTaps100ServerPictures(benchmark::State& state)
{
    bench::SignedInServerHome home("waterfall-server-taps", "waterfall-bench-device");
    seedServerPictures(home.server);
    const auto placeholder = kit::Image::named("loading.png");

    double rssPeak = 0;
    long taps = 0, keyed = 0, sinceTap = 0;
    bool opening = true;
    bench::FrameFigures openingFrames, tappingFrames;
    const bool trace = std::getenv("WATERFALL_BENCH_TRACE") != nullptr;
    const auto copiesBefore = kit::DisplayCopyStore::counts();
    bench::FramePump pump([&](double spent) {
        (opening ? openingFrames : tappingFrames).add(spent, 0);
        if (trace && spent > 16)
            std::fprintf(stderr, "frame %ld, %ld after tap %ld: %.1f ms\n", pump.figures.frames, sinceTap, taps, spent);
        ++sinceTap;
        if (pump.figures.frames % 60 == 0)
            rssPeak = std::max(rssPeak, residentMegabytes());
    });
    for (auto _ : state) {
        kit::ImageCache::shared().resetForTesting();
        auto window = std::make_shared<kit::Window>();
        auto screen = std::make_shared<mirel::NewViewController>();
        window->setRootViewController(std::make_shared<mirel::BaseNavViewController>(screen));
        window->makeKeyAndVisible();
        auto grid = screen->newPictureCollectionView();
        auto cellsShowPictures = [&] {
            auto cells = grid->visibleCells();
            for (auto& cell : cells) {
                auto picture = std::static_pointer_cast<mirel::NewPictureCollectionViewCell>(cell)->picImgView()->image();
                if (!picture || picture == placeholder)
                    return false;
            }
            return !cells.empty();
        };
        pump.framesUntil(cellsShowPictures);
        opening = false;
        auto panel = screen->sendView();
        double W = mirel::screenWidth(), H = mirel::screenHeight();
        for (int round = 0; round < 4; ++round) {
            // Each picture on screen not under the panel, top to bottom: a picture whose middle
            // the panel covers is left alone (a tap there would press the panel's buttons).
            auto cells = grid->visibleCells();
            std::sort(cells.begin(), cells.end(), [](auto& a, auto& b) { return kit::driver::screenCenter(*a).y < kit::driver::screenCenter(*b).y; });
            for (auto& cell : cells) {
                auto picture = std::static_pointer_cast<mirel::NewPictureCollectionViewCell>(cell)->picImgView();
                kit::Window::layoutAllWindows();
                auto hit = kit::Window::hitTestScreen(kit::driver::screenCenter(*picture)).second;
                if (!hit || !hit->isDescendantOf(picture.get()) || !kit::driver::tap(*picture))
                    continue;
                ++taps;
                sinceTap = 0;
                pump.frames(10);
                pump.framesUntil([&] { return panel->sendButton()->isEnabled(); });
                keyed += panel->sendButton()->isEnabled() ? 1 : 0;
            }
            // A screen further down, and the pictures that come in.
            kit::driver::drag({W / 2, H * 0.45}, {W / 2, H * 0.1}, 0.2, 6);
            pump.frames(60);
            pump.framesUntil(cellsShowPictures);
        }
        kit::Window::resetForTesting();
    }
    state.counters["taps"] = static_cast<double>(taps);
    state.counters["taps_keyed"] = static_cast<double>(keyed);
    state.counters["frames"] = static_cast<double>(pump.figures.frames);
    state.counters["rss_peak_mb"] = rssPeak;
    state.counters["tapping_frames_over_16ms"] = static_cast<double>(tappingFrames.over16);
    state.counters["slowest_opening_frame_cpu_ms"] = openingFrames.slowest;
    state.counters["slowest_tapping_frame_cpu_ms"] = tappingFrames.slowest;
    state.counters["mean_frame_cpu_ms"] = pump.figures.mean();
    const auto copies = kit::DisplayCopyStore::counts();
    state.counters["display_copies_made"] = static_cast<double>(copies.madeOnWorkers - copiesBefore.madeOnWorkers);
    state.counters["display_copies_made_on_main"] = static_cast<double>(copies.madeOnMainThread - copiesBefore.madeOnMainThread);
}
BENCHMARK(BM_WaterfallTaps100ServerPictures)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
