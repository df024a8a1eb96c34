// Scrolling a discussion of 300 reply floors with pictures, from the head post to the last floor,
// as one steady drag of 40 points a frame: each frame moves the table (rows are tiled, reused and
// their pictures asked for or cancelled), lets arrived pictures land, and paints the screen. The
// figure is the main thread's processor time per frame, the slowest one above all; the page's
// two opening paints are timed apart.
#include "Bench/BenchSupport.h"
#include "Bench/DiscussionInWindow.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Discuss/DiscussViewController.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::int64_t kBenchTopic = 1786000000000001017;
const std::vector<std::int64_t> kPictureSources = {1786000000000001017, 1786000000000001114, 1786000000000001171, 1786000000000001270,
    1786000000000001363, 1786000000000001395, 1786000000000001676};

struct DiscussSetup : bench::ServerHome {
    DiscussSetup()
        : ServerHome("discussion")
    {
        mirel::AppConfig config;
        (void)config.setApiUrl(server.apiBase());
        mirel::AppConfig::shared() = config;
        const std::string ticket = server.community().signIn("bench-device");
        mirel::AppSettings::setString(mirel::SettingsKeys::ticketStr, ticket);
        server.setMisbehaviourForTesting("/api/theme/topic/" + std::to_string(kBenchTopic) + "/new_type",
            {.contentType = "application/json", .body = longThread(ticket).dump()});
    }

    // The pictures of the sample threads, then a thread of 300 floors made of them: a text line
    // on every third floor and one to three pictures on each.
    kit::Json longThread(const std::string& ticket)
    {
        httplib::Client client("127.0.0.1", server.port());
        std::vector<std::string> pictures;
        for (std::int64_t topic : kPictureSources) {
            auto reply = client.Get("/api/theme/topic/" + std::to_string(topic) + "/new_type?theme_id=0", {{"ticket", ticket}});
            if (!reply)
                continue;
            auto json = kit::parseJson(reply->body);
            if (!json || !json->contains("comment_list"))
                continue;
            for (const auto& floor : (*json)["comment_list"]) {
                if (!floor.is_object() || !floor.contains("emotions"))
                    continue;
                for (const auto& p : floor["emotions"])
                    if (p.is_string())
                        pictures.push_back(p.template get<std::string>());
            }
        }
        if (pictures.empty())
            pictures.push_back("missing.png");
        kit::Json floors = kit::Json::array();
        for (int i = 0; i < 300; ++i) {
            kit::Json emotions = kit::Json::array();
            for (int k = 0; k <= i % 3; ++k)
                emotions.push_back(pictures[static_cast<std::size_t>(i * 3 + k) % pictures.size()]);
            kit::Json floor = {{"id", 9000000 + i}, {"commenter_info", {{"id", 10000 + i % 30}, {"name", "斗图选手" + std::to_string(i % 30)}, {"role", "user"}, {"avatar", ""}}},
                {"publish_time", 1786000000000}, {"is_like", 0}, {"like_num", i % 7}, {"floor", i + 1}, {"emotions", emotions}};
            if (i % 3 == 0)
                floor["content"] = "第" + std::to_string(i + 1) + "楼：这张图太好笑了，收藏了，谢谢楼主分享！";
            floors.push_back(floor);
        }
        return {{"rt", 1}, {"message", ""}, {"theme_id", 1}, {"last_id", -1},
            {"post_info", {{"id", kBenchTopic}, {"title", "长长的斗图楼"}, {"content", "三百层，慢慢看"}, {"time", 1786000000000},
                              {"is_like", 0}, {"like_count", 3}, {"emotions", {pictures[0], pictures[1 % pictures.size()]}},
                              {"commenter_info", {{"id", 10003}, {"name", "楼主"}, {"role", "founder"}, {"avatar", ""}}}}},
            {"comment_list", floors}};
    }
};

DiscussSetup& discussSetup()
{
    static DiscussSetup s;
    return s;
}

void BM_DiscussionScroll300Floors(benchmark::State& state)
{
    discussSetup();
    kit::Clock::useManual();
    double slowestCpu = 0, totalCpu = 0, openCpu = 0;
    std::vector<double> frameCpu;
    long floorsShown = 0;
    const double trace = bench::traceThreshold("DISCUSS_BENCH_TRACE");
    for (auto _ : state) {
        bench::DiscussionInWindow opened(kBenchTopic);
        auto& page = opened.page;
        kit::RunLoop::main().advance(1);
        kit::RunLoop::main().runUntil([&] { return page->thread().floors.size() == 300; }, 30);
        floorsShown = static_cast<long>(page->thread().floors.size());
        // The page's opening paints (every cell's text laid out and its pictures painted for the
        // first time; the very first run also loads the fonts) are not scroll frames: they are
        // timed apart, and the scroll starts once the opened page paints as it will stay.
        kit::Renderer renderer;
        const double openStart = bench::threadMilliseconds();
        renderer.renderScreen();
        kit::RunLoop::main().runPending();
        renderer.renderScreen();
        openCpu = std::max(openCpu, bench::threadMilliseconds() - openStart);
        auto& table = *page->disCussTableView();
        const double end = table.contentSize().height - table.frame().height();
        for (double y = 0; y < end; y += 40) {
            bench::FrameProbe probe;
            const double cpuStart = bench::threadMilliseconds();
            table.setContentOffset({0, y});
            const double t1 = bench::threadMilliseconds();
            kit::RunLoop::main().runPending();
            const double t2 = bench::threadMilliseconds();
            kit::RunLoop::main().advance(1.0 / 60.0);
            const double t3 = bench::threadMilliseconds();
            renderer.renderScreen();
            const double ms = bench::threadMilliseconds() - cpuStart;
            // DISCUSS_BENCH_TRACE=<ms> names every frame over that time, what took its time and
            // what the kernel counted for it.
            if (trace >= 0 && ms > trace) {
                char split[112];
                std::snprintf(split, sizeof split, "scroll %.1f, pending work %.1f, clock step %.1f, paint %.1f", t1 - cpuStart, t2 - t1, t3 - t2,
                    bench::threadMilliseconds() - t3);
                probe.report("discussion", static_cast<long>(frameCpu.size()), y, ms, split);
            }
            slowestCpu = std::max(slowestCpu, ms);
            totalCpu += ms;
            frameCpu.push_back(ms);
        }
        kit::Window::resetForTesting();
    }
    std::sort(frameCpu.begin(), frameCpu.end());
    state.counters["floors"] = static_cast<double>(floorsShown);
    state.counters["frames"] = static_cast<double>(frameCpu.size()) / static_cast<double>(state.iterations());
    state.counters["mean_frame_cpu_ms"] = frameCpu.empty() ? 0 : totalCpu / static_cast<double>(frameCpu.size());
    state.counters["p99_frame_cpu_ms"] = frameCpu.empty() ? 0 : frameCpu[frameCpu.size() * 99 / 100];
    state.counters["slowest_frame_cpu_ms"] = slowestCpu;
    state.counters["open_paints_cpu_ms"] = openCpu;
    kit::Clock::useReal();
}
BENCHMARK(BM_DiscussionScroll300Floors)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
BENCHMARK_MAIN();
