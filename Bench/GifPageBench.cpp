// The new-pictures waterfall's first page of 24 pictures, every one the same kind of file, shown
// and then scrolled ten times down and up, at 375 x 667 @2 on the waterfall the new-pictures tab
// and a theme's wall share. Kinds: 1080p JPEG stills (the base line), 4000 x 4000 GIFs of 7
// frames, 4K screen recordings of 14, 1080p recordings of 55 and 480 x 480 GIFs of 17. The files
// wait in the image cache's disk store, as they do once fetched. Each frame is one clock step
// (1/60 s) with whatever arrivals are due and a full-screen paint. Figures: the resident memory
// the page adds, sampled at its highest; the pixel budget's peak; whether every cell on screen
// showed its picture; how many of the cells on screen (counted after the first two seconds and
// after the scrolls) played; the process's processor time over wall time while the first screen
// plays. Run each kind in a process of its own under PeakMemory for the process peak
// (--benchmark_filter=BM_Page/kind:N/), twice: the first run makes the file.
#include "Bench/BenchSupport.h"
#include "Bench/WaterfallWall.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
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

// A first frame of gradients (which no palette holds exactly), then a block moving over it.
std::string recording(int width, int height, int frames)
{
    kit::GifFrameWriter writer(0, {});
    kit::Bitmap first = kit::Bitmap::make(width, height);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(first.row(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | static_cast<std::uint32_t>(y * 255 / height) << 16 | static_cast<std::uint32_t>(x * 255 / width);
    }
    (void)writer.add(first, 0.1);
    kit::Bitmap block = kit::Bitmap::make(64, 64);
    for (int f = 1; f < frames; ++f) {
        auto* b = reinterpret_cast<std::uint32_t*>(block.pixels.data());
        std::fill(b, b + 64 * 64, 0xFF000000u | static_cast<std::uint32_t>(f * 37 & 0xFF) << 8);
        (void)writer.add(first, 0.1, block, (f * 131) % (width - 64), (f * 71) % (height - 64));
    }
    return writer.finish().value_or("");
}

std::string still1080p()
{
    kit::Bitmap b = kit::Bitmap::make(1920, 1080);
    for (int y = 0; y < 1080; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(b.row(y));
        for (int x = 0; x < 1920; ++x)
            row[x] = 0xFF000000u | static_cast<std::uint32_t>(y & 0xFF) << 8 | static_cast<std::uint32_t>(x & 0xFF);
    }
    return kit::JpegCodec::encode(b, 0.85).value_or("");
}

enum Kind { Stills, Gif4000x7, Recording4Kx14, Recording1080x55, Gif480x17 };

void pageOf(benchmark::State& state)
{
    const Kind kind = static_cast<Kind>(state.range(0));
    const bench::CachedPicturesHome home("gif-page-bench");
    auto& cache = kit::ImageCache::shared();
    const kit::Size sizes[] = {{1920, 1080}, {4000, 4000}, {3840, 2160}, {1920, 1080}, {480, 480}};
    const kit::Size size = sizes[kind];
    // Made once and kept beside the temporary folder, so a process weighed by PeakMemory holds
    // the page's cost, not the encoder's.
    const auto made = std::filesystem::temp_directory_path() / ("mirel-gif-page-" + std::to_string(kind) + ".bin");
    std::string file;
    if (std::ifstream in {made, std::ios::binary})
        file.assign(std::istreambuf_iterator<char>(in), {});
    if (file.empty()) {
        const int frames[] = {1, 7, 14, 55, 17};
        file = kind == Stills ? still1080p() : recording(static_cast<int>(size.width), static_cast<int>(size.height), frames[kind]);
        std::ofstream(made, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    mirel::ModelList<mirel::NewPictureModel> page;
    for (int i = 0; i < 24; ++i) {
        auto model = std::make_shared<mirel::NewPictureModel>();
        model->picId = 9000 + i;
        model->url = "page/" + std::to_string(kind) + "-" + std::to_string(i) + (kind == Stills ? ".jpg" : ".gif");
        model->picSize = size;
        cache.storeImage(nullptr, {file.begin(), file.end()},
            kit::ImageCache::keyForUrl(mirel::pictureAddress(model->url, mirel::PictureHosts::PictureHostOnly)));
        page.push_back(model);
    }
    cache.waitForDiskWritesForTesting();
    file.clear();
    file.shrink_to_fit();

    double addedMiB = 0;
    std::size_t playing = 0, visible = 0, budgetPeak = 0;
    double playingCpuShare = 0;
    bool allShown = true;
    for (auto _ : state) {
        cache.clearMemory();
        kit::PixelBudget::shared().resetPeak();
        bench::WaterfallWall wall;
        auto& grid = wall.grid;
        const double pageHeight = wall.pageHeight;
        kit::Renderer renderer;
        renderer.renderScreen();
        const double before = bench::residentMiB();
        grid->showFirstPage(page);
        auto run = [&](int frames) {
            for (int frame = 0; frame < frames; ++frame) {
                // Pictures are read and decoded off the main thread meanwhile: the frame's real time.
                std::this_thread::sleep_for(std::chrono::microseconds(16667));
                kit::RunLoop::main().advance(1.0 / 60.0);
                grid->layoutIfNeeded();
                renderer.renderScreen();
                addedMiB = std::max(addedMiB, bench::residentMiB() - before);
            }
        };
        auto shownAndPlaying = [&] {
            for (auto& cell : grid->visibleCells()) {
                ++visible;
                auto view = std::static_pointer_cast<mirel::NewPictureCollectionViewCell>(cell)->picImgView();
                allShown = allShown && view->image() && view->imageUrl().find("page/") != std::string::npos && view->image() != kit::Image::named("loading.png");
                playing += view->playback() && view->playback()->framesDecoded() > 1;
            }
        };
        run(60); // the first frames arrive
        const double cpu = bench::processCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        run(120);
        playingCpuShare = (bench::processCpuSeconds() - cpu) / std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        shownAndPlaying();
        // Ten scrolls, a screen down each, then back up, a second on each.
        const double step = pageHeight * 0.8;
        for (int scroll = 1; scroll <= 10; ++scroll) {
            const double y = std::min(step * (scroll <= 5 ? scroll : 10 - scroll), std::max(0.0, grid->contentSize().height - pageHeight));
            grid->setContentOffset({0, y});
            run(60);
        }
        shownAndPlaying();
        kit::Window::resetForTesting();
        budgetPeak = kit::PixelBudget::shared().peak();
    }
    state.counters["resident_added_mib"] = addedMiB;
    state.counters["budget_peak_mib"] = static_cast<double>(budgetPeak) / (1 << 20);
    state.counters["all_shown"] = allShown ? 1 : 0;
    state.counters["cells_playing"] = static_cast<double>(playing);
    state.counters["cells_looked_at"] = static_cast<double>(visible);
    state.counters["playing_cpu_share"] = playingCpuShare;
}

BENCHMARK(pageOf)->Name("BM_Page")->ArgName("kind")->DenseRange(Stills, Gif480x17)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
