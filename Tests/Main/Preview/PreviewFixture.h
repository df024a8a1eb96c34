#pragma once

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/NetworkFixture.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Share/QQConnect.h"
#include "Main/Share/WeChatConnect.h"
#include "Main/Support/Common.h"
#include "Main/Widgets/KXPopWindow.h"
#include "Server/CommunityData.h"
#include "Support/HudTexts.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

namespace mirel::test {

// The viewer pushed onto a stack in a window, on the manual clock, against the sample server
// (signed in). Pictures wait in the image cache under their addresses, so pages get them
// without the picture host.
class PreviewFixture : public NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        kit::Clock::useManual();
        resetScreenConstantsForTesting();
        AppConfig::shared().pictureBase = server.pictureBase();
        ticket = server.community().signIn("device-of-the-viewer-tests");
        ASSERT_TRUE(AppSettings::setString(SettingsKeys::ticketStr, ticket));
        kit::ImageCache::shared().resetForTesting();
        WeChatConnect::sharedWeChat().registerWithAppKey("wxAB12", "", std::nullopt);
    }

    void TearDown() override
    {
        viewer.reset();
        nav.reset();
        window.reset();
        QVShareV::resetSingletonForTesting();
        KXPopWindow::resetSharedWindowForTesting();
        kit::ImageDownloader::shared().resetForTesting();
        kit::ImageCache::shared().resetForTesting();
        kit::waitForGlobalQueueIdle();
        kit::RunLoop::main().runPending();
        NetworkFixture::TearDown();
    }

    // A still picture (or an animation of `frames` frames) of w x h points at scale 2.
    static kit::ImagePtr picture(double w, double h, int frames = 1, std::uint32_t colour = 0xFF3060A0u)
    {
        int pw = static_cast<int>(w * 2), ph = static_cast<int>(h * 2);
        if (frames == 1)
            return kit::Image::make(kit::test::makeBitmap(pw, ph, [colour](int, int) { return colour; }), 2);
        std::vector<kit::Bitmap> list;
        for (int i = 0; i < frames; ++i) {
            std::uint32_t shade = 0xFF000000u | static_cast<std::uint32_t>(40 + 20 * i) << 8 | (colour & 0xFF);
            list.push_back(kit::test::makeBitmap(pw, ph, [shade](int, int) { return shade; }));
        }
        return kit::Image::makeAnimated(std::move(list), std::vector<double>(frames, 0.1), 2, 0);
    }

    // The file of a picture: a GIF of an animation, a PNG of a still one.
    static std::string fileOf(const kit::ImagePtr& image)
    {
        return image->isAnimated() ? kit::GifEncoder::encode(*image).value() : kit::PngCodec::encode(image->bitmap()).value();
    }

    // Puts a picture into the cache under the full address of `path`, its file (`bytes`, else the
    // picture encoded) on disk.
    void cachePicture(const std::string& path, kit::ImagePtr image, std::string bytes = {})
    {
        if (bytes.empty())
            bytes = fileOf(image);
        auto& cache = kit::ImageCache::shared();
        cache.storeImage(image, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), cache.keyForUrl(picBaseURL() + path));
    }

    // Feed pictures on the server: `count` of them, the newest first in its pages.
    std::vector<std::int64_t> seedFeed(int count)
    {
        auto& data = server.community().board();
        std::scoped_lock lock(data.mutex());
        data.pictures.clear();
        std::vector<std::int64_t> ids;
        for (int i = 0; i < count; ++i) {
            std::int64_t id = data.nextId();
            data.pictures[id] = server::PictureRecord {id, "feed/" + std::to_string(i) + ".png", 0, 1000 + i};
            ids.push_back(id);
        }
        return ids;
    }

    // A thread of `kind` (1 duel, 2 picture request, 3 discussion) with `replies` replies of one
    // picture each ("t/<n>.png"), and `headPictures` pictures on the head post.
    std::int64_t seedThread(int kind, int replies, int headPictures = 0)
    {
        auto& data = server.community().board();
        std::scoped_lock lock(data.mutex());
        server::PostRecord post;
        post.id = data.nextId();
        post.themeId = data.themes.begin()->first;
        post.author = data.users.begin()->first;
        post.kind = kind;
        post.title = "T";
        post.content = "C";
        for (int i = 0; i < headPictures; ++i)
            post.pics.push_back("h/" + std::to_string(i) + ".png");
        post.time = 1;
        for (int i = 0; i < replies; ++i) {
            server::CommentRecord c;
            c.id = data.nextId();
            c.topicId = post.id;
            c.author = post.author;
            c.content = "r" + std::to_string(i);
            c.pics = {"t/" + std::to_string(i) + ".png"};
            c.time = 10 + i;
            data.comments[c.id] = c;
            post.comments.push_back(c.id);
        }
        themeId = post.themeId;
        data.posts[post.id] = post;
        return post.id;
    }

    // Pushes the viewer (set up by `configure`) onto a stack in a window.
    std::shared_ptr<PreviewViewController> open(const std::function<void(PreviewViewController&)>& configure)
    {
        auto root = std::make_shared<BaseViewController>();
        nav = std::make_shared<BaseNavViewController>(root);
        window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        kit::Window::setMainWindow(window);
        viewer = std::make_shared<PreviewViewController>();
        configure(*viewer);
        nav->pushViewController(viewer, false);
        viewer->view();
        kit::RunLoop::main().advance(0.5);
        return viewer;
    }

    // Feed rows for the given ids, as the feed tab passes them.
    static std::shared_ptr<PreviewList> feedRows(const std::vector<std::int64_t>& ids, int from, int count)
    {
        auto list = std::make_shared<PreviewList>();
        for (int i = from; i < from + count; ++i) {
            auto m = std::make_shared<NewPictureModel>();
            m->picId = ids[i];
            m->url = "feed/" + std::to_string(static_cast<int>(ids.size()) - 1 - i) + ".png";
            list->push_back(m);
        }
        return list;
    }

    kit::Point pagerPoint(double x) const { return {x, 64 + (screenHeight() - 184) / 2}; }

    // A drag across the pager: `pages` > 0 moves towards later pictures. `overshoot` drags that
    // many points further, slowly, so the pager bounces back from an end.
    void dragPages(double dx, double seconds = 0.3)
    {
        double W = screenWidth();
        // (away from the left edge, whose swipe goes back)
        double from = dx < 0 ? W - 20 : 60;
        kit::driver::drag(pagerPoint(from), pagerPoint(from + dx), seconds, 12);
        kit::RunLoop::main().advance(0.6);
    }

    // Taps an act's button and runs until the act has stopped waiting for what it needs (the
    // file; for send and favourite, the key the tap asked for).
    void tapAct(kit::Button& button)
    {
        kit::driver::tap(button);
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return !viewer->isWaiting(); }, 20));
    }

    // Runs until the viewer has no request under way (real replies), then settles.
    void waitForReplies()
    {
        EXPECT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return !viewer->isLoadingFirstPage() && !viewer->isLoadingFurtherPage(); }, 10));
        kit::RunLoop::main().advance(0.3);
    }

    std::vector<server::RecordedRequest> pageRequests()
    {
        std::vector<server::RecordedRequest> out;
        for (auto& r : apiRequests())
            if (r.path.find("news") != std::string::npos || r.path.find("topic") != std::string::npos)
                out.push_back(r);
        return out;
    }

    std::vector<std::string> messagesShown() { return viewer ? hudTexts(*viewer->view(), true) : std::vector<std::string> {}; }

    bool shown(const std::string& text)
    {
        auto all = messagesShown();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    std::string ticket;
    std::int64_t themeId = 0;
    std::shared_ptr<BaseNavViewController> nav;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<PreviewViewController> viewer;
};

} // namespace mirel::test
