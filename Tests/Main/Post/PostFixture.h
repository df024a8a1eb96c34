/*
 * Drives the new-post screen as a user would and reads back what the sample server received. A
 * test calls open first, makes album files with albumPicture or damagedPicture, hands them to pick
 * and sends with publishAndWait; results then come from the server's recorded requests, its board
 * and its stored pictures. The screen, navigation stack and window are members filled by open, so
 * presented and huds need it to have run. Waits pump the main run loop until a condition holds or
 * a time limit passes.
 */
#pragma once

#include "Kit/Core/Clock.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/Weak.h"
#include "Kit/Device/PhotoAsset.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Navigation/AlertController.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/WrapperFixture.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Post/FatieViewController.h"
#include "Main/Screens/BaseNavViewController.h"
#include "Main/Screens/BaseViewController.h"
#include "Server/CommunityData.h"
#include "Support/HudTexts.h"
#include "Support/PictureSupport.h"
#include "Support/WindowTeardown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace mirel::test {

// The new-post screen pushed over a plain screen, signed in against the sample server, with an
// album of pictures of distinct colours to choose from.
class PostFixture : public WrapperFixture {
protected:
    void SetUp() override
    {
        WrapperFixture::SetUp();
        AppSettings::setBool(SettingsKeys::firstSendBBS, true);
        auto user = std::make_shared<UserInfoModel>();
        user->name = "发帖测试者";
        LoginModel::shareLoginModel().userInfoModel = user;
        // The picker is shared by the whole process, so state from an earlier test would otherwise
        // carry over into this one.
        QPImagePickerController::resetSharedForTesting();
    }

    void TearDown() override
    {
        // The fixture lets go of its controllers before the window is closed and drained, and the
        // base goes down last, the reverse of setting up. A test that still holds its own
        // shared_ptr to the screen keeps it alive past this point.
        screen.reset();
        root.reset();
        nav.reset();
        closeWindowAndDrain(window);
        WrapperFixture::TearDown();
    }

    // Pushes a new-post screen set up by `configure` and waits for its followed themes.
    FatieViewController& open(const std::function<void(FatieViewController&)>& configure = {})
    {
        root = std::make_shared<BaseViewController>();
        nav = std::make_shared<BaseNavViewController>(root);
        window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        screen = std::make_shared<FatieViewController>();
        // Runs before the push, so the values it sets are in place when the navigation stack takes
        // the screen.
        if (configure)
            configure(*screen);
        nav->pushViewController(screen, false);
        kit::Window::layoutAllWindows();
        // The request is recorded once the server has it, which can be before its reply is
        // handled; the settle after it gives the reply time to reach the screen.
        waitFor([&] { return requestsTo("/area/theme/index") > 0; });
        settle(0.2);
        // The reference is borrowed from the screen member: it is good until TearDown or another
        // call of open, unless the test holds a shared_ptr too.
        return *screen;
    }

    // An album picture of one colour; `animated` gives a GIF of two frames.
    kit::PhotoAssetPtr albumPicture(std::uint32_t colour, bool animated = false)
    {
        namespace fs = std::filesystem;
        const fs::path album = kit::PhotoLibrary::shared().rootPath() / "Posting";
        fs::create_directories(album);
        auto block = [&](std::uint32_t c) { return kit::test::makeBitmap(36, 28, [c](int, int) { return c; }); };
        // The second GIF frame is opaque black whatever the colour, so the two frames differ
        // unless colour is itself black. Each frame is given 0.1.
        std::string bytes = animated ? *kit::GifEncoder::encode({block(colour), block(0xFF000000u)}, {0.1, 0.1}, 0) : *kit::PngCodec::encode(block(colour));
        char name[32];
        // The counter goes up for both kinds of file, so names differ within a test: a first PNG
        // is IMG_0001.png and a GIF after it IMG_0002.gif.
        std::snprintf(name, sizeof name, "IMG_%04d.%s", ++m_pictures, animated ? "gif" : "png");
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before the asset is made from it.
        std::ofstream(album / name, std::ios::binary) << bytes;
        return std::make_shared<kit::PhotoAsset>(album / name, "Posting", kit::PhotoAsset::Kind::Photo);
    }

    // A file in the album that is not a picture at all.
    kit::PhotoAssetPtr damagedPicture()
    {
        namespace fs = std::filesystem;
        const fs::path album = kit::PhotoLibrary::shared().rootPath() / "Posting";
        fs::create_directories(album);
        // Shares the counter with albumPicture but adds 9000, which sets the name apart: after one
        // good picture this is IMG_9002.png.
        const fs::path file = album / ("IMG_" + std::to_string(++m_pictures + 9000) + ".png");
        // The eight bytes of the PNG signature are right and plain text follows, so a look at the
        // signature alone takes it for a PNG while decoding it cannot work.
        std::ofstream(file, std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
        return std::make_shared<kit::PhotoAsset>(file, "Posting", kit::PhotoAsset::Kind::Photo);
    }

    static std::string bytesOf(const kit::PhotoAssetPtr& asset) { return asset->bytes().value_or(""); }

    // The picker's answer, as if the user had ticked `assets` and tapped done; waits for the grid.
    void pick(FatieViewController& post, const std::vector<kit::PhotoAssetPtr>& assets)
    {
        post.pickerDidFinish(assets);
        // A failed ASSERT leaves this helper only, not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !post.isRebuildingGrid(); }, 10));
        kit::RunLoop::main().runPending();
    }

    void typeTitle(FatieViewController& post, const std::string& text)
    {
        post.titleTextField()->setText(text);
        // Posted by hand with the field as sender, so that observers of the text change hear of it
        // as they would from typing.
        kit::NotificationCenter::defaultCenter().post(kit::TextField::textDidChangeNotification, post.titleTextField().get());
    }

    bool waitFor(const std::function<bool()>& condition, double seconds = 20)
    {
        return kit::RunLoop::main().runUntil(condition, seconds);
    }

    // Publishes and waits for the outcome (the screen no longer posting).
    bool publishAndWait(FatieViewController& post)
    {
        post.publishAction();
        // True means the screen is not posting, not that the post succeeded: if publishAction
        // starts nothing, the wait ends at once. False means it was still posting after 20
        // seconds.
        bool ended = waitFor([&] { return !post.isPosting(); });
        settle(0.15);
        return ended;
    }

    std::size_t requestsTo(const std::string& pathPart)
    {
        auto all = apiRequests();
        // Matches any part of the path, so a short pathPart also counts longer paths that contain
        // it.
        return static_cast<std::size_t>(std::ranges::count_if(all, [&](const server::RecordedRequest& r) { return r.path.find(pathPart) != std::string::npos; }));
    }

    // The usage events sent so far, as (action, message).
    std::vector<std::pair<std::string, std::string>> usageEvents()
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (auto& request : server.requestsTo("/log/collect/action")) {
            for (auto& part : request.parts) {
                auto body = kit::parseJson(part.content);
                // Parts that are not a JSON array are passed over. A record without a field gives
                // an empty string for it: [{"action":"a"}] becomes ("a", "").
                if (!body || !body->is_array())
                    continue;
                for (auto& record : *body)
                    out.emplace_back(record.value("action", ""), record.value("message", ""));
            }
        }
        return out;
    }
    std::size_t eventCount(const std::string& action)
    {
        auto events = usageEvents();
        return static_cast<std::size_t>(std::ranges::count_if(events, [&](auto& e) { return e.first == action; }));
    }

    // The newest post on the server.
    std::optional<server::PostRecord> newestPost()
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        if (board.posts.empty())
            return std::nullopt;
        // The last entry has the highest key. It is returned as a copy, so the caller can read it
        // after the lock is released.
        return board.posts.rbegin()->second;
    }
    std::size_t postCount()
    {
        auto& board = server.community().board();
        std::scoped_lock lock(board.mutex());
        return board.posts.size();
    }
    // The bytes the server keeps for a posted picture.
    std::string storedBytes(const std::string& path)
    {
        auto picture = server.community().picture(path);
        return picture ? picture->bytes : std::string();
    }

    // What the screen presents (modal screens sit on its navigation stack).
    std::shared_ptr<kit::ViewController> presented()
    {
        // Asks the screen first and falls back to the navigation stack.
        return screen->presentedViewController() ? screen->presentedViewController() : nav->presentedViewController();
    }

    std::vector<std::string> huds() { return hudTexts(*screen->view()); }
    static std::size_t count(const std::vector<std::string>& texts, const std::string& text)
    {
        return static_cast<std::size_t>(std::ranges::count(texts, text));
    }

    std::shared_ptr<BaseViewController> root;
    std::shared_ptr<BaseNavViewController> nav;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<FatieViewController> screen;

private:
    int m_pictures = 0;
};

} // namespace mirel::test
