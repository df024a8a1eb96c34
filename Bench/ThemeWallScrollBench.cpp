// Scrolling a theme's picture wall: 300 pictures (the sample server's own, fetched from it in
// this process) on the waterfall the wall shares with the new-pictures tab, their sizes learnt
// before the wall shows them as the wall does, read top to bottom at 20 points a frame at
// 375 x 667 @2 in the wall's page area. Each frame is one clock step with whatever picture
// arrivals are due, one scroll step (cells tiled and reused, their loads cancelled and started)
// and a full-screen paint. The figure is the slowest frame's main-thread CPU time; the first
// layout of the 300 items is reported apart.
#include "Bench/PictureServerHome.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Support/Common.h"
#include "Main/Waterfall/NewPictureCollectionView.h"
#include "Main/Waterfall/NewPictureFlowLayout.h"
#include "Main/Waterfall/PictureSizeLearner.h"
#include "Main/Waterfall/WaterfallPanel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

bench::PictureServerHome& wallSetup()
{
    static bench::PictureServerHome s("themewall");
    return s;
}

// The wall's item heights, as the theme page answers them.
class WallHeights : public mirel::NewPictureFlowLayoutDelegate {
public:
    std::shared_ptr<mirel::NewPictureCollectionView> grid;
    double heightForItemAtIndexPath(kit::CollectionView&, mirel::NewPictureFlowLayout& layout, const kit::IndexPath& indexPath) override
    {
        return mirel::waterfallItemHeight(*grid->dataList(), indexPath.row, layout.itemWidth());
    }
};

mirel::ModelList<mirel::NewPictureModel> threeHundredPictures(const std::vector<std::string>& pictures)
{
    mirel::ModelList<mirel::NewPictureModel> page;
    for (int i = 0; i < 300 && !pictures.empty(); ++i) {
        auto model = std::make_shared<mirel::NewPictureModel>();
        model->picId = 5000 + i;
        model->url = pictures[static_cast<std::size_t>(i) % pictures.size()];
        page.push_back(model);
    }
    return page;
}

void BM_ThemeWallScroll300Pictures(benchmark::State& state)
{
    auto& setup = wallSetup();
    kit::Clock::useManual();
    double slowestCpu = 0, totalCpu = 0, layoutCpu = 0, slowestLayout = 0, slowestPaint = 0;
    long frames = 0;
    std::size_t cellsWithPictures = 0;
    for (auto _ : state) {
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        kit::ImageCache::shared().resetForTesting(); // every picture comes from the server again
        auto page = threeHundredPictures(setup.pictures);
        // The wall shows a batch only once its sizes are learnt.
        bool learnt = false;
        auto learner = mirel::PictureSizeLearner::start(page, [&learnt] { learnt = true; });
        kit::RunLoop::main().runUntil([&] { return learnt; }, 120);

        auto window = std::make_shared<kit::Window>();
        const double pageHeight = mirel::screenHeight() - mirel::topBarsHeight - 40;
        auto heights = std::make_shared<WallHeights>();
        auto layout = std::make_shared<mirel::NewPictureFlowLayout>();
        layout->setDelegate(heights);
        auto grid = std::make_shared<mirel::NewPictureCollectionView>(kit::Rect {0, 0, window->bounds().width(), pageHeight}, layout);
        heights->grid = grid;
        window->addSubview(grid);
        window->makeKeyAndVisible();
        kit::Renderer renderer;
        double start = bench::threadMilliseconds();
        grid->showFirstPage(page);
        grid->layoutIfNeeded();
        layoutCpu = std::max(layoutCpu, bench::threadMilliseconds() - start);
        renderer.renderScreen();

        const double end = grid->contentSize().height - grid->bounds().height();
        for (double y = 0; y < end; y += 20) {
            // Pictures are fetched and decoded off the main thread meanwhile; give them the
            // frame's real time to come in.
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
            double cpu = bench::threadMilliseconds();
            kit::RunLoop::main().advance(1.0 / 60.0);
            grid->setContentOffset({0, y});
            grid->layoutIfNeeded();
            const double laidOut = bench::threadMilliseconds();
            renderer.renderScreen();
            const double ms = bench::threadMilliseconds() - cpu;
            slowestLayout = std::max(slowestLayout, laidOut - cpu);
            slowestPaint = std::max(slowestPaint, bench::threadMilliseconds() - laidOut);
            slowestCpu = std::max(slowestCpu, ms);
            totalCpu += ms;
            ++frames;
        }
        cellsWithPictures = 0;
        for (auto& cell : grid->visibleCells()) {
            auto c = std::static_pointer_cast<mirel::NewPictureCollectionViewCell>(cell);
            cellsWithPictures += !mirel::isWaterfallPlaceholder(c->picImgView()->image());
        }
        kit::Window::resetForTesting();
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["mean_frame_cpu_ms"] = frames ? totalCpu / static_cast<double>(frames) : 0;
    state.counters["first_layout_cpu_ms"] = layoutCpu;
    state.counters["slowest_step_and_layout_ms"] = slowestLayout;
    state.counters["slowest_paint_ms"] = slowestPaint;
    state.counters["cells_with_pictures_at_end"] = static_cast<double>(cellsWithPictures);
    kit::Clock::useReal();
}
BENCHMARK(BM_ThemeWallScroll300Pictures)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
