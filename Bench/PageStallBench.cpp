// Pages that met hostile content: what the main thread spends on them, as the longest single step
// of its loop (one turn: pending work, layout and a paint of the screen).
//  - a plain page (a title and a line of text), for comparison: its opening turn, the first in
//    the process and again, shows what any page's first paint costs (fonts, the screen's bitmap);
//  - a feedback conversation holding a 3000x3000 picture, laid out and reloaded over and over,
//    and the same conversation opened from the about screen, as a user comes to it;
//  - a discussion reloaded with a reply of 144 KB of text among ordinary ones;
//  - a rich-text document of 1 MB whose look changes every character, read whole.
// Steps are timed by the main thread's processor time (other work on a shared machine does not
// count) and by the clock.
#include "Bench/BenchSupport.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Graphics/RichTextReader.h"
#include "Kit/Services/AnalyticsFeedback.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Main/About/AboutUsViewController.h"
#include "Main/About/FeedBackTableView.h"
#include "Main/About/FeedBackViewController.h"
#include "Main/Discuss/DiscussViewController.h"
#include "Main/Discuss/DiscussionOpening.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Support/Common.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

// One turn as the app's loop takes it: what is queued, the layout, a paint.
void turn(kit::Renderer& renderer)
{
    kit::RunLoop::main().advance(1.0 / 60.0);
    kit::RunLoop::main().runPending();
    kit::Window::layoutAllWindows();
    renderer.renderScreen();
}

// A page's opening turns: the first page of its kind in the process (which may pay for the fonts
// and images every page uses) and the same page opened again.
struct Openings {
    bench::MainLoopGaps first, again;
    bench::MainLoopGaps& next(bool firstIteration) { return firstIteration ? first : again; }
    void count(benchmark::State& state) const
    {
        state.counters["opening_first_cpu_ms"] = first.longestCpuMs;
        state.counters["opening_first_wall_ms"] = first.longestWallMs;
        state.counters["opening_again_cpu_ms"] = again.longestCpuMs;
        state.counters["opening_again_wall_ms"] = again.longestWallMs;
    }
    void print(const char* what) const
    {
        std::printf("%s: opening first in the process %.1f ms processor, %.1f ms clock; again %.1f ms processor, %.1f ms clock\n", what, first.longestCpuMs,
            first.longestWallMs, again.longestCpuMs, again.longestWallMs);
    }
};

constexpr std::int64_t kReplyTopic = 1786000000000001017;

struct PageSetup : bench::ServerHome {
    PageSetup()
        : ServerHome("page-stall")
    {
        mirel::AppConfig config;
        (void)config.setApiUrl(server.apiBase());
        mirel::AppConfig::shared() = config;
        const std::string ticket = server.community().signIn("bench-device");
        mirel::AppSettings::setString(mirel::SettingsKeys::ticketStr, ticket);
        server.setMisbehaviourForTesting("/api/theme/topic/" + std::to_string(kReplyTopic) + "/new_type",
            {.contentType = "application/json", .body = threadWithALongReply().dump()});
    }

    // 40 floors of a line or two of text; the 20th holds 144 KB of it.
    static kit::Json threadWithALongReply()
    {
        const std::string line = "第几楼：这张图太好笑了，收藏了，谢谢楼主分享！";
        std::string longReply;
        while (longReply.size() < 144 * 1024)
            longReply += line;
        kit::Json floors = kit::Json::array();
        for (int i = 0; i < 40; ++i) {
            floors.push_back({{"id", 9100000 + i}, {"commenter_info", {{"id", 10000 + i}, {"name", "斗图选手" + std::to_string(i)}, {"role", "user"}, {"avatar", ""}}},
                {"publish_time", 1786000000000}, {"is_like", 0}, {"like_num", i % 7}, {"floor", i + 1}, {"emotions", kit::Json::array()},
                {"content", i == 19 ? longReply : line}});
        }
        return {{"rt", 1}, {"message", ""}, {"theme_id", 1}, {"last_id", -1},
            {"post_info", {{"id", kReplyTopic}, {"title", "长回复"}, {"content", "看第二十楼"}, {"time", 1786000000000}, {"is_like", 0}, {"like_count", 3},
                              {"emotions", kit::Json::array()}, {"commenter_info", {{"id", 10003}, {"name", "楼主"}, {"role", "founder"}, {"avatar", ""}}}}},
            {"comment_list", floors}};
    }
};

PageSetup& pageSetup()
{
    static PageSetup s;
    return s;
}

// A page on a fresh stack in a shown window.
std::shared_ptr<kit::NavigationController> freshStack(std::shared_ptr<kit::Window>& window)
{
    window = std::make_shared<kit::Window>();
    auto nav = std::make_shared<kit::NavigationController>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    return nav;
}

// A page of a title and a line of text: run alone, in a fresh process, its first opening turn is
// what any page's first paint costs before the page's own work.
void BM_PlainPageOpening(benchmark::State& state)
{
    pageSetup();
    kit::Clock::useManual();
    Openings openings;
    bool firstIteration = true;
    for (auto _ : state) {
        std::shared_ptr<kit::Window> window;
        auto nav = freshStack(window);
        auto page = std::make_shared<kit::ViewController>();
        page->setTitle("关于我们");
        auto line = std::make_shared<kit::Label>(kit::Rect {15, 20, 345, 20});
        line->setFont(mirel::systemFont(15));
        line->setText("斗图选手，欢迎你！");
        page->view()->addSubview(line);
        kit::Renderer renderer;
        openings.next(firstIteration).step([&] {
            nav->pushViewController(page, false);
            turn(renderer);
        });
        firstIteration = false;
        kit::Window::resetForTesting();
    }
    openings.count(state);
    openings.print("plain page");
    kit::Clock::useReal();
}
BENCHMARK(BM_PlainPageOpening)->Unit(benchmark::kMillisecond)->Iterations(2);

// The feedback conversation of the stand-in service: a 3000 x 3000 PNG the user sent (once a
// process), which the first fetch then answers.
void sendTheBigPicture()
{
    static bool sent = false;
    if (sent)
        return;
    sent = true;
    auto& feedback = kit::AnalyticsFeedback::shared();
    feedback.setAppkey("bench-app-key");
    kit::Bitmap photo = kit::Bitmap::make(3000, 3000);
    for (int y = 0; y < photo.height; ++y)
        for (int x = 0; x < photo.width; ++x) {
            std::uint8_t* p = photo.row(y) + x * 4;
            p[0] = static_cast<std::uint8_t>(x * 7 + y), p[1] = static_cast<std::uint8_t>(y * 3), p[2] = static_cast<std::uint8_t>(x ^ y), p[3] = 255;
        }
    bool posted = false;
    feedback.postPicture(*kit::PngCodec::encode(photo), [&](std::optional<std::string>) { posted = true; });
    kit::RunLoop::main().runUntil([&] { return posted; }, 60);
}

bool pictureShown(kit::TableView& table)
{
    for (auto& cell : table.visibleCells())
        if (auto c = std::dynamic_pointer_cast<mirel::FeedBackTableViewCell>(cell); c && c->postView()->image())
            return true;
    return false;
}

void BM_FeedbackConversationWithA3000PixelPicture(benchmark::State& state)
{
    pageSetup();
    sendTheBigPicture();
    kit::Clock::useManual();
    Openings openings;
    bench::MainLoopGaps longest;
    long shownAt = 0, rowsFirst = -1;
    bool firstIteration = true;
    for (auto _ : state) {
        std::shared_ptr<kit::Window> window;
        auto nav = freshStack(window);
        auto page = std::make_shared<mirel::FeedBackViewController>();
        kit::Renderer renderer;
        // The page's first turn (its views made, fonts loaded) is timed apart.
        openings.next(firstIteration).step([&] {
            nav->pushViewController(page, false);
            turn(renderer);
        });
        auto& table = static_cast<kit::TableView&>(*page->feedTableView());
        auto pictureShown = [&] { return ::pictureShown(table); };
        // Which turn the rows land in (0: the opening one), the first time.
        if (firstIteration && !table.visibleCells().empty())
            rowsFirst = 0;
        // Turns until the picture shows (its decode runs on a worker meanwhile), then turns that
        // lay every row out again and reload the list: the picture is never read again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        long turns = 0;
        while (!pictureShown() && std::chrono::steady_clock::now() < deadline) {
            longest.step([&] { turn(renderer); });
            ++turns;
            if (firstIteration && rowsFirst < 0 && !table.visibleCells().empty())
                rowsFirst = turns;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        firstIteration = false;
        shownAt = pictureShown() ? turns : -1;
        for (int i = 0; i < 60; ++i) {
            longest.step([&] {
                for (auto& cell : table.visibleCells())
                    cell->setNeedsLayout();
                if (i % 10 == 0)
                    table.reloadData();
                turn(renderer);
            });
        }
        kit::Window::resetForTesting();
    }
    state.counters["turns_until_shown"] = static_cast<double>(shownAt);
    state.counters["turns_until_rows_first"] = static_cast<double>(rowsFirst);
    state.counters["longest_step_cpu_ms"] = longest.longestCpuMs;
    state.counters["longest_step_wall_ms"] = longest.longestWallMs;
    openings.count(state);
    std::printf("feedback conversation, 3000x3000 picture: longest main-loop step %.1f ms processor, %.1f ms clock (%ld steps); rows after %ld turns the first "
                "time\n",
        longest.longestCpuMs, longest.longestWallMs, longest.steps, rowsFirst);
    openings.print("feedback conversation");
    kit::Clock::useReal();
}
BENCHMARK(BM_FeedbackConversationWithA3000PixelPicture)->Unit(benchmark::kMillisecond)->Iterations(2);

// The road a user takes to the same conversation: the about screen ("关于") shown, a quarter of a
// second of its turns, then the conversation opened from it. Its opening turn, the first in the
// process and again, and the longest of the turns after it until the picture shows (the rows
// land in one of them). Run it in a process of its own, after the plain page only.
void BM_FeedbackOpenedFromTheAboutPage(benchmark::State& state)
{
    pageSetup();
    sendTheBigPicture();
    kit::Clock::useManual();
    Openings aboutOpenings, openings, untilShown;
    long shownAt = 0, rowsAt = 0, rowsFirst = 0;
    bool firstIteration = true;
    for (auto _ : state) {
        std::shared_ptr<kit::Window> window;
        auto nav = freshStack(window);
        kit::Renderer renderer;
        auto about = std::make_shared<mirel::AboutUsViewController>();
        aboutOpenings.next(firstIteration).step([&] {
            nav->pushViewController(about, false);
            turn(renderer);
        });
        for (int i = 0; i < 15; ++i) {
            turn(renderer);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        auto page = std::make_shared<mirel::FeedBackViewController>();
        openings.next(firstIteration).step([&] {
            nav->pushViewController(page, false);
            turn(renderer);
        });
        auto& table = static_cast<kit::TableView&>(*page->feedTableView());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        long turns = 0;
        rowsAt = table.visibleCells().empty() ? -1 : 0;
        while (!pictureShown(table) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            untilShown.next(firstIteration).step([&] { turn(renderer); });
            ++turns;
            if (rowsAt < 0 && !table.visibleCells().empty())
                rowsAt = turns;
        }
        shownAt = pictureShown(table) ? turns : -1;
        if (firstIteration)
            rowsFirst = rowsAt;
        firstIteration = false;
        kit::Window::resetForTesting();
    }
    state.counters["turns_until_shown"] = static_cast<double>(shownAt);
    state.counters["turns_until_rows_first"] = static_cast<double>(rowsFirst);
    state.counters["turns_until_rows_again"] = static_cast<double>(rowsAt);
    openings.count(state);
    state.counters["later_first_cpu_ms"] = untilShown.first.longestCpuMs;
    state.counters["later_first_wall_ms"] = untilShown.first.longestWallMs;
    aboutOpenings.print("about page");
    openings.print("feedback conversation from the about page");
    std::printf("  its later turns until the picture shows, longest: first %.1f ms processor, %.1f ms clock; again %.1f ms processor, %.1f ms clock (rows after %ld turns first, %ld again; the picture after %ld)\n",
        untilShown.first.longestCpuMs, untilShown.first.longestWallMs, untilShown.again.longestCpuMs, untilShown.again.longestWallMs, rowsFirst, rowsAt, shownAt);
    kit::Clock::useReal();
}
BENCHMARK(BM_FeedbackOpenedFromTheAboutPage)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DiscussionReloadWithA144KBReply(benchmark::State& state)
{
    pageSetup();
    kit::Clock::useManual();
    Openings openings;
    bench::MainLoopGaps reloads;
    long floors = 0;
    bool firstIteration = true;
    for (auto _ : state) {
        std::shared_ptr<kit::Window> window;
        auto nav = freshStack(window);
        mirel::PostListModel post;
        post.postListModelId = kReplyTopic;
        post.type = mirel::DiscussKindDiscussion;
        auto page = mirel::openDiscussion(*nav, post, 1, "长回复");
        kit::RunLoop::main().advance(1);
        kit::RunLoop::main().runUntil([&] { return page->thread().floors.size() == 40; }, 30);
        floors = static_cast<long>(page->thread().floors.size());
        kit::Renderer renderer;
        // The page's first turns (fonts loaded, every shown text laid out once) are timed apart.
        for (int i = 0; i < 2; ++i)
            openings.next(firstIteration).step([&] { turn(renderer); });
        firstIteration = false;
        auto& table = *page->disCussTableView();
        // Reloads with the long reply on screen, then with it scrolled past.
        for (int i = 0; i < 40; ++i) {
            if (i == 20)
                table.setContentOffset({0, std::max(0.0, table.contentSize().height - table.frame().height())});
            reloads.step([&] {
                table.reloadData();
                turn(renderer);
            });
        }
        kit::Window::resetForTesting();
    }
    state.counters["floors"] = static_cast<double>(floors);
    openings.count(state);
    state.counters["longest_reload_step_cpu_ms"] = reloads.longestCpuMs;
    state.counters["longest_reload_step_wall_ms"] = reloads.longestWallMs;
    std::printf("discussion reload, 144 KB reply: longest main-loop step %.1f ms processor, %.1f ms clock (%ld reloads)\n", reloads.longestCpuMs,
        reloads.longestWallMs, reloads.steps);
    openings.print("discussion (longer of its two opening turns)");
    kit::Clock::useReal();
}
BENCHMARK(BM_DiscussionReloadWithA144KBReply)->Unit(benchmark::kMillisecond)->Iterations(2);

// 1 MB, the reader's limit, of a look that changes every character (bold, plain, coloured).
void BM_RichTextReadOneMegabyte(benchmark::State& state)
{
    std::string rtf = "{\\rtf1{\\colortbl ;\\red200\\green0\\blue0;}";
    while (rtf.size() + 20 < kit::RichTextReader::maxInputBytes)
        rtf += "\\b a\\b0 b{\\cf1 c}";
    rtf += "}";
    std::size_t runs = 0;
    for (auto _ : state) {
        auto read = kit::RichTextReader::read(rtf);
        runs = read ? read->runs().size() : 0;
        benchmark::DoNotOptimize(runs);
    }
    state.counters["bytes"] = static_cast<double>(rtf.size());
    state.counters["runs"] = static_cast<double>(runs);
}
BENCHMARK(BM_RichTextReadOneMegabyte)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace
BENCHMARK_MAIN();
