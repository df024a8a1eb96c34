// Opening the "新图" tab: from the moment its screen loads its view (which asks for the first
// "news/" page) to the first page of pictures shown: the reply in, every picture's size learnt,
// the waterfall laid out once, every visible cell showing its picture (not the placeholder), and
// the screen painted. Against the sample server in this process (loopback), signed in. Cold: the
// image cache emptied before each opening, so the measuring downloads fetch every picture; warm:
// the pictures on disk from the previous opening (as after a restart).
#include "Bench/BenchSupport.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Waterfall/NewViewController.h"
#include "Server/SampleServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace {

struct Setup : bench::ServerHome {
    Setup()
        : ServerHome("newtab")
    {
        mirel::AppConfig config;
        (void)config.setApiUrl(server.apiBase());
        mirel::AppConfig::shared() = config;
        mirel::AppSettings::setString(mirel::SettingsKeys::ticketStr, server.community().signIn("bench-device"));
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

// Whether every cell on screen shows its own picture.
bool visibleCellsShowPictures(mirel::NewPictureCollectionView& grid, const kit::ImagePtr& placeholder)
{
    auto cells = grid.visibleCells();
    if (cells.empty())
        return false;
    for (auto& cell : cells) {
        auto picture = std::static_pointer_cast<mirel::NewPictureCollectionViewCell>(cell)->picImgView()->image();
        if (!picture || picture == placeholder)
            return false;
    }
    return true;
}

void openTab(benchmark::State& state, bool cold)
{
    setup();
    auto placeholder = kit::Image::named("loading.png");
    kit::Renderer renderer;
    double mainThread = 0;
    std::size_t shown = 0, pictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto& cache = kit::ImageCache::shared();
        cache.waitForDiskWritesForTesting();
        if (cold)
            cache.resetForTesting();
        else
            cache.clearMemory();
        auto window = std::make_shared<kit::Window>();
        auto screen = std::make_shared<mirel::NewViewController>();
        auto nav = std::make_shared<mirel::BaseNavViewController>(screen);
        state.ResumeTiming();

        const double cpu = bench::threadMilliseconds();
        window->setRootViewController(nav);
        window->makeKeyAndVisible(); // loads the screen's view: the first request goes out
        auto grid = screen->newPictureCollectionView();
        kit::RunLoop::main().runUntil([&] {
            window->layoutIfNeeded();
            return !grid->dataList()->empty() && visibleCellsShowPictures(*grid, placeholder);
        }, 60);
        renderer.renderScreen();
        mainThread += bench::threadMilliseconds() - cpu;

        state.PauseTiming();
        shown = grid->visibleCells().size();
        pictures = grid->dataList()->size();
        kit::Window::resetForTesting();
        state.ResumeTiming();
    }
    state.counters["main_thread_ms"] = benchmark::Counter(mainThread / static_cast<double>(state.iterations()));
    state.counters["pictures_in_page"] = static_cast<double>(pictures);
    state.counters["cells_on_screen"] = static_cast<double>(shown);
}

void BM_NewTabFirstPageCold(benchmark::State& state) { openTab(state, true); }
void BM_NewTabFirstPageWarm(benchmark::State& state) { openTab(state, false); }

BENCHMARK(BM_NewTabFirstPageCold)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_NewTabFirstPageWarm)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
