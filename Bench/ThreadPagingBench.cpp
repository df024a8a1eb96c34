// Paging through a duel thread of 300 picture replies on its thread screen, newest page first:
// the reader scrolls to the top of what is shown, 40 points a frame, and pulls down for the older
// page, until the first reply is in. Every frame is one step of the clock, the main loop's pending
// work (a page's reply landing, pictures arriving from the image cache's disk store, decoded on
// the worker pool) and one paint of the screen. The figure that matters is the slowest paging
// frame's processor time on the main thread; the screen's first paint is reported on its own.
#include "Bench/FramePump.h"
#include "Bench/PictureServerHome.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Duel/DuelDetailViewController.h"
#include "Main/Duel/DuelThreadOpening.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Support/Common.h"
#include "Server/CommunityData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kThreadReplies = 300;

std::int64_t seedPictureThread(mirel::server::SampleServer& server)
{
    auto& data = server.community().board();
    std::scoped_lock lock(data.mutex());
    mirel::server::PostRecord post;
    post.id = data.nextId();
    post.themeId = data.themes.begin()->first;
    post.author = data.users.begin()->first;
    post.kind = 1;
    post.title = "bench";
    post.content = "300 pictures";
    post.time = 1;
    for (int i = 0; i < kThreadReplies; ++i) {
        mirel::server::CommentRecord c;
        c.id = data.nextId();
        c.topicId = post.id;
        c.author = post.author;
        c.content = "";
        c.pics = {"bench/" + std::to_string(i) + ".png"};
        c.time = 10 + i;
        data.comments[c.id] = c;
        post.comments.push_back(c.id);
    }
    data.posts[post.id] = post;
    return post.id;
}

void BM_ThreadPaging300PictureReplies(benchmark::State& state)
{
    bench::SignedInServerHome home("thread-paging", "thread-bench-device");
    const std::int64_t threadId = seedPictureThread(home.server);

    // Every reply's picture waits on the image cache's disk (a 200 x 150 PNG), as pictures seen before do.
    kit::Bitmap art = kit::Bitmap::make(400, 300);
    auto* px = reinterpret_cast<std::uint32_t*>(art.pixels.data());
    for (int i = 0; i < 400 * 300; ++i)
        px[i] = 0xFF000000u | static_cast<std::uint32_t>((i * 13) & 0xFF) << 8 | static_cast<std::uint32_t>((i / 400) & 0xFF);
    std::string png = kit::PngCodec::encode(art).value();
    auto& cache = kit::ImageCache::shared();
    for (int i = 0; i < kThreadReplies; ++i)
        cache.storeImage(nullptr, std::vector<std::uint8_t>(png.begin(), png.end()),
            kit::ImageCache::keyForUrl(mirel::picBaseURL() + "bench/" + std::to_string(i) + ".png"));
    cache.waitForDiskWritesForTesting();

    double first = 0, slowest = 0;
    long pages = 0;
    std::size_t rows = 0;
    std::shared_ptr<mirel::DuelDetailViewController> screen;
    bench::FramePump pump([&](double spent) {
        if (pump.figures.frames == 1)
            first = spent; // the screen's first paint, before any paging
        else
            slowest = std::max(slowest, spent);
        if (spent > 16 && std::getenv("THREAD_BENCH_TRACE"))
            std::fprintf(stderr, "frame %ld page %ld loading %d rows %zu offset %.0f: %.1f ms\n", pump.figures.frames - 1, pages, screen->isLoading(),
                screen->duelDetailTableView()->dataList()->size(), screen->duelDetailTableView()->contentOffset().y, spent);
    });
    for (auto _ : state) {
        auto window = std::make_shared<kit::Window>();
        auto nav = std::make_shared<mirel::BaseNavViewController>(std::make_shared<mirel::BaseViewController>());
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        mirel::openDuelThread(*nav, threadId, "bench");
        screen = std::dynamic_pointer_cast<mirel::DuelDetailViewController>(nav->topViewController());
        screen->view();
        auto untilLoaded = [&] {
            kit::RunLoop::main().runUntil([&] { return !screen->isLoading(); }, 10);
            pump.frames(20);
        };
        untilLoaded();
        auto& list = *screen->duelDetailTableView();
        while (screen->lastId() != -1 && pages < 40) {
            while (list.contentOffset().y > 0) {
                list.setContentOffset({0, std::max(0.0, list.contentOffset().y - 40)});
                pump.frame();
            }
            list.refreshHeaderDidTriggerRefresh(*list.refreshHeaderView());
            ++pages;
            // The frames go on while the page is out and as it lands.
            pump.framesUntil([&] { return !screen->isLoading(); }, 0);
            untilLoaded();
        }
        rows = list.dataList()->size();
        screen.reset();
        kit::Window::resetForTesting();
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["frames"] = static_cast<double>(pump.figures.frames);
    state.counters["first_frame_cpu_ms"] = first;
    state.counters["slowest_paging_frame_cpu_ms"] = slowest;
    state.counters["mean_frame_cpu_ms"] = pump.figures.mean();
}
BENCHMARK(BM_ThreadPaging300PictureReplies)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
