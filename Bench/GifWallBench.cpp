// A picture wall of six long GIFs (480 x 480, 200 frames each: over a cell's budget, so each
// cell gets the first frame and then plays from the file's bytes a frame at a time) beside the
// same wall of six 480 x 480 stills, on the waterfall the new-pictures tab and a theme's wall
// share, at 375 x 667 @2. The files wait in the image cache's disk store, as they do once
// fetched. Each frame is one clock step (1/60 s) with whatever arrivals are due and a full-screen
// paint, for 3 s of playing. Figures: the slowest frame's main-thread CPU time, the resident
// memory the wall adds once it shows (and plays), sampled at its highest, and the whole
// process's processor time over the wall time it played (a core's share: decoders included).
#include "Bench/BenchSupport.h"
#include "Bench/WaterfallWall.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Waterfall/NewPictureCollectionView.h"
#include "Main/Waterfall/NewPictureFlowLayout.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

// A 480 x 480 GIF of `frames` frames: a full first frame, then a block moving over it.
std::string wallGif(int frames, int shade)
{
    kit::GifFrameWriter writer(0, {});
    kit::Bitmap first = kit::Bitmap::make(480, 480);
    auto* px = reinterpret_cast<std::uint32_t*>(first.pixels.data());
    for (int i = 0; i < 480 * 480; ++i)
        px[i] = 0xFF000000u | static_cast<std::uint32_t>((i / 480 + shade * 40) & 0xFF) << 16 | static_cast<std::uint32_t>((i % 480) & 0xFF);
    (void)writer.add(first, 0.05);
    kit::Bitmap block = kit::Bitmap::make(32, 32);
    for (int f = 1; f < frames; ++f) {
        auto* b = reinterpret_cast<std::uint32_t*>(block.pixels.data());
        std::fill(b, b + 32 * 32, 0xFF000000u | static_cast<std::uint32_t>(f * 7 & 0xFF) << 8);
        (void)writer.add(first, 0.05, block, (f * 13) % 448, (f * 29) % 448);
    }
    return writer.finish().value_or("");
}

void wallOfSix(benchmark::State& state, int frames)
{
    const bench::CachedPicturesHome home("gif-wall-bench");
    auto& cache = kit::ImageCache::shared();
    mirel::ModelList<mirel::NewPictureModel> page;
    for (int i = 0; i < 6; ++i) {
        const std::string gif = wallGif(frames, i);
        auto model = std::make_shared<mirel::NewPictureModel>();
        model->picId = 7000 + i;
        model->url = "wall/" + std::to_string(frames) + "-" + std::to_string(i) + ".gif";
        model->picSize = {480, 480};
        cache.storeImage(nullptr, {gif.begin(), gif.end()},
            kit::ImageCache::keyForUrl(mirel::pictureAddress(model->url, mirel::PictureHosts::PictureHostOnly)));
        page.push_back(model);
    }
    cache.waitForDiskWritesForTesting();

    double slowestCpu = 0, totalCpu = 0, addedMiB = 0, processShare = 0;
    long frameCount = 0;
    std::size_t playing = 0;
    for (auto _ : state) {
        cache.clearMemory();
        bench::WaterfallWall wall;
        auto& grid = wall.grid;
        kit::Renderer renderer;
        renderer.renderScreen();
        const double before = bench::residentMiB();
        grid->showFirstPage(page);
        const double processStart = bench::processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        for (int frame = 0; frame < 180; ++frame) {
            // Pictures are read and decoded off the main thread meanwhile; give them the frame's
            // real time.
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
            const double cpu = bench::threadMilliseconds();
            kit::RunLoop::main().advance(1.0 / 60.0);
            grid->layoutIfNeeded();
            renderer.renderScreen();
            const double ms = bench::threadMilliseconds() - cpu;
            slowestCpu = std::max(slowestCpu, ms);
            totalCpu += ms;
            ++frameCount;
            addedMiB = std::max(addedMiB, bench::residentMiB() - before);
        }
        processShare = (bench::processCpuSeconds() - processStart) / std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        playing = 0;
        for (auto& cell : grid->visibleCells())
            playing += std::static_pointer_cast<mirel::NewPictureCollectionViewCell>(cell)->picImgView()->playback() != nullptr;
        kit::Window::resetForTesting();
    }
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["mean_frame_cpu_ms"] = frameCount ? totalCpu / static_cast<double>(frameCount) : 0;
    state.counters["resident_added_mib"] = addedMiB;
    state.counters["cells_playing"] = static_cast<double>(playing);
    state.counters["process_cpu_share"] = processShare;
}

void BM_WallOfSixLongGifs(benchmark::State& state) { wallOfSix(state, 200); }
void BM_WallOfSixStills(benchmark::State& state) { wallOfSix(state, 1); }
BENCHMARK(BM_WallOfSixLongGifs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WallOfSixStills)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
