// A discussion of twenty floors, each with one camera photo, opened and scrolled to its last floor
// until every line shows its picture: the process's peak resident memory, for 24-megapixel photos
// (6000 x 4000, as a phone takes them) against small ones (800 x 600). Run each case in a process
// of its own, so each peak is its own:
//
//   DiscussionPhotosBench --benchmark_filter=BM_DiscussionOfPhotos/800
//   DiscussionPhotosBench --benchmark_filter=BM_DiscussionOfPhotos/6000
//
// The photos are one file served at twenty addresses (its path with a query), so the server keeps
// one copy whatever the size and every line loads, decodes and keeps its own.
#include "Bench/BenchSupport.h"
#include "Kit/Core/Clock.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Discuss/DisCussCommentTableViewCell.h"
#include "Main/Discuss/DiscussViewController.h"
#include "Main/Discuss/DiscussionOpening.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Support/PictureAddress.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kBenchTopic = 1786000000000001017;
constexpr int kFloors = 20;

double peakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    return 0;
}

// A photo-like JPEG at quality 0.9 (noise over smooth colour, as a camera's), written a row at a
// time from one repeated tile so no bitmap of the whole is made here.
std::string cameraPhoto(int width, int height)
{
    const int tile = 512;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(tile) * tile);
    std::uint32_t seed = 7;
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int n = static_cast<int>(seed >> 28);
            const auto r = static_cast<std::uint32_t>(std::min(255, x / 2 + n)), g = static_cast<std::uint32_t>(std::min(255, y / 2 + n));
            const auto b = static_cast<std::uint32_t>(128 + 100 * std::sin((x + y) * 0.02));
            pixels[static_cast<std::size_t>(y) * tile + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    std::string out;
    auto encoder = kit::JpegCodec::RowEncoder::start(width, height, 0.9, [&](std::string_view bytes) { out.append(bytes); });
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[static_cast<std::size_t>(x)] = pixels[static_cast<std::size_t>(y % tile) * tile + x % tile];
        (void)(*encoder)->writeRow(reinterpret_cast<const std::uint8_t*>(row.data()));
    }
    (void)(*encoder)->finish();
    return out;
}

struct PhotosSetup : bench::ServerHome {
    explicit PhotosSetup(int width, int height)
        : ServerHome("discussion-photos")
    {
        mirel::AppConfig config;
        (void)config.setApiUrl(server.apiBase());
        mirel::AppConfig::shared() = config;
        const std::string ticket = server.community().signIn("bench-device");
        mirel::AppSettings::setString(mirel::SettingsKeys::ticketStr, ticket);
        const std::string address = mirel::pictureAddress("art/photo/camera.jpg");
        std::string photo = cameraPhoto(width, height);
        photoBytes = photo.size();
        server.setMisbehaviourForTesting(address.substr(address.find('/', address.find("//") + 2)), {.contentType = "image/jpeg", .body = std::move(photo)});
        kit::Json floors = kit::Json::array();
        for (int i = 0; i < kFloors; ++i)
            floors.push_back({{"id", 9100000 + i}, {"commenter_info", {{"id", 10000 + i}, {"name", "拍照的人" + std::to_string(i)}, {"role", "user"}, {"avatar", ""}}},
                {"publish_time", 1786000000000}, {"is_like", 0}, {"like_num", 0}, {"floor", i + 1},
                {"emotions", kit::Json::array({"art/photo/camera.jpg?n=" + std::to_string(i)})}});
        kit::Json thread = {{"rt", 1}, {"message", ""}, {"theme_id", 1}, {"last_id", -1},
            {"post_info", {{"id", kBenchTopic}, {"title", "二十张照片"}, {"content", "手机拍的"}, {"time", 1786000000000}, {"is_like", 0},
                              {"like_count", 0}, {"emotions", kit::Json::array()},
                              {"commenter_info", {{"id", 10003}, {"name", "楼主"}, {"role", "founder"}, {"avatar", ""}}}}},
            {"comment_list", floors}};
        server.setMisbehaviourForTesting("/api/theme/topic/" + std::to_string(kBenchTopic) + "/new_type",
            {.contentType = "application/json", .body = thread.dump()});
    }
    std::size_t photoBytes = 0;
};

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
    const int width = static_cast<int>(state.range(0)), height = width * 2 / 3;
    PhotosSetup setup(width, height);
    const double before = peakResidentMiB();
    int shown = 0;
    for (auto _ : state) {
        auto window = std::make_shared<kit::Window>();
        auto nav = std::make_shared<kit::NavigationController>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        mirel::PostListModel post;
        post.postListModelId = kBenchTopic;
        post.type = mirel::DiscussKindDiscussion;
        auto page = mirel::openDiscussion(*nav, post, 1, "斗图大会");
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
    state.counters["pictures_shown"] = shown;
    state.counters["photo_file_mib"] = static_cast<double>(setup.photoBytes) / (1 << 20);
    state.counters["peak_rss_mib"] = peakResidentMiB();
    state.counters["peak_over_setup_mib"] = peakResidentMiB() - before;
    state.counters["budget_peak_mib"] = static_cast<double>(kit::PixelBudget::shared().peak()) / (1 << 20);
}
BENCHMARK(BM_DiscussionOfPhotos)->Arg(800)->Arg(6000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
BENCHMARK_MAIN();
