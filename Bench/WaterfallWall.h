#pragma once

// The new-pictures waterfall (which a theme's wall shares) alone in a window at the screen's
// size, below the bars, with its heights from its own models: what the picture-wall benchmarks
// fill and play. And the process's resident memory, which they sample.
#include "Kit/Core/Clock.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Support/Common.h"
#include "Main/Waterfall/NewPictureCollectionView.h"
#include "Main/Waterfall/NewPictureFlowLayout.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <time.h>
#include <unistd.h>

namespace bench {

// Resident memory now, in MiB.
inline double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A temporary app home whose pictures come from the image cache alone (the picture host is a
// closed port), on the manual clock while it lasts.
struct CachedPicturesHome {
    explicit CachedPicturesHome(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("mirel-" + name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path);
        kit::Paths::setHome(path);
        kit::Clock::useManual();
        kit::RunLoop::main().bindToCurrentThread();
        mirel::AppConfig::shared().pictureBase = "http://127.0.0.1:9/pic/";
    }
    ~CachedPicturesHome()
    {
        kit::Clock::useReal();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    CachedPicturesHome(const CachedPicturesHome&) = delete;
    CachedPicturesHome& operator=(const CachedPicturesHome&) = delete;
    std::filesystem::path path;
};

// The processor time this whole process has used, in seconds (every thread: the decoders too).
inline double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct WaterfallWall {
    class Heights : public mirel::NewPictureFlowLayoutDelegate {
    public:
        std::shared_ptr<mirel::NewPictureCollectionView> grid;
        double heightForItemAtIndexPath(kit::CollectionView&, mirel::NewPictureFlowLayout& layout, const kit::IndexPath& indexPath) override
        {
            return mirel::waterfallItemHeight(*grid->dataList(), indexPath.row, layout.itemWidth());
        }
    };

    WaterfallWall()
        : window(std::make_shared<kit::Window>())
        , heights(std::make_shared<Heights>())
        , layout(std::make_shared<mirel::NewPictureFlowLayout>())
        , pageHeight(mirel::screenHeight() - mirel::topBarsHeight - 40)
    {
        layout->setDelegate(heights);
        grid = std::make_shared<mirel::NewPictureCollectionView>(kit::Rect {0, 0, window->bounds().width(), pageHeight}, layout);
        heights->grid = grid;
        window->addSubview(grid);
        window->makeKeyAndVisible();
    }

    std::shared_ptr<kit::Window> window;
    std::shared_ptr<Heights> heights;
    std::shared_ptr<mirel::NewPictureFlowLayout> layout;
    double pageHeight;
    std::shared_ptr<mirel::NewPictureCollectionView> grid;
};

} // namespace bench
