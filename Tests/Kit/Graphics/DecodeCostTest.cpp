#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace kit;
using namespace kit::test;

namespace {

constexpr std::int64_t MiB = 1 << 20;

// The header of a GIF alone (its screen and palette), no frame after it and no trailer.
std::string gifHeaderOnly(int width, int height)
{
    return gifDeclaring(width, height, 0).substr(0, 13 + 6);
}

// An ordinary PNG: a screenshot's flat bands, a few kilobytes however large.
std::string bandedPng(int width, int height)
{
    return *PngCodec::encode(makeBitmap(width, height, [](int, int y) { return (y / 40) % 2 ? 0xFFF0F0F0u : 0xFF2060C0u; }));
}

Bitmap bandedBitmap(int width, int height)
{
    return makeBitmap(width, height, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x % 256) << 16 | static_cast<std::uint32_t>(y % 256); });
}

std::string bandedJpeg(int width, int height)
{
    return *JpegCodec::encode(bandedBitmap(width, height), 0.8);
}

} // namespace

// No decoder allocates more than the data in hand can fill, and a view's picture costs the view:
// the largest ordinary pictures get their tile (a GIF's first frame on a canvas of its screen, a
// PNG or a JPEG read at a reduced size) and the whole picture where asked, while a few bytes
// declaring a huge picture are refused having cost a few rows at most. The rise in resident
// memory is read around each decode (in the plain build); the bound beside each case is well
// under what the declared size would cost.
TEST(DecodeCostTest, OrdinaryPicturesPassAndLiarsCostLittle)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool tile;            // a tile of 176 pixels a side (decodeForView, Fill)
        std::int64_t tileMost; // the tile's rise in resident memory, at most
        bool whole;           // decoded whole within the default limits
        std::int64_t wholeMost;
    } cases[] = {
        {"a 480 x 480 GIF of 200 frames", ordinaryGif(480, 480, 0xFF0000, 0x0000FF, 200), true, 3 * MiB, true, 185 * MiB},
        {"a 1920 x 1080 GIF of 55 frames", ordinaryGif(1920, 1080, 0xFF0000, 0x0000FF, 55), true, 12 * MiB, false, 2 * MiB},
        {"a 3840 x 2160 GIF", ordinaryGif(3840, 2160, 0xFF0000, 0x0000FF), true, 40 * MiB, true, 100 * MiB},
        {"a 1080 x 12000 long screenshot GIF", ordinaryGif(1080, 12000, 0xFF0000, 0x0000FF), true, 56 * MiB, true, 155 * MiB},
        {"a 1170 x 2532 PNG screenshot", bandedPng(1170, 2532), true, 3 * MiB, true, 14 * MiB},
        {"a 4096 x 3072 PNG", bandedPng(4096, 3072), true, 5 * MiB, true, 52 * MiB},
        {"a 4000 x 3000 JPEG", bandedJpeg(4000, 3000), true, 5 * MiB, true, 50 * MiB},
        {"a 6000 x 4000 JPEG", bandedJpeg(6000, 4000), true, 8 * MiB, true, 100 * MiB},
        {"a 4032 x 3024 progressive JPEG", progressiveJpeg(bandedBitmap(4032, 3024)), true, 44 * MiB, true, 92 * MiB},
        {"a 4096 x 3072 interlaced PNG", interlacedPng(bandedBitmap(4096, 3072)), true, 5 * MiB, true, 52 * MiB},
        {"a progressive JPEG of 8 x 8 declaring 6000 x 6000", pictureDeclaring(progressiveJpeg(bandedBitmap(8, 8), 50), 6000, 6000), false, 1 * MiB, false, 4 * MiB},
        {"an interlaced PNG of 8 x 8 declaring 6000 x 6000", pictureDeclaring(interlacedPng(bandedBitmap(8, 8)), 6000, 6000), false, 1 * MiB, false, 1 * MiB},
        {"126 bytes of PNG declaring 6000 x 6000", pictureDeclaring(bandedPng(8, 8), 6000, 6000), false, 1 * MiB, false, 1 * MiB},
        {"a JPEG of 16 x 16 declaring 30000 x 30000", pictureDeclaring(bandedJpeg(16, 16), 30000, 30000), false, 4 * MiB, false, 1 * MiB},
        {"a JPEG of 16 x 16 declaring 6000 x 6000", pictureDeclaring(bandedJpeg(16, 16), 6000, 6000), false, 4 * MiB, false, 4 * MiB},
        {"86 bytes declaring a 6000 x 6000 GIF screen", gifDeclaring(6000, 6000, 2, 16, 16), false, 1 * MiB, false, 1 * MiB},
        {"a 6000 x 4000 GIF screen with a frame of 16 x 16", gifDeclaring(6000, 4000, 2, 16, 16), false, 1 * MiB, false, 1 * MiB},
        {"a 6000 x 4000 GIF frame of one pixel's data", gifDeclaring(6000, 4000, 1, 6000, 4000), false, 1 * MiB, false, 1 * MiB},
        {"a 4096 x 3072 GIF header without data", gifHeaderOnly(4096, 3072), false, 1 * MiB, false, 1 * MiB},
        {"a 4096 x 3072 GIF without frames", gifDeclaring(4096, 3072, 0), false, 1 * MiB, false, 1 * MiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes[0] != 'G' && !c.tile) {
            EXPECT_LT(c.bytes.size(), 1000u) << "a few hundred bytes";
        }
        const GifFrameReader::Work before = GifFrameReader::work();
        bool tiled = false;
        auto tileGrowth = peakResidentGrowth([&] {
            auto tile = ImageDecoder::decodeForView(c.bytes, 1, 176, ImageDecoder::Fit::Fill);
            tiled = static_cast<bool>(tile);
            if (tile) {
                EXPECT_EQ(std::min((*tile)->pixelWidth(), (*tile)->pixelHeight()), 176);
            }
        });
        EXPECT_EQ(tiled, c.tile);
        if (!c.tile) {
            EXPECT_EQ(GifFrameReader::work().canvasPixels - before.canvasPixels, 0) << "no canvas row made";
        }
        if (tileGrowth) {
            EXPECT_LE(*tileGrowth, c.tileMost) << "a tile";
        }
        bool decoded = false;
        auto wholeGrowth = peakResidentGrowth([&] { decoded = static_cast<bool>(ImageDecoder::decode(c.bytes)); });
        EXPECT_EQ(decoded, c.whole);
        if (wholeGrowth) {
            EXPECT_LE(*wholeGrowth, c.wholeMost) << "the whole picture";
        }
    }
}

// A GIF's canvas is made as the first frame's rows arrive: the rows of a frame cut short are
// all it costs, a first frame that leaves a screen over 4096 x 3072 uncovered is refused before
// any row (one covering it is in the table above), and one that covers an ordinary screen
// partly is drawn on a canvas of the screen as before.
TEST(DecodeCostTest, AGifCanvasIsMadeAsTheFirstFramesRowsArrive)
{
    // Whole within the reader's limits: a 6000 x 4000 frame whose data ends in its first row.
    {
        const std::string bytes = gifDeclaring(6000, 4000, 1, 6000, 4000); // outlives the reader
        auto reader = GifFrameReader::open(bytes);
        ASSERT_TRUE(reader);
        EXPECT_EQ((*reader)->width(), 6000);
        EXPECT_EQ((*reader)->height(), 4000);
        std::expected<bool, std::string> read;
        auto growth = peakResidentGrowth([&] { read = (*reader)->next(); });
        ASSERT_FALSE(read);
        EXPECT_TRUE((*reader)->canvas().isEmpty()) << "no canvas of rows never filled";
        EXPECT_EQ((*reader)->next().error(), read.error()) << "the same error again, nothing drawn";
        if (growth) {
            EXPECT_LE(*growth, 1 * MiB);
        }
    }
    struct Case {
        const char* what;
        int screenWidth, screenHeight, frameWidth, frameHeight;
        bool read;
    } cases[] = {
        {"4096 x 3072, a 16 x 16 frame", 4096, 3072, 16, 16, true},
        {"4097 x 3072, a 16 x 16 frame", 4097, 3072, 16, 16, false},
        {"6000 x 4000, a frame of one row", 6000, 4000, 6000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = ordinaryGif(c.frameWidth, c.frameHeight, 0xFF0000, 0x0000FF, 1, c.screenWidth, c.screenHeight);
        auto reader = GifFrameReader::open(bytes);
        ASSERT_TRUE(reader);
        auto read = (*reader)->next();
        ASSERT_EQ(read.has_value(), c.read) << (read ? "" : read.error());
        if (c.read) {
            const Bitmap& canvas = (*reader)->canvas();
            ASSERT_EQ(canvas.pixels.size(), static_cast<size_t>(c.screenWidth) * c.screenHeight * 4);
            EXPECT_EQ(pixelAt(canvas, 0, 0), 0xFFFF0000u);
            EXPECT_EQ(pixelAt(canvas, c.frameWidth - 1, c.frameHeight - 1), 0xFF0000FFu);
            EXPECT_EQ(pixelAt(canvas, c.screenWidth - 1, c.screenHeight - 1), 0u);
        }
    }
}
