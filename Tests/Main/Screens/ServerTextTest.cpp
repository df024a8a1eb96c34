#include "Kit/Core/Text.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/PictureAddress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

using namespace mirel;

namespace {

// Picture addresses and names as the server sends them, read with a known picture host.
class ServerTextTest : public ::testing::Test {
protected:
    void SetUp() override { AppConfig::shared().pictureBase = base; }
    void TearDown() override { AppConfig::shared().pictureBase = savedBase; }

    const std::string base = "http://127.0.0.1:9/pic/";
    std::string savedBase = AppConfig::shared().pictureBase;
};

TEST_F(ServerTextTest, PictureAddressesArePathsOnThePictureHostOrWebAddresses)
{
    const auto any = PictureHosts::Any;
    const auto ours = PictureHosts::PictureHostOnly;
    const std::string lure = "http://elsewhere.example/x.png?" + base;
    struct Case {
        PictureHosts hosts;
        std::string in, suffix, out;
    } cases[] = {
        // Paths are joined to the picture host, a colon after a slash included.
        {any, "art/x.png", "", base + "art/x.png"},
        {any, "art/a:b.png", "", base + "art/a:b.png"},
        {any, " art/x.png\n", "", base + "art/x.png"},
        {any, "art/x.png", "@small.jpg", base + "art/x.png@small.jpg"},
        // Web addresses stand as they are, whatever their host, and never take the suffix.
        {any, base + "art/x.png", "@small.jpg", base + "art/x.png"},
        {any, "https://elsewhere.example/a.gif", "@small.jpg", "https://elsewhere.example/a.gif"},
        {any, "HTTP://cdn.example/x.png", "", "HTTP://cdn.example/x.png"},
        {any, "\thttps://cdn.example/x.png ", "", "https://cdn.example/x.png"},
        {any, lure, "", lure},
        // Other schemes, root and protocol-relative paths, blanks inside, hostless addresses.
        {any, "file:///etc/passwd", "", ""},
        {any, "javascript:alert(1)", "@small.jpg", ""},
        {any, "data:image/png;base64,AAAA", "", ""},
        {any, "ftp://cdn.example/x.png", "", ""},
        {any, "pic:1.png", "", ""},
        {any, "/etc/passwd", "", ""},
        {any, "//elsewhere.example/x.png", "", ""},
        {any, "art/my picture.png", "", ""},
        {any, "art/x.png\r\nHost: elsewhere", "", ""},
        {any, "https:///x.png", "", ""},
        {any, "http:x.png", "", ""},
        {any, "", "", ""},
        {any, "  ", "", ""},
        // From the picture host only: whatever does not begin with its base is a path on it.
        {ours, "art/x.png", "", base + "art/x.png"},
        {ours, base + "art/x.png", "", base + "art/x.png"},
        {ours, lure, "", base + lure},
        {ours, "https://elsewhere.example/a.gif", "", base + "https://elsewhere.example/a.gif"},
        {ours, "art/my picture.png", "", ""},
        {ours, " ", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureAddress(c.in, c.hosts, c.suffix), c.out) << '"' << c.in << "\" from " << (c.hosts == any ? "any host" : "ours");

    // Without a picture host a path names nothing that can be loaded.
    AppConfig::shared().pictureBase = "";
    EXPECT_EQ(pictureAddress("art/x.png"), "");
    EXPECT_EQ(pictureAddress("art/x.png", ours), "");
    EXPECT_EQ(pictureAddress("https://cdn.example/x.png"), "https://cdn.example/x.png");
}

TEST_F(ServerTextTest, NamesLoseTheControlsThatTurnText)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc\u202Eevil\u202C", "abcevil"},
        {"\u2067名字\u2069\u200F", "名字"},
        {"ab\u202Ecd\u2066e\u200F", "abcde"},
        {"ab\u202Acd\u202B\u202De\u2066\u2068f", "abcdef"},
        {"\u061Ca\u200Eb", "ab"},
        {"斗图王 name", "斗图王 name"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayName(c.in), c.out) << c.in;

    // A control written in a malformed sequence (overlong, cut short) cannot slip through as raw
    // bytes: what comes out is UTF-8 throughout.
    for (const std::string& malformed : {std::string("a\xF0\x82\x80\xAE" "b"), std::string("a\xE2\x80"), std::string("\xC0\xAF\xFF")}) {
        const std::string shown = displayName(malformed);
        EXPECT_TRUE(kit::isValidUtf8(shown)) << malformed;
        EXPECT_EQ(shown.find("\u202E"), std::string::npos);
    }
}

// An avatar view asks for a picture once per address, falls back to the placeholder for a value
// it may not load, and asks again after that.
TEST_F(ServerTextTest, AnAvatarLoadsOncePerAddressAndShowsThePlaceholderForNone)
{
    const std::string address = base + "art/face/7.png";
    auto face = kit::Image::make(kit::Bitmap::make(4, 4));
    kit::ImageCache::shared().storeImage(face, {}, kit::ImageCache::keyForUrl(address));
    const auto placeholder = kit::Image::named(kAvatarPlaceholder);
    ASSERT_TRUE(placeholder);

    auto view = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 40, 40});
    std::string shown;
    int heard = 0;
    showAvatar(*view, shown, "art/face/7.png", PictureHosts::Any, [&](const kit::ImageDownloadResult&) { ++heard; });
    EXPECT_EQ(view->image(), face) << "a picture in memory shows at once";
    EXPECT_EQ(shown, address);
    EXPECT_EQ(heard, 1);

    // A layout pass with the same address starts nothing.
    view->setImage(nullptr);
    showAvatar(*view, shown, " art/face/7.png", PictureHosts::Any, [&](const kit::ImageDownloadResult&) { ++heard; });
    EXPECT_EQ(view->image(), nullptr);
    EXPECT_EQ(heard, 1);

    for (const char* refused : {"", "file:///etc/passwd"}) {
        showAvatar(*view, shown, refused);
        EXPECT_EQ(view->image(), placeholder) << refused;
        EXPECT_EQ(shown, "");
    }
    showAvatar(*view, shown, address);
    EXPECT_EQ(view->image(), face) << "shown again after the placeholder";

    kit::ImageCache::shared().removeImageFromMemory(kit::ImageCache::keyForUrl(address));
}

} // namespace
