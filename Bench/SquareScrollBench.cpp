// Scrolling the square's post list: 200 posts of one to four pictures each (the sample server's
// pictures, fetched from it in this process and decoded on the worker pool as they arrive), read
// top to bottom at 20 points a frame at 375 x 667 @2. Each frame is one clock step with whatever
// picture arrivals are due, one scroll step (rows tiled and reused, every reused row's loads
// cancelled and its new ones started) and a full-screen paint. The figure is the slowest frame's
// main-thread CPU time; the list's reload (every row's height from the row rule) is reported
// apart.
#include "Bench/PictureServerHome.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Duel/AllContentTableView.h"
#include "Main/PostRows/AllContentCell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

bench::PictureServerHome& squareSetup()
{
    static bench::PictureServerHome s("square");
    return s;
}

std::shared_ptr<mirel::DataList> twoHundredPosts(const std::vector<std::string>& pictures)
{
    auto rows = std::make_shared<mirel::DataList>();
    std::size_t next = 0;
    for (int i = 0; i < 200; ++i) {
        auto post = std::make_shared<mirel::PostListModel>();
        post->postListModelId = 1000 + i;
        post->type = 1 + i % 3;
        post->fine = i % 4 == 0;
        post->title = "第 " + std::to_string(i) + " 个斗图帖子：今天也要开心地斗图";
        post->content = i % 2 ? "来一张镇住全场" : "";
        post->themeStr = i % 5 ? "斗图广场" : "";
        post->owner = "斗图达人" + std::to_string(i);
        post->time = 0;
        post->pic_num = 1 + i % 4;
        post->comment_num = i;
        std::string* slots[] = {&post->pic1, &post->pic2, &post->pic3, &post->pic4};
        for (int k = 0; k < 1 + i % 4 && !pictures.empty(); ++k)
            *slots[k] = pictures[next++ % pictures.size()];
        rows->push_back(post);
    }
    return rows;
}

void BM_SquareScroll200Posts(benchmark::State& state)
{
    auto& setup = squareSetup();
    kit::Clock::useManual();
    double slowestCpu = 0, totalCpu = 0, reloadCpu = 0;
    long frames = 0;
    const double trace = bench::traceThreshold("SQUARE_BENCH_TRACE");
    std::size_t rowsWithPictures = 0;
    for (auto _ : state) {
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        kit::ImageCache::shared().resetForTesting(); // every picture comes from the server again
        auto window = std::make_shared<kit::Window>();
        auto list = std::make_shared<mirel::AllContentTableView>(window->bounds(), kit::TableViewStyle::Grouped);
        window->addSubview(list);
        window->makeKeyAndVisible();
        kit::Renderer renderer;
        double start = bench::threadMilliseconds();
        list->setDataList(twoHundredPosts(setup.pictures));
        list->reloadData();
        list->layoutIfNeeded();
        reloadCpu = std::max(reloadCpu, bench::threadMilliseconds() - start);
        renderer.renderScreen();

        const double end = list->contentSize().height - list->bounds().height();
        for (double y = 0; y < end; y += 20) {
            // Pictures are fetched and decoded off the main thread meanwhile; give them the
            // frame's real time to come in.
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
            bench::FrameProbe probe;
            double cpu = bench::threadMilliseconds();
            kit::RunLoop::main().advance(1.0 / 60.0);
            const double t1 = bench::threadMilliseconds();
            list->setContentOffset({0, y});
            list->layoutIfNeeded();
            const double t2 = bench::threadMilliseconds();
            renderer.renderScreen();
            const double ms = bench::threadMilliseconds() - cpu;
            // SQUARE_BENCH_TRACE=<ms> names every frame over that time, what took its time and
            // what the kernel counted for it.
            if (trace >= 0 && ms > trace) {
                char split[96];
                std::snprintf(split, sizeof split, "arrivals %.1f, scroll %.1f, paint %.1f", t1 - cpu, t2 - t1, bench::threadMilliseconds() - t2);
                probe.report("square", frames, y, ms, split);
            }
            slowestCpu = std::max(slowestCpu, ms);
            totalCpu += ms;
            ++frames;
        }
        rowsWithPictures = 0;
        for (auto& cell : list->visibleCells()) {
            if (auto row = std::dynamic_pointer_cast<mirel::AllContentCell>(cell))
                rowsWithPictures += !row->shownPictures().empty();
        }
        kit::Window::resetForTesting();
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["mean_frame_cpu_ms"] = frames ? totalCpu / static_cast<double>(frames) : 0;
    state.counters["reload_cpu_ms"] = reloadCpu;
    state.counters["rows_with_pictures_at_end"] = static_cast<double>(rowsWithPictures);
    kit::Clock::useReal();
}
BENCHMARK(BM_SquareScroll200Posts)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
