#include "Kit/Core/Files.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/Paths.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Services/ServiceSettings.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Network/NetworkFixture.h"
#include "Support/PictureSupport.h"
#include "Main/Share/QQConnect.h"
#include "Main/Share/StandardShare.h"
#include "Main/Share/WeChatConnect.h"
#include "Main/Support/PictureFileAct.h"
#include "Support/HudTexts.h"
#include "Main/Support/Common.h"
#include "Main/Widgets/KXPopWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirel;

namespace {
constexpr const char* kKey = "0A1B2C3D.png";

kit::ImagePtr still()
{
    kit::Bitmap bitmap = kit::Bitmap::make(64, 48);
    for (auto& byte : bitmap.pixels)
        byte = 0xC0;
    return kit::Image::make(std::move(bitmap), 2);
}

kit::ImagePtr animated()
{
    return kit::Image::makeAnimated(std::vector<kit::Bitmap>(4, kit::Bitmap::make(64, 48)), {0.1, 0.1, 0.1, 0.1}, 2);
}

std::string gifOfFourFrames()
{
    return kit::GifEncoder::encode(std::vector<kit::Bitmap>(4, kit::Bitmap::make(64, 48)), {0.1, 0.1, 0.1, 0.1}, 0).value();
}

std::string pngOf(const kit::ImagePtr& image)
{
    return kit::PngCodec::encode(image->bitmap()).value();
}

kit::PictureFile fileOf(const std::string& bytes, std::string address = kKey)
{
    return {std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), std::move(address)};
}

kit::Json readShareJson(const std::filesystem::path& path)
{
    auto text = kit::readFile(path);
    return text ? kit::parseJson(*text).value_or(kit::Json()) : kit::Json();
}
} // namespace

class StandardShareTest : public mirel::test::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        kit::Clock::useManual(); // heads-up messages and fades on the manual clock; replies still arrive
        resetScreenConstantsForTesting();
        shell = std::make_shared<kit::Window>();
        shell->makeKeyAndVisible();
        kit::Window::setMainWindow(shell);
        screen = std::make_shared<kit::View>(kit::Rect {0, 0, 375, 667});
        shell->addSubview(screen);
        WeChatConnect::sharedWeChat().registerWithAppKey("wxAB12", "", std::nullopt);
        QQConnect::sharedInstance().registerWithAppKey("100200300", "", std::nullopt);
        kit::Json record = {{"qq_accessToken", "TOKEN"}, {"qq_uid", "UID"}, {"qq_expires", kit::Clock::wallNow() + 3600}};
        ASSERT_TRUE(kit::Keychain::set(QQConnect::storedSignInKey, record.dump()));
        kit::ImageCache::shared().resetForTesting();
        kit::ImageCache::shared().storeImage(animated(), std::vector<std::uint8_t>(gif.begin(), gif.end()), kKey);
    }
    void TearDown() override
    {
        kit::ImageCache::shared().resetForTesting();
        QVShareV::resetSingletonForTesting();
        KXPopWindow::resetSharedWindowForTesting();
        NetworkFixture::TearDown();
    }

    // A picture whose file is `file` (its bytes, or only its address), shown as `image`.
    StandardShare::Picture pictureOf(kit::PictureFile file, kit::ImagePtr image, bool confirmsSave = true)
    {
        return {std::move(file), std::move(image), "http://pic/made.png", confirmsSave, screen};
    }
    StandardShare::Picture animation(bool confirmsSave = true) { return pictureOf(fileOf(gif), animated(), confirmsSave); }
    StandardShare::Picture photo(bool confirmsSave = true) { return pictureOf(fileOf(png), still(), confirmsSave); }
    std::vector<kit::Json> sent()
    {
        std::vector<kit::Json> out;
        for (const auto& path : kit::Outbox::messages())
            out.push_back(readShareJson(path));
        return out;
    }
    std::vector<std::string> messagesOnScreen()
    {
        std::vector<std::string> out;
        for (auto& view : screen->subviews())
            if (auto hud = std::dynamic_pointer_cast<kit::ProgressHud>(view); hud && hud->mode() != kit::ProgressHud::Mode::Indeterminate)
                out.push_back(hud->labelText());
        return out;
    }
    std::vector<std::filesystem::path> albumFiles()
    {
        std::vector<std::filesystem::path> out;
        std::error_code ec;
        for (auto& entry : std::filesystem::directory_iterator(kit::PhotoLibrary::shared().savedPhotosAlbumPath(), ec))
            out.push_back(entry.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Waits for the album write to report back.
    void waitForMessage()
    {
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return !messagesOnScreen().empty(); }, 10));
    }

    bool loadingSignShown()
    {
        for (auto& view : screen->subviews())
            if (auto hud = std::dynamic_pointer_cast<kit::ProgressHud>(view); hud && hud->mode() == kit::ProgressHud::Mode::Indeterminate)
                return true;
        return false;
    }

    kit::WindowPtr shell;
    std::shared_ptr<kit::View> screen;
    std::string gif = gifOfFourFrames();
    std::string png = pngOf(still());
};

// The payload is the file's bytes as they are, whatever the screen shows: a GIF as an animation
// even when only its first frame is shown, a PNG or JPEG as itself; the thumbnail is what is
// shown, and making the payload decodes nothing.
TEST_F(StandardShareTest, ThePayloadIsTheFile)
{
    const std::string jpeg = kit::JpegCodec::encode(kit::test::makeBitmap(900, 600, [](int x, int) { return 0xFF000000u | x; }), 0.8).value();
    auto firstFrame = still();
    struct Case {
        std::string name;
        std::string bytes;
        kit::ImagePtr shown;
        std::int64_t type;
        std::string desc;
    } cases[] = {
        {"a GIF shown as its first frame", gif, firstFrame, ShareKitObject::AnimatedPicture, "分享gif"},
        {"a PNG", png, firstFrame, ShareKitObject::Picture, "分享图片"},
        {"a JPEG, nothing shown", jpeg, nullptr, ShareKitObject::Picture, "分享图片"},
        {"no bytes", "", firstFrame, ShareKitObject::Picture, "分享图片"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShareKitObject object = StandardShare::makeObject(pictureOf(c.bytes.empty() ? kit::PictureFile {} : fileOf(c.bytes), c.shown));
        EXPECT_EQ(object.type, c.type);
        EXPECT_EQ(object.title, "分享图片 ");
        EXPECT_EQ(object.desc, c.desc);
        EXPECT_EQ(object.imageData, c.bytes);
        EXPECT_EQ(object.img, c.shown);
    }
}

// A share made before the screen shows its picture waits for the thumbnail, read small from the
// file on the worker pool (never on the main thread, where a large file took a third of a
// second), then sends the file's bytes with it; bytes that do not decode go without one. A
// screen gone meanwhile sends nothing.
TEST_F(StandardShareTest, WithNothingShownTheThumbnailIsMadeOffTheMainThread)
{
    const std::string jpeg = kit::JpegCodec::encode(kit::test::makeBitmap(900, 600, [](int x, int) { return 0xFF000000u | x; }), 0.8).value();
    const std::string tall = kit::test::ordinaryGif(200, 1200, 0x2040A0, 0xA04020, 3);
    struct Case {
        std::string name, bytes;
        double ratio; // the thumbnail's width over its height; 0: none
    } cases[] = {
        {"a 900 x 600 JPEG", jpeg, 1.5},
        {"a tall GIF", tall, 1.0 / 6},
        {"bytes that are no picture", "GIF89a but no more", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = kit::Outbox::messages().size();
        StandardShare::handler(pictureOf(fileOf(c.bytes), nullptr))(ShareTypeWeChat);
        EXPECT_EQ(kit::Outbox::messages().size(), before) << "the thumbnail is still being made";
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return kit::Outbox::messages().size() == before + 1; }, 10));
        kit::Json m = sent().back();
        EXPECT_EQ(kit::readFile(kit::Paths::outbox() / m["pictureFile"].get<std::string>()), c.bytes);
        if (c.ratio > 0) {
            ASSERT_TRUE(m.contains("thumb"));
            const double w = m["thumb"]["width"].get<double>(), h = m["thumb"]["height"].get<double>();
            EXPECT_LE(std::max(w, h), 240) << "read small";
            EXPECT_GE(std::max(w, h), 60);
            EXPECT_NEAR(w / h, c.ratio, 0.05 * c.ratio);
        } else {
            EXPECT_FALSE(m.contains("thumb"));
        }
    }

    auto gone = std::make_shared<kit::View>(kit::Rect {0, 0, 375, 667});
    shell->addSubview(gone);
    StandardShare::Picture picture = pictureOf(fileOf(jpeg), nullptr);
    picture.view = gone;
    const std::size_t before = kit::Outbox::messages().size();
    StandardShare::handler(picture)(ShareTypeWeChat);
    gone->removeFromSuperview();
    gone.reset();
    kit::waitForGlobalQueueIdle();
    settle();
    EXPECT_EQ(kit::Outbox::messages().size(), before);
}

TEST_F(StandardShareTest, EachTagSharesToItsTargetAndSendsItsEvent)
{
    struct Case {
        std::int64_t tag;
        std::string service, target, kind, event;
    } cases[] = {
        {2, "wechat", "session", "emoticon", "emotion_page_send_to_wx"},
        {3, "wechat", "timeline", "emoticon", "emotion_page_send_to_moment"},
        {4, "qq", "chat", "image", "emotion_page_send_to_qq"},
        {5, "qq", "chat", "image", "emotion_page_send_to_qzone"}, // an animation goes to the chat target
    };
    auto handler = StandardShare::handler(animation());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        handler(c.tag);
        auto messages = sent();
        ASSERT_FALSE(messages.empty());
        const kit::Json& m = messages.back();
        EXPECT_EQ(m["service"], c.service);
        EXPECT_EQ(m["target"], c.target);
        EXPECT_EQ(c.service == "wechat" ? m["media"]["kind"] : m["kind"], c.kind);
        EXPECT_EQ(m["description"], "分享gif");
        EXPECT_EQ(kit::readFile(kit::Paths::outbox() / m["pictureFile"].get<std::string>()), gif);
    }
    EXPECT_EQ(kit::Outbox::messages().size(), 4u);
    handler(7); // not a button: nothing, no event
    handler(0);
    ASSERT_TRUE(waitForEvents(4));
    settle();
    std::vector<std::pair<std::string, std::string>> expected;
    for (const Case& c : cases)
        expected.emplace_back(c.event, "http://pic/made.png");
    // Each event is its own post, so they may reach the collector in any order.
    auto received = events();
    std::sort(received.begin(), received.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);
    EXPECT_EQ(kit::Outbox::messages().size(), 4u);
}

TEST_F(StandardShareTest, ASaveReportsWhatTheAlbumDid)
{
    // A still picture's file goes in as it is; "保存成功" only where the screen confirms saves.
    StandardShare::handler(photo())(ShareTypeSaveToAlbum);
    waitForMessage();
    EXPECT_EQ(messagesOnScreen(), std::vector<std::string> {"保存成功"});
    ASSERT_EQ(albumFiles().size(), 1u);
    EXPECT_EQ(albumFiles()[0].extension(), ".png");
    EXPECT_EQ(kit::readFile(albumFiles()[0]), png);

    // An animation goes in as its own bytes, so the album keeps the frames.
    kit::RunLoop::main().advance(2);
    StandardShare::handler(animation(false))(ShareTypeSaveToAlbum);
    // Until the write is renamed into place, the album holds its temporary file: the folder
    // removed below while that stands would fail this save.
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] {
        auto files = albumFiles();
        return files.size() == 2 && files[1].extension() == ".gif" && kit::readFile(files[1]) == gif;
    }, 10));
    settle();
    EXPECT_TRUE(messagesOnScreen().empty());
    ASSERT_EQ(albumFiles().size(), 2u);
    EXPECT_EQ(kit::readFile(albumFiles()[1]), gif);

    // An album that cannot be written: "保存失败", whether or not the screen confirms saves.
    for (bool confirms : {true, false}) {
        std::filesystem::remove_all(kit::PhotoLibrary::shared().rootPath());
        std::filesystem::create_directories(kit::PhotoLibrary::shared().rootPath());
        ASSERT_TRUE(kit::writeFileAtomically(kit::PhotoLibrary::shared().savedPhotosAlbumPath(), "in the way"));
        kit::RunLoop::main().advance(2);
        StandardShare::handler(photo(confirms))(ShareTypeSaveToAlbum);
        waitForMessage();
        EXPECT_EQ(messagesOnScreen(), std::vector<std::string> {"保存失败"});
        std::filesystem::remove(kit::PhotoLibrary::shared().savedPhotosAlbumPath());
    }
    ASSERT_TRUE(waitForEvents(4));
    for (const auto& event : events())
        EXPECT_EQ(event.first, "emotion_page_save_to_local");
}

// A screen that has only the file's address (its cell held a first frame): the act waits for the
// bytes under the loading sign, from the cache or the picture host, then sends or saves exactly
// them. A file that cannot be had is said, and nothing is sent, saved or logged.
TEST_F(StandardShareTest, AnAddressIsFetchedBeforeTheAct)
{
    const std::string hosted = kit::GifEncoder::encode(std::vector<kit::Bitmap>(3, kit::Bitmap::make(90, 70)), {0.1, 0.1, 0.1}, 0).value();
    ASSERT_TRUE(server.community().storePicture("g/hosted.gif", server::StoredPicture {hosted, "image/gif"}));
    struct Case {
        std::string name, address, expected;
        std::int64_t tag;
    } cases[] = {
        {"a made picture's key, saved", kKey, gif, ShareTypeSaveToAlbum},
        {"the picture host, saved", server.pictureBase() + "g/hosted.gif", hosted, ShareTypeSaveToAlbum},
        {"the picture host, sent", server.pictureBase() + "g/hosted.gif", hosted, ShareTypeWeChat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t saved = albumFiles().size(), sentBefore = kit::Outbox::messages().size();
        StandardShare::handler(pictureOf(kit::PictureFile {nullptr, c.address}, still(), false))(c.tag);
        EXPECT_TRUE(loadingSignShown());
        EXPECT_EQ(albumFiles().size() + kit::Outbox::messages().size(), saved + sentBefore) << "nothing before the bytes";
        if (c.tag == ShareTypeSaveToAlbum) {
            // (the album writes a temporary file first: the saved file is the one holding the bytes)
            EXPECT_TRUE(kit::RunLoop::main().runUntil([&] {
                auto files = albumFiles();
                return std::any_of(files.begin(), files.end(), [&](const auto& f) { return kit::readFile(f) == c.expected; });
            }, 10));
            EXPECT_EQ(albumFiles().size(), saved + 1);
        } else {
            ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return kit::Outbox::messages().size() == sentBefore + 1; }, 10));
            kit::Json m = sent().back();
            EXPECT_EQ(m["media"]["kind"], "emoticon");
            EXPECT_EQ(kit::readFile(kit::Paths::outbox() / m["pictureFile"].get<std::string>()), c.expected);
        }
        kit::RunLoop::main().advance(1);
        EXPECT_FALSE(loadingSignShown());
    }
    ASSERT_TRUE(waitForEvents(3));
    settle();

    // Not on the host, not a picture, not in the cache: said, nothing saved, sent or logged.
    ASSERT_TRUE(server.community().storePicture("g/text.gif", server::StoredPicture {"not a picture", "image/gif"}));
    const std::size_t savedBefore = albumFiles().size(), sentBefore = kit::Outbox::messages().size(), eventsBefore = events().size();
    for (const std::string& address : {server.pictureBase() + "g/missing.gif", server.pictureBase() + "g/text.gif", std::string("NOPE.png")}) {
        SCOPED_TRACE(address);
        kit::RunLoop::main().advance(2);
        StandardShare::handler(pictureOf(kit::PictureFile {nullptr, address}, still()))(ShareTypeSaveToAlbum);
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !messagesOnScreen().empty(); }, 10));
        EXPECT_EQ(messagesOnScreen(), std::vector<std::string> {StandardShare::failedText});
    }
    settle();
    EXPECT_EQ(albumFiles().size(), savedBefore);
    EXPECT_EQ(kit::Outbox::messages().size(), sentBefore);
    EXPECT_EQ(events().size(), eventsBefore);
}

TEST_F(StandardShareTest, NothingIsSharedOrSavedWithoutAPicture)
{
    auto handler = StandardShare::handler(pictureOf({}, nullptr));
    for (std::int64_t tag : {2, 3, 4, 5, 8})
        handler(tag);
    settle();
    EXPECT_TRUE(kit::Outbox::messages().empty());
    EXPECT_TRUE(albumFiles().empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(StandardShareTest, TheSheetsButtonsRunTheStandardHandler)
{
    auto sheet = QVShareV::singleton();
    StandardShare::present(StandardShare::handler(photo()));
    kit::RunLoop::main().advance(0.31);
    ASSERT_TRUE(kit::driver::tap(*sheet->moment()));
    auto messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["service"], "wechat");
    EXPECT_EQ(messages[0]["scene"], 1);
    EXPECT_EQ(messages[0]["media"]["kind"], "picture");
    EXPECT_EQ(messages[0]["description"], "分享图片");
    EXPECT_EQ(kit::readFile(kit::Paths::outbox() / messages[0]["pictureFile"].get<std::string>()), png) << "the file, not encoded again";
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events()[0].first, "emotion_page_send_to_moment");
}

// An act started from a cell waits for its file under a sign over the content of the cell's
// screen, never over its window: back still works while the fetch is out. Leaving the screen
// ends the fetch (cancelled, the sign gone, nothing acts or is said, even when the reply comes
// later), unless the caller asked it to go on.
TEST_F(StandardShareTest, LeavingTheScreenEndsAnActsFetch)
{
    screen->removeFromSuperview();
    auto root = std::make_shared<kit::ViewController>();
    auto nav = std::make_shared<kit::NavigationController>(root);
    shell->setRootViewController(nav);
    struct Case {
        std::string name;
        bool withKey;
        OnLeaving onLeaving;
    } cases[] = {
        {"the file", false, OnLeaving::Ends},
        {"the file and its key", true, OnLeaving::Ends},
        {"a fetch that goes on", false, OnLeaving::GoesOn},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "g/slow-" + std::to_string(n++) + ".gif";
        ASSERT_TRUE(server.community().storePicture(path, server::StoredPicture {gif, "image/gif"}));
        server.setMisbehaviourForTesting("/pic/" + path, {.held = true});
        auto page = std::make_shared<kit::ViewController>();
        nav->pushViewController(page, false);
        kit::RunLoop::main().advance(0.5);
        auto cell = std::make_shared<kit::View>(kit::Rect {0, 100, 375, 80});
        page->view()->addSubview(cell);

        int acted = 0;
        auto where = actMessagesView(*cell);
        ASSERT_EQ(where.lock(), page->view()) << "the screen's content";
        auto token = c.withKey
            ? withPictureFileAndKey({}, server.pictureBase() + path, where, [&](const kit::PictureFile&, const std::string&) { ++acted; }, c.onLeaving)
            : withPictureFile({}, server.pictureBase() + path, where, [&](const kit::PictureFile&) { ++acted; }, c.onLeaving);
        ASSERT_TRUE(token);
        auto signs = [](kit::View& view) {
            return std::ranges::count_if(view.subviews(), [](const auto& v) { return std::dynamic_pointer_cast<kit::ProgressHud>(v) != nullptr; });
        };
        EXPECT_EQ(signs(*page->view()), 1);
        EXPECT_EQ(signs(*shell), 0) << "the bars and the tabs stay free";

        ASSERT_TRUE(kit::driver::tap(*nav->navigationBar().backButton())) << "back is not covered";
        kit::RunLoop::main().advance(1);
        ASSERT_EQ(nav->topViewController(), root);
        EXPECT_EQ(token->isCancelled(), c.onLeaving == OnLeaving::Ends);
        EXPECT_EQ(signs(*page->view()), c.onLeaving == OnLeaving::Ends ? 0 : 1) << "none left for a screen come back to";

        server.releaseHeldForTesting("/pic/" + path);
        if (c.onLeaving == OnLeaving::GoesOn) {
            EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return acted == 1; }, 10));
        } else {
            settle();
            kit::waitForGlobalQueueIdle();
            kit::RunLoop::main().runPending();
        }
        EXPECT_EQ(acted, c.onLeaving == OnLeaving::Ends ? 0 : 1);
        kit::RunLoop::main().advance(1);
        EXPECT_TRUE(test::hudTexts(*shell).empty());
        EXPECT_TRUE(test::hudTexts(*page->view()).empty()) << "nothing said, and the sign gone";
    }
}
