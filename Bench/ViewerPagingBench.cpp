// Paging through 200 animated pictures in the picture viewer: each page change is one drag of a
// page, then the frames of the paging motion, each one step of the clock and one paint of the
// screen; the pictures come from the image cache's disk store (as a local list's do). The figures
// that matter are the slowest frame (processor time of the main thread) and whether memory stays
// flat once the first screenfuls are done: pages far from the shown one give their pictures back,
// and the memory cache keeps no copy of a picture a page holds.
#include "Bench/BenchSupport.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Support/Common.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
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

    double slowestCpu = 0, slowestWall = 0, rssAfterWarmup = 0, rssPeak = 0;
    long frameCount = 0;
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
        kit::Renderer renderer;
        renderer.renderScreen();
        double W = mirel::screenWidth(), y = 64 + (mirel::screenHeight() - 184) / 2;
        for (int page = 1; page < count; ++page) {
            kit::driver::drag({W - 20, y}, {W - 320, y}, 0.15, 4);
            // The paging motion and the picture's arrival, frame by frame.
            for (int f = 0; f < 30; ++f) {
                auto start = std::chrono::steady_clock::now();
                double cpu = bench::threadMilliseconds();
                kit::RunLoop::main().advance(1.0 / 60.0);
                kit::RunLoop::main().runPending();
                renderer.renderScreen();
                slowestCpu = std::max(slowestCpu, bench::threadMilliseconds() - cpu);
                slowestWall = std::max(slowestWall, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
                ++frameCount;
            }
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
    state.counters["frames"] = static_cast<double>(frameCount);
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["slowest_frame_wall_ms"] = slowestWall;
    state.counters["rss_after_10_pages_mb"] = rssAfterWarmup;
    state.counters["rss_peak_mb"] = rssPeak;
    kit::Clock::useReal();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_ViewerPaging200AnimatedPictures)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
