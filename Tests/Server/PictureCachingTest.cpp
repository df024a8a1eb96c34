/*
 * Runs a SampleServer inside the test and checks over HTTP how it serves stored pictures. Each
 * test puts its pictures straight into the server's community, then fetches them under "/pic/"
 * plus the path they were stored with. One test follows the tag and cache headers through
 * repeated, conditional and failing requests. The other asks for the small square copy by suffix,
 * decodes what comes back, and checks its size and colours.
 */
#include "Server/SampleServer.h"

#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

using mirel::server::SampleServer;
using mirel::server::StoredPicture;

namespace {

TEST(PictureCachingTest, PicturesCarryAStableTagAndAMatchingTagGetsANotModified)
{
    SampleServer server;
    ASSERT_GT(server.start(0), 0);
    // The bytes need not be a real picture here: a plain request hands them back as stored, which
    // the body check below relies on.
    server.community().storePicture("c/one.png", StoredPicture {"\x89PNG fake bytes", "image/png"});
    httplib::Client client("127.0.0.1", server.port());

    auto first = client.Get("/pic/c/one.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    std::string tag = first->get_header_value("ETag");
    // 32 characters and the two quote marks, which belong to the header's value.
    EXPECT_EQ(tag.size(), 34u); // a quoted digest
    EXPECT_EQ(first->get_header_value("Cache-Control"), "public, max-age=86400");
    EXPECT_EQ(client.Get("/pic/c/one.png")->get_header_value("ETag"), tag);

    // Three ways to match: the tag itself, a list holding its weak form, and the star that matches
    // whatever is stored. The tag brings its own quotes, so "W/" goes directly before it.
    for (const std::string& ifNoneMatch : {tag, "\"other\", W/" + tag, std::string("*")}) {
        auto again = client.Get("/pic/c/one.png", {{"If-None-Match", ifNoneMatch}});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->status, 304) << ifNoneMatch;
        EXPECT_TRUE(again->body.empty()) << ifNoneMatch;
    }
    auto changed = client.Get("/pic/c/one.png", {{"If-None-Match", "\"stale\""}});
    EXPECT_EQ(changed->status, 200);
    EXPECT_EQ(changed->body, "\x89PNG fake bytes");

    // A 404 must not be kept by a cache, or a picture stored later under this path would stay
    // missing for that client.
    auto missing = client.Get("/pic/c/none.png");
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->get_header_value("Cache-Control"), "no-store");
    EXPECT_FALSE(missing->has_header("ETag"));
}

// "<path>@<size suffix>" serves the picture's small square copy: the middle of the picture
// scaled so its shorter side is 300 pixels (never scaled up), as a JPEG of far fewer bytes.
TEST(PictureCachingTest, TheSizeSuffixServesASmallSquareCopy)
{
    SampleServer server;
    ASSERT_GT(server.start(0), 0);
    httplib::Client client("127.0.0.1", server.port());
    // Thirds of red, green and blue, with noise so the picture weighs what a photo does.
    auto thirds = [](int width, int height) {
        return *kit::PngCodec::encode(kit::test::makeBitmap(width, height, [width](int x, int y) {
            // The noise depends only on x and y, so every run encodes the same picture. The
            // unsigned products wrap around, which is well defined.
            std::uint32_t hash = static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
            hash ^= hash >> 13;
            hash *= 0x5bd1e995u;
            const std::uint32_t noise = (hash >> 7) % 24;
            // The noise is at most 23 and fits the low five bits, which are zero in 0xE0, so OR
            // adds it without disturbing the colour: 0xE0 | 23 is 0xF7. At width 900 red ends at x
            // 300 and green at x 600.
            const std::uint32_t colour = x < width / 3 ? 0xFFE00000u : x < 2 * width / 3 ? 0xFF00E000u : 0xFF0000E0u;
            return colour | noise | (noise << 8) | (noise << 16);
        }));
    };
    const std::string big = thirds(900, 600);
    server.community().storePicture("up/big.png", StoredPicture {big, "image/png"});
    server.community().storePicture("up/small.png", StoredPicture {thirds(120, 90), "image/png"});
    server.community().storePicture("up/broken.png", StoredPicture {"\x89PNG not a picture", "image/png"});
    const std::string suffix = "@1e_300w_300h_1c_0i_1o_100q_1x.jpg";

    auto copy = client.Get("/pic/up/big.png" + suffix);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->status, 200);
    EXPECT_EQ(copy->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_LT(copy->body.size() * 3, big.size()) << copy->body.size() << " of " << big.size() << " bytes";
    auto picture = kit::ImageDecoder::decode(copy->body);
    // Both the decoder's result and the picture inside it are tested, since the next lines reach
    // through the two.
    ASSERT_TRUE(picture && *picture);
    ASSERT_EQ((*picture)->pixelWidth(), 300);
    ASSERT_EQ((*picture)->pixelHeight(), 300);
    // Scaled to 450 x 300 and cut to its middle: a quarter red, a half green, a quarter blue.
    const kit::Bitmap& pixels = (*picture)->bitmap();
    struct Probe {
        int x;
        int channel; // 16 red, 8 green, 0 blue
    };
    // The cut takes 75 columns off each side of the 450, so red covers 0 to 75, green 75 to 225
    // and blue 225 to 300. The probes sit well inside these bands, away from blurred edges. A
    // band's own channel starts at 224 and the others stay near the noise, so 180 tells them apart
    // despite JPEG loss.
    for (const Probe& probe : {Probe {30, 16}, Probe {150, 8}, Probe {270, 0}})
        EXPECT_GT(static_cast<int>((kit::test::pixelAt(pixels, probe.x, 150) >> probe.channel) & 0xFF), 180) << probe.x;
    EXPECT_FALSE(copy->get_header_value("ETag").empty());
    // The copy answers to its own tag just as a stored picture does.
    EXPECT_EQ(client.Get("/pic/up/big.png" + suffix, {{"If-None-Match", copy->get_header_value("ETag")}})->status, 304);
    EXPECT_EQ(client.Get("/pic/up/big.png")->body, big) << "the picture itself is unchanged";

    // A tall screenshot read at a reduced size still fills the square: its shorter side is kept
    // at least the square's.
    server.community().storePicture("up/tall.png", StoredPicture {thirds(600, 1300), "image/png"});
    auto tall = client.Get("/pic/up/tall.png" + suffix);
    ASSERT_TRUE(tall);
    auto tallPicture = kit::ImageDecoder::decode(tall->body);
    ASSERT_TRUE(tallPicture && *tallPicture);
    // 600 x 1300 halves to 300 x 650, and the square is cut from that.
    EXPECT_EQ((*tallPicture)->pixelWidth(), 300);
    EXPECT_EQ((*tallPicture)->pixelHeight(), 300);

    auto small = client.Get("/pic/up/small.png" + suffix);
    ASSERT_TRUE(small);
    auto smallPicture = kit::ImageDecoder::decode(small->body);
    ASSERT_TRUE(smallPicture && *smallPicture);
    // The shorter side of 120 x 90 is already below 300, so the picture is only cut, to 90 x 90.
    EXPECT_EQ((*smallPicture)->pixelWidth(), 90) << "never scaled up";
    EXPECT_EQ((*smallPicture)->pixelHeight(), 90);

    // No copy can be made from bytes that don't decode, from a path with nothing stored, or for an
    // unknown suffix, and all three answer 404.
    EXPECT_EQ(client.Get("/pic/up/broken.png" + suffix)->status, 404);
    EXPECT_EQ(client.Get("/pic/up/none.png" + suffix)->status, 404);
    EXPECT_EQ(client.Get("/pic/up/big.png@other.jpg")->status, 404);
}

} // namespace
