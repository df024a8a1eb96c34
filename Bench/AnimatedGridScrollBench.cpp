// A grid of 60 animated templates, every one playing, scrolled from the top to the bottom at
// 10 points a frame in a 375 x 667 window at scale 2. Each template's animated thumbnail (a
// 200 x 200 GIF of 10 frames) and still thumbnail wait in the image cache's disk store, as they
// do once fetched: a cell coming into view asks for them, they are decoded on the worker pool and
// start playing when they arrive. Each frame is one step of the clock (the animations move),
// one scroll step (cells are tiled and reused) and one paint of the whole screen. The figure
// that matters is the slowest frame's main-thread CPU time.
#include "Bench/BenchSupport.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Catalogue/DynamicCollectionView.h"
#include "Main/Catalogue/DynamicCollectionViewCell.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Screens/PagedListFooter.h"
#include "Main/Support/Common.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

kit::Bitmap patterned(int size, int shade)
{
    kit::Bitmap b = kit::Bitmap::make(size, size);
    auto* px = reinterpret_cast<std::uint32_t*>(b.pixels.data());
    for (int i = 0; i < size * size; ++i)
        px[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 5 + shade * 37) & 0xFF) << 8 | static_cast<std::uint32_t>(shade * 23 & 0xFF);
    return b;
}

void BM_AnimatedGrid60ScrolledTopToBottom(benchmark::State& state)
{
    auto home = std::filesystem::temp_directory_path() / ("mirel-animated-grid-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    kit::Paths::setHome(home);
    kit::Clock::useManual();
    kit::RunLoop::main().bindToCurrentThread();
    mirel::AppConfig::shared().pictureBase = "http://127.0.0.1:9/pic/"; // a closed port: everything comes from the cache

    std::vector<kit::Bitmap> frames;
    for (int f = 0; f < 10; ++f)
        frames.push_back(patterned(200, f));
    const std::string gif = kit::GifEncoder::encode(frames, std::vector<double>(10, 0.08), 0).value();
    const std::string png = kit::PngCodec::encode(patterned(200, 3)).value();
    auto& cache = kit::ImageCache::shared();
    const int count = 60;
    for (int i = 0; i < count; ++i) {
        cache.storeImage(nullptr, {gif.begin(), gif.end()}, mirel::picBaseURL() + "anim/" + std::to_string(i) + ".gif");
        cache.storeImage(nullptr, {png.begin(), png.end()}, mirel::picBaseURL() + "still/" + std::to_string(i) + ".png");
    }
    cache.waitForDiskWritesForTesting();

    // The load-more footer's text and spinner have been drawn once on the template home before
    // this screen can open; the first one in a process sets up its font (about 13 ms, once).
    {
        auto window = std::make_shared<kit::Window>();
        window->makeKeyAndVisible();
        window->addSubview(mirel::PagedListFooter::make({}));
        kit::Renderer().renderScreen();
        kit::Window::resetForTesting();
    }

    double slowestCpu = 0, totalCpu = 0, slowestWall = 0;
    long frameCount = 0;
    std::size_t playingAtEnd = 0;
    for (auto _ : state) {
        cache.clearMemory();
        auto window = std::make_shared<kit::Window>();
        window->makeKeyAndVisible();
        auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
        layout->sectionInset = {0, 15, 0, 15};
        auto grid = std::make_shared<mirel::DynamicCollectionView>(kit::Rect {0, 64, mirel::screenWidth(), mirel::screenHeight() - 104}, layout);
        window->addSubview(grid);
        for (int i = 0; i < count; ++i) {
            auto m = std::make_shared<mirel::CategoryHotModel>();
            m->templateId = i + 1;
            m->is_gif = true;
            m->isPlay = true;
            m->thumb = "still/" + std::to_string(i) + ".png";
            m->gif_thumb = "anim/" + std::to_string(i) + ".gif";
            grid->dataList()->push_back(m);
        }
        grid->reloadData();
        kit::Renderer renderer;
        renderer.renderScreen();
        const double bottom = grid->contentSize().height - grid->bounds().height();
        for (double y = 0; y <= bottom + 10; y += 10) {
            auto start = std::chrono::steady_clock::now();
            double cpu = bench::threadMilliseconds();
            kit::RunLoop::main().advance(1.0 / 60.0);
            kit::RunLoop::main().runPending();
            grid->setContentOffset({0, std::min(y, bottom)});
            renderer.renderScreen();
            const double frameCpu = bench::threadMilliseconds() - cpu;
            slowestCpu = std::max(slowestCpu, frameCpu);
            totalCpu += frameCpu;
            slowestWall = std::max(slowestWall, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            ++frameCount;
        }
        kit::waitForGlobalQueueIdle();
        kit::RunLoop::main().runPending();
        playingAtEnd = 0;
        for (auto& cell : grid->visibleCells())
            if (auto c = std::dynamic_pointer_cast<mirel::DynamicCollectionViewCell>(cell))
                playingAtEnd += c->isShowingAnimation() ? 1 : 0;
        kit::Window::resetForTesting();
    }
    state.counters["frames"] = static_cast<double>(frameCount) / static_cast<double>(state.iterations());
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["mean_frame_cpu_ms"] = frameCount ? totalCpu / static_cast<double>(frameCount) : 0;
    state.counters["slowest_frame_wall_ms"] = slowestWall;
    state.counters["cells_playing_at_end"] = static_cast<double>(playingAtEnd);
    kit::Clock::useReal();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_AnimatedGrid60ScrolledTopToBottom)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
