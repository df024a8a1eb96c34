// The picture viewer opened on one picture, as a program of its own, so its peak memory can be
// read as a whole process (through PeakMemory, or from the figures it prints):
//
//   ViewerOpenJob IN [PLAY-SECONDS]
//       in a fresh app home on the 375 x 667 screen at scale 2: the picture's file in the image
//       cache's disk store under its address on the picture host (as a thread's cell leaves it),
//       the viewer pushed on that one picture as a long press on a reply pushes it, and the run
//       loop turned until the page shows its picture (or the failure picture) and the viewer has
//       the file an act takes; then, given PLAY-SECONDS, the page painted whenever its next frame
//       is due, as a host paints it, for that long. Prints what the page shows, whether it plays,
//       and the resident memory then and at its peak.
//   ViewerOpenJob none
//       the same viewer on a list with no picture: the baseline the pictures are weighed against.
#include "Kit/Core/Clock.h"
#include "Kit/Core/Memory.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Support/Common.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

double residentMiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::string(field).size()) / 1024;
    return 0;
}

// The page's picture view painted as a host paints it, whenever its next change is due.
void play(kit::ImageView& view, double seconds)
{
    kit::Bitmap pixels = kit::Bitmap::make(static_cast<int>(view.width() * 2) + 1, static_cast<int>(view.height() * 2) + 1);
    const double start = kit::Clock::now();
    std::uint64_t painted = ~std::uint64_t {0};
    double due = start;
    while (kit::Clock::now() - start < seconds) {
        const double now = kit::Clock::now();
        if (now >= due || view.displayVersion() != painted) {
            painted = view.displayVersion();
            due = view.nextContentChange(now);
            kit::Canvas canvas(pixels, 2.0);
            view.draw(canvas, view.bounds());
            continue;
        }
        const double until = std::min(due, start + seconds);
        kit::RunLoop::main().runUntil([&] { return kit::Clock::now() >= until || view.displayVersion() != painted; }, until - now + 0.05);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s IN [PLAY-SECONDS] | none\n", argv[0]);
        return 2;
    }
    const std::string in = argv[1];
    const bool none = in == "none";
    kit::giveBackLargeBuffers(); // as the app's start does
    const auto home = std::filesystem::temp_directory_path() / ("viewer-open-job-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    kit::Paths::setHome(home);
    kit::Screen::main().setProfile(*kit::Screen::profileNamed("375x667"));
    mirel::resetScreenConstantsForTesting();
    int status = 1;
    {
        mirel::AppConfig::shared().pictureBase = "http://127.0.0.1:1/pic/";
        const std::string path = "reply/bench";
        if (!none) {
            // Copied into the disk store without passing through this process's memory.
            auto& cache = kit::ImageCache::shared();
            const auto stored = cache.diskPathForKey(kit::ImageCache::keyForUrl(mirel::picBaseURL() + path));
            std::filesystem::create_directories(stored.parent_path());
            std::filesystem::copy_file(in, stored, std::filesystem::copy_options::overwrite_existing);
        }
        auto nav = std::make_shared<mirel::BaseNavViewController>(std::make_shared<mirel::BaseViewController>());
        auto window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto viewer = std::make_shared<mirel::PreviewViewController>();
        if (!none) {
            auto row = std::make_shared<mirel::DuelDetailComListModel>();
            row->emotionString = path;
            viewer->dataList->push_back(row);
            viewer->imageNameUrl = mirel::picBaseURL() + path;
        }
        nav->pushViewController(viewer, false);
        viewer->view();
        auto& loop = kit::RunLoop::main();
        const auto failure = kit::Image::named("loading2_detail.png");
        std::shared_ptr<mirel::HorizontalTableViewCell> page;
        loop.runUntil([&] {
            for (auto& cell : viewer->horizontalTableView->visibleCells())
                page = std::dynamic_pointer_cast<mirel::HorizontalTableViewCell>(cell);
            return none || (page && (page->img == failure || viewer->hasPicture()) && (viewer->hasFile() || page->img == failure));
        }, 60);
        kit::waitForGlobalQueueIdle();
        loop.runPending();
        std::string shown = none ? "nothing" : !page ? "no page" : page->img == failure ? "the failure picture" : "its picture";
        if (page && page->img && page->img != failure)
            shown += " (" + std::to_string(page->img->pixelWidth()) + " x " + std::to_string(page->img->pixelHeight()) + " pixels)";
        const bool plays = page && page->previewImgView()->playback();
        if (plays && argc > 2)
            play(*page->previewImgView(), std::atof(argv[2]));
        std::printf("viewer open on %s: shows %s%s, the file %s; resident %.1f MiB, peak %.1f MiB\n", none ? "nothing" : in.c_str(),
            shown.c_str(), plays ? ", playing" : "", viewer->hasFile() ? "at hand" : "not at hand", residentMiB("VmRSS:"), residentMiB("VmHWM:"));
        status = 0;
        kit::Window::resetForTesting();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return status;
}
