// A discussion of twenty floors, each with one camera photo, opened and scrolled to its last floor
// until every line shows its picture: the process's peak resident memory, for 24-megapixel photos
// (6000 x 4000, as a phone takes them) against small ones (800 x 600). The sample server runs in a
// child process of its own, so the peak is the app's alone. Run each case in a process of its
// own, so each peak is its own:
//
//   DiscussionPhotosBench --benchmark_filter=BM_DiscussionOfPhotos/800
//   DiscussionPhotosBench --benchmark_filter=BM_DiscussionOfPhotos/6000
//
// The photos are one file a size, served at twenty addresses (its path with a query), so every
// line loads, decodes and keeps its own.
#include "Bench/BenchSupport.h"
#include "Bench/CameraPhoto.h"
#include "Bench/DiscussionInWindow.h"
#include "Bench/ServerApart.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/Memory.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Discuss/DisCussCommentTableViewCell.h"
#include "Main/Discuss/DiscussViewController.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Support/PictureAddress.h"
#include "Server/Community.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kBenchTopic = 1786000000000001017;
constexpr int kFloors = 20;
constexpr int kWidths[] = {800, 6000};

// The discussion of a size's photos: its topic, and the photo's path on the server.
std::int64_t topicOf(int width) { return kBenchTopic + width; }
std::string photoPath(int width) { return "art/photo/camera-" + std::to_string(width) + ".jpg"; }

// The server's part, in its child process: for each size a photo served at its path and a
// discussion of twenty floors showing it at twenty addresses. Says the session ticket and the
// photos' sizes in bytes.
std::string servePhotos(mirel::server::SampleServer& server)
{
    std::string said = server.community().signIn("bench-device");
    for (const int width : kWidths) {
        const std::string address = mirel::pictureAddress(photoPath(width));
        std::string photo = bench::cameraPhoto(width, width * 2 / 3);
        said += " " + std::to_string(photo.size());
        server.setMisbehaviourForTesting(address.substr(address.find('/', address.find("//") + 2)), {.contentType = "image/jpeg", .body = std::move(photo)});
        kit::Json floors = kit::Json::array();
        for (int i = 0; i < kFloors; ++i)
            floors.push_back({{"id", 9100000 + i}, {"commenter_info", {{"id", 10000 + i}, {"name", "拍照的人" + std::to_string(i)}, {"role", "user"}, {"avatar", ""}}},
                {"publish_time", 1786000000000}, {"is_like", 0}, {"like_num", 0}, {"floor", i + 1},
                {"emotions", kit::Json::array({photoPath(width) + "?n=" + std::to_string(i)})}});
        kit::Json thread = {{"rt", 1}, {"message", ""}, {"theme_id", 1}, {"last_id", -1},
            {"post_info", {{"id", topicOf(width)}, {"title", "二十张照片"}, {"content", "手机拍的"}, {"time", 1786000000000}, {"is_like", 0},
                              {"like_count", 0}, {"emotions", kit::Json::array()},
                              {"commenter_info", {{"id", 10003}, {"name", "楼主"}, {"role", "founder"}, {"avatar", ""}}}}},
            {"comment_list", floors}};
        server.setMisbehaviourForTesting("/api/theme/topic/" + std::to_string(topicOf(width)) + "/new_type",
            {.contentType = "application/json", .body = thread.dump()});
    }
    return said;
}

// The server in its own process (made at the first case, before this process has a thread), and
// the app's home pointed at it and signed in.
struct PhotosSetup {
    PhotosSetup()
        : server("discussion-photos", servePhotos)
        , app("discussion-photos")
    {
        mirel::AppConfig config;
        (void)config.setApiUrl(server.apiBase());
        mirel::AppConfig::shared() = config;
        std::istringstream said(server.said());
        std::string ticket;
        said >> ticket;
        mirel::AppSettings::setString(mirel::SettingsKeys::ticketStr, ticket);
        for (double& bytes : photoBytes)
            said >> bytes;
    }
    bench::ServerApart server;
    bench::AppHome app;
    double photoBytes[std::size(kWidths)] = {};
};

PhotosSetup& photosSetup()
{
    // As the app's start does, before any thread.
    [[maybe_unused]] static const bool largeBuffersGoBack = (kit::giveBackLargeBuffers(), true);
    static PhotosSetup setup;
    return setup;
}

// How many picture lines of the page show their picture, read from the cells laid out now.
int arrivedInSight(mirel::DiscussViewController& page)
{
    int arrived = 0;
    for (const auto& cell : page.disCussTableView()->visibleCells())
        if (auto line = std::dynamic_pointer_cast<mirel::DisCussCommentTableViewCell>(cell); line && line->picture())
            ++arrived;
    return arrived;
}

void BM_DiscussionOfPhotos(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    PhotosSetup& setup = photosSetup();
    const double before = bench::residentMegabytes();
    int shown = 0;
    for (auto _ : state) {
        bench::DiscussionInWindow opened(topicOf(width));
        auto& page = opened.page;
        kit::RunLoop::main().runUntil([&] { return page->thread().floors.size() == kFloors; }, 30);
        // Down the page a screen at a time, each screen left once its pictures show.
        auto& table = *page->disCussTableView();
        table.layoutIfNeeded();
        for (double y = 0;; y += table.frame().height() / 2) {
            table.setContentOffset({0, std::min(y, std::max(0.0, table.contentSize().height - table.frame().height()))});
            table.layoutIfNeeded();
            kit::RunLoop::main().runUntil([&] {
                table.layoutIfNeeded();
                int lines = 0;
                for (const auto& cell : table.visibleCells())
                    lines += std::dynamic_pointer_cast<mirel::DisCussCommentTableViewCell>(cell) != nullptr;
                return arrivedInSight(*page) == lines;
            }, 20);
            shown += arrivedInSight(*page);
            if (y >= table.contentSize().height - table.frame().height())
                break;
        }
        // Whatever work the lines started meanwhile ends before the peak is read.
        kit::RunLoop::main().advance(2);
        kit::Window::resetForTesting();
    }
    const std::size_t index = width == kWidths[0] ? 0 : 1;
    state.counters["pictures_shown"] = shown;
    state.counters["photo_file_mib"] = setup.photoBytes[index] / (1 << 20);
    state.counters["peak_rss_mib"] = bench::residentMegabytes();
    state.counters["peak_over_setup_mib"] = bench::residentMegabytes() - before;
    state.counters["budget_peak_mib"] = static_cast<double>(kit::PixelBudget::shared().peak()) / (1 << 20);
    state.counters["image_cache_memory_mib"] = static_cast<double>(kit::ImageCache::shared().memoryCostBytes()) / (1 << 20);
    state.counters["server_peak_rss_mib"] = bench::residentMegabytesOf(setup.server.pid());
}
BENCHMARK(BM_DiscussionOfPhotos)->Arg(kWidths[0])->Arg(kWidths[1])->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
BENCHMARK_MAIN();
