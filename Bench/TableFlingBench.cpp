// A fling through a table of 10 000 rows: each frame is one step of the deceleration on the
// clock (the offset moves, rows are tiled and reused) and one paint of the whole screen. The
// figure that matters is the slowest frame.
#include "Bench/BenchSupport.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

// Serves as both data source and delegate and holds no state: a row's content comes from its index
// path alone, so a reused cell needs nothing but its text replaced.
class Rows : public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return 10000; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& ip) override
    {
        // The identifier must match the one registered on the table before the data source is set.
        auto cell = table.dequeueReusableCell("row", ip);
        cell->textLabel()->setText("第 " + std::to_string(ip.row) + " 行 row " + std::to_string(ip.row));
        return cell;
    }
    // At a fixed 56 points a row, 10000 rows come to 560000 points of row height.
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return 56; }
};

void BM_TableFling10000Rows(benchmark::State& state)
{
    // With a manual clock the fling advances by exact 1/60 s steps however long a frame takes to
    // compute, so slow frames don't shorten the animation.
    kit::Clock::useManual();
    kit::RunLoop::main().bindToCurrentThread();
    auto window = std::make_shared<kit::Window>();
    auto table = std::make_shared<kit::TableView>(window->bounds());
    auto rows = std::make_shared<Rows>();
    table->registerClass<kit::TableViewCell>("row");
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    window->makeKeyAndVisible();
    kit::Renderer renderer;
    renderer.renderScreen(); // fonts and first cells

    // These run across all iterations, so the slowest figures are the worst frame of any fling,
    // not an average of each fling's worst.
    double slowest = 0, total = 0, slowestCpu = 0;
    long frames = 0;
    double travelled = 0;
    for (auto _ : state) {
        // Every fling starts from the top, and this paint keeps the cost of the jump back out of
        // the timed frames.
        table->setContentOffset({0, 0});
        renderer.renderScreen();
        // A quick upward flick: 400 points in a tenth of a second.
        kit::driver::drag({187, 600}, {187, 200}, 0.1, 6);
        while (table->isDecelerating()) {
            // Wall time includes any wait while the thread is off the processor; the thread's own
            // time, taken beside it, tells such a stall from real work.
            auto start = std::chrono::steady_clock::now();
            double cpuStart = bench::threadMilliseconds();
            kit::RunLoop::main().advance(1.0 / 60.0);
            renderer.renderScreen();
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            slowest = std::max(slowest, ms);
            slowestCpu = std::max(slowestCpu, bench::threadMilliseconds() - cpuStart);
            total += ms;
            ++frames;
        }
        // Overwritten by each fling, so the counter reports where the last one came to rest.
        travelled = table->contentOffset().y;
    }
    // Frames per fling: 600 frames over 5 iterations would report 120.
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["mean_frame_ms"] = frames ? total / static_cast<double>(frames) : 0;
    state.counters["slowest_frame_ms"] = slowest;
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["points"] = travelled;
    state.counters["cells"] = static_cast<double>(table->visibleCells().size());
    kit::Window::resetForTesting();
    kit::Clock::useReal();
}
BENCHMARK(BM_TableFling10000Rows)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
