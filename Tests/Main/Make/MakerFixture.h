#pragma once

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Make/EditViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Support/HudTexts.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace mirel::test {

// Pictures in the saved-photos album.
inline std::size_t albumFileCount()
{
    std::error_code ec;
    auto dir = kit::PhotoLibrary::shared().savedPhotosAlbumPath();
    std::size_t n = 0;
    if (std::filesystem::is_directory(dir, ec))
        for (auto& e : std::filesystem::directory_iterator(dir, ec))
            n += e.is_regular_file();
    return n;
}

inline std::size_t madeRowCount()
{
    auto rows = SQLiteManager::shareSQLiteManager().findAllMadeManager();
    return rows ? rows->size() : 0;
}

// The caption maker pushed onto a stack in a window, on the manual clock. The template picture
// waits in the image cache under its address, so the maker's download is answered from there
// without the network; without one the download fails at once (the picture host is a closed
// port).
class MakerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::Clock::useManual();
        AppConfig::shared().pictureBase = "http://127.0.0.1:1/pic/";
    }

    void TearDown() override
    {
        kit::ImageDownloader::shared().resetForTesting();
        kit::ImageCache::shared().resetForTesting();
        kit::waitForGlobalQueueIdle();
        kit::RunLoop::main().runPending();
        kit::Clock::useReal();
        AppConfig::shared() = AppConfig();
        kit::Screen::main().setProfile(kit::Screen::defaultProfile());
        resetScreenConstantsForTesting();
    }

    void useProfile(const char* name)
    {
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(name));
        resetScreenConstantsForTesting();
    }

    // A root screen in a navigation stack in a shown window, for a screen to be pushed onto.
    void makeStack()
    {
        root = std::make_shared<BaseViewController>();
        nav = std::make_shared<BaseNavViewController>(root);
        window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }

    struct Inputs {
        std::string json = "[40, 100, 240, 160]";
        std::string text = "我太难了";
        std::int32_t style = 0;
        bool gif = false;
        bool playTag = false;
        std::vector<std::string> suggestions {"就这？", "你说啥我听不见"};
    };

    // Makes the stack and pushes a maker with the inputs, as a template tap does, and waits
    // for its download to end: with `image` (and `bytes`) when given, else with an error. An
    // animated template's bytes are the GIF of its frames unless given; its first frame is
    // waited for.
    std::shared_ptr<EditViewController> open(const Inputs& in, kit::ImagePtr image = nullptr, std::string bytes = {})
    {
        std::string path = in.gif ? "art/anim/2003.gif" : "art/tpl/1001.png";
        if (image && bytes.empty() && in.gif) {
            auto gif = kit::GifEncoder::encode(image->frames(), std::vector<double>(image->frames().size(), 0.1), 0);
            EXPECT_TRUE(gif);
            bytes = gif.value_or(std::string());
        }
        if (bytes.empty())
            bytes = "bytes";
        if (image) {
            auto& cache = kit::ImageCache::shared();
            cache.storeImage(image, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), cache.keyForUrl(picBaseURL() + path));
        }
        makeStack();
        auto maker = std::make_shared<EditViewController>();
        maker->duelingImageTitle = "熊猫头·我太难了";
        maker->titleLabelRectArray = kit::Json::parse(in.json);
        maker->titleTextArray = in.suggestions;
        maker->imageUrlStr = path;
        maker->text = in.text;
        maker->templateId = 1001;
        maker->style = in.style;
        maker->is_gif = in.gif;
        maker->playTag = in.playTag;
        nav->pushViewController(maker, false);
        maker->view();
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return maker->isPush(); }, 10)) << "the download never ended";
        if (in.gif && image) {
            EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return maker->stillImage() != nullptr; }, 10)) << "no first frame";
        }
        kit::RunLoop::main().advance(0.5);
        return maker;
    }

    // A picture of `w` x `h` points at scale 2 (`frames` frames of 0.1 s, each its own shade).
    static kit::ImagePtr picture(double w, double h, int frames = 1)
    {
        int pw = static_cast<int>(w * 2), ph = static_cast<int>(h * 2);
        if (frames == 1)
            return kit::Image::make(kit::test::makeBitmap(pw, ph, [](int, int) { return 0xFF3060A0u; }), 2);
        std::vector<kit::Bitmap> list;
        for (int i = 0; i < frames; ++i) {
            std::uint32_t shade = 0xFF000000u | static_cast<std::uint32_t>(40 + 20 * i) << 8 | 0x80u;
            list.push_back(kit::test::makeBitmap(pw, ph, [shade](int, int) { return shade; }));
        }
        return kit::Image::makeAnimated(std::move(list), std::vector<double>(frames, 0.1), 2, 0);
    }

    kit::test::TemporaryHome home;
    std::shared_ptr<BaseViewController> root;
    std::shared_ptr<BaseNavViewController> nav;
    std::shared_ptr<kit::Window> window;
};

} // namespace mirel::test
