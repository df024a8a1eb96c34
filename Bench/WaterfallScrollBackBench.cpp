// The "新图" tab over a feed of phone photos (4032 x 3024 progressive JPEGs, as a phone's camera
// writes them) against a feed of stills (1000 x 1000 baseline JPEGs), each from the sample server
// in this process: the first screen opened (time until every cell on screen shows its picture),
// then the grid dragged 30 steps down and 30 back up, the time until every cell on screen shows
// its picture again; then 30 steps down and back once more and the top cell long-pressed at once,
// the time the viewer shows its placeholder (until its page has loaded its own picture). Wall
// time: the pictures are read on the worker pool while the frames go on, a frame a millisecond
// of wall time apart at the least. Cold: the image cache emptied before each run.
#include "Bench/FramePump.h"
#include "Bench/PictureServerHome.h"
#include "Kit/Core/Clock.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Preview/PreviewRows.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Support/Common.h"
#include "Main/Waterfall/NewViewController.h"
#include "Server/CommunityData.h"
#include "Support/PictureSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>

namespace {

constexpr int kPictures = 80;

kit::Bitmap pattern(int width, int height, int seed)
{
    kit::Bitmap b = kit::Bitmap::make(width, height);
    for (int y = 0; y < height; ++y) {
        auto* px = reinterpret_cast<std::uint32_t*>(b.row(y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t r = static_cast<std::uint32_t>((x / 3 + seed * 40) & 0xFF), g = static_cast<std::uint32_t>((y / 2) & 0xFF),
                                bl = static_cast<std::uint32_t>((x * y / 97 + seed) & 0xFF);
            px[x] = 0xFF000000u | r << 16 | g << 8 | bl;
        }
    }
    return b;
}

// The feed: kPictures pictures, newest first, from a few distinct files (each address its own).
void seedFeed(mirel::server::SampleServer& server, bool photos)
{
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(photos ? kit::test::progressiveJpeg(pattern(4032, 3024, i)) : kit::JpegCodec::encode(pattern(1000, 1000, i), 0.85).value());
    auto& data = server.community().board();
    for (int i = 0; i < kPictures; ++i) {
        std::string path = std::string(photos ? "photo/" : "still/") + std::to_string(i) + ".jpg";
        server.community().storePicture(path, {files[static_cast<std::size_t>(i) % files.size()], "image/jpeg"});
        std::scoped_lock lock(data.mutex());
        if (i == 0)
            data.pictures.clear();
        std::int64_t id = data.nextId();
        data.pictures[id] = mirel::server::PictureRecord {id, path, 0, 1000 + i};
    }
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Frames a millisecond of wall time apart until `done` holds (at most `limit` seconds); the
// seconds it took.
double framesUntil(bench::FramePump& pump, const std::function<bool()>& done, double limit = 240)
{
    const auto start = std::chrono::steady_clock::now();
    while (!done() && secondsSince(start) < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pump.frame();
    }
    return secondsSince(start);
}

struct Deepest {
    double offset = 0;
    double rows = 0;
};

// 30 drags down and 30 back up; answers how far down the grid was and how many pictures it had
// loaded then. (Counted after the drags back up, the rows would be the first page's: the drags
// that go on at the top pull the list down, which reloads it from its first page.)
Deepest scrollDownAndBack(bench::FramePump& pump, mirel::NewPictureCollectionView& grid, int steps)
{
    const double W = mirel::screenWidth(), H = mirel::screenHeight();
    for (int i = 0; i < steps; ++i) {
        kit::driver::drag({W / 2, H * 0.45}, {W / 2, H * 0.1}, 0.2, 6);
        pump.frames(10);
        if (std::getenv("SCROLLBACK_TRACE"))
            std::fprintf(stderr, "step %d: %.0f of %.0f\n", i, grid.contentOffset().y, grid.contentSize().height);
    }
    const Deepest deepest {grid.contentOffset().y, static_cast<double>(grid.dataList()->size())};
    for (int i = 0; i < steps; ++i) {
        kit::driver::drag({W / 2, H * 0.1}, {W / 2, H * 0.45}, 0.2, 6);
        pump.frames(10);
    }
    return deepest;
}

void scrollBack(benchmark::State& state, bool photos)
{
    bench::SignedInServerHome home(photos ? "scrollback-photos" : "scrollback-stills", "scrollback-bench-device");
    seedFeed(home.server, photos);
    const auto placeholder = kit::Image::named("loading.png");
    bench::FramePump pump;
    double first = 0, back = 0, viewer = 0, deepest = 0, rows = 0;
    for (auto _ : state) {
        kit::ImageCache::shared().resetForTesting();
        auto window = std::make_shared<kit::Window>();
        auto screen = std::make_shared<mirel::NewViewController>();
        auto nav = std::make_shared<mirel::BaseNavViewController>(screen);
        window->setRootViewController(nav);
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
        first += framesUntil(pump, cellsShowPictures);
        pump.frames(30);

        const Deepest reached = scrollDownAndBack(pump, *grid, 30);
        deepest = reached.offset;
        rows = reached.rows;
        back += framesUntil(pump, cellsShowPictures);
        pump.frames(30);

        // Once more, and the viewer opened on the top cell at once.
        scrollDownAndBack(pump, *grid, 30);
        auto cells = grid->visibleCells();
        std::sort(cells.begin(), cells.end(), [](auto& a, auto& b) { return kit::driver::screenCenter(*a).y < kit::driver::screenCenter(*b).y; });
        kit::driver::longPress(*std::static_pointer_cast<mirel::NewPictureCollectionViewCell>(cells.front())->picImgView(), 0.6);
        auto preview = std::dynamic_pointer_cast<mirel::PreviewViewController>(nav->topViewController());
        if (!preview) {
            state.SkipWithError("the viewer did not open");
            break;
        }
        viewer += framesUntil(pump, [&] {
            return !preview->dataList->empty() && mirel::PreviewRows::image((*preview->dataList)[preview->currentIndex()]) != nullptr;
        });
        kit::Window::resetForTesting();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_screen_s"] = first / runs;
    state.counters["scrolled_back_cells_s"] = back / runs;
    state.counters["viewer_placeholder_s"] = viewer / runs;
    state.counters["rows_loaded"] = rows;
    state.counters["deepest_offset_pt"] = deepest;
}

void BM_WaterfallScrollBackPhotos(benchmark::State& state) { scrollBack(state, true); }
void BM_WaterfallScrollBackStills(benchmark::State& state) { scrollBack(state, false); }

BENCHMARK(BM_WaterfallScrollBackPhotos)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WaterfallScrollBackStills)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
