#include "Kit/Core/Files.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/Paths.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Services/ServiceSettings.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Network/NetworkFixture.h"
#include "Main/Share/QQConnect.h"
#include "Main/Share/StandardShare.h"
#include "Main/Share/WeChatConnect.h"
#include "Main/Support/Common.h"
#include "Main/Widgets/KXPopWindow.h"

#include <gtest/gtest.h>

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

    StandardShare::Picture pictureOf(kit::ImagePtr image, bool confirmsSave = true)
    {
        return {std::move(image), kKey, "http://pic/made.png", confirmsSave, screen};
    }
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
            if (auto hud = std::dynamic_pointer_cast<kit::ProgressHud>(view))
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

    kit::WindowPtr shell;
    std::shared_ptr<kit::View> screen;
    std::string gif = gifOfFourFrames();
};

TEST_F(StandardShareTest, ThePayloadIsTheCachedAnimationWhenThereIsOne)
{
    struct Case {
        std::string name;
        kit::ImagePtr image;
        bool cached;
        std::int64_t type;
        std::string desc;
    } cases[] = {
        {"still", still(), true, ShareKitObject::Picture, "分享图片"},
        {"animated, cached", animated(), true, ShareKitObject::AnimatedPicture, "分享gif"},
        {"animated, not cached", animated(), false, ShareKitObject::Picture, "分享图片"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.cached)
            kit::ImageCache::shared().removeImage(kKey);
        ShareKitObject object = StandardShare::makeObject(pictureOf(c.image));
        EXPECT_EQ(object.type, c.type);
        EXPECT_EQ(object.title, "分享图片 ");
        EXPECT_EQ(object.desc, c.desc);
        EXPECT_EQ(object.img, c.image);
        EXPECT_EQ(object.imageData, c.type == ShareKitObject::AnimatedPicture ? gif : "");
    }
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
    auto handler = StandardShare::handler(pictureOf(animated()));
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
    // A still picture goes in as a picture; "保存成功" only where the screen confirms saves.
    StandardShare::handler(pictureOf(still()))(ShareTypeSaveToAlbum);
    waitForMessage();
    EXPECT_EQ(messagesOnScreen(), std::vector<std::string> {"保存成功"});
    ASSERT_EQ(albumFiles().size(), 1u);
    EXPECT_EQ(albumFiles()[0].extension(), ".png");

    // A cached animation goes in as its own bytes, so the album keeps the frames.
    kit::RunLoop::main().advance(2);
    StandardShare::handler(pictureOf(animated(), false))(ShareTypeSaveToAlbum);
    EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return albumFiles().size() == 2; }, 10));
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
        StandardShare::handler(pictureOf(still(), confirms))(ShareTypeSaveToAlbum);
        waitForMessage();
        EXPECT_EQ(messagesOnScreen(), std::vector<std::string> {"保存失败"});
        std::filesystem::remove(kit::PhotoLibrary::shared().savedPhotosAlbumPath());
    }
    ASSERT_TRUE(waitForEvents(4));
    for (const auto& event : events())
        EXPECT_EQ(event.first, "emotion_page_save_to_local");
}

TEST_F(StandardShareTest, NothingIsSharedOrSavedWithoutAPicture)
{
    auto handler = StandardShare::handler(pictureOf(nullptr));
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
    StandardShare::present(StandardShare::handler(pictureOf(still())));
    kit::RunLoop::main().advance(0.31);
    ASSERT_TRUE(kit::driver::tap(*sheet->moment()));
    auto messages = sent();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["service"], "wechat");
    EXPECT_EQ(messages[0]["scene"], 1);
    EXPECT_EQ(messages[0]["media"]["kind"], "picture");
    EXPECT_EQ(messages[0]["description"], "分享图片");
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events()[0].first, "emotion_page_send_to_moment");
}
