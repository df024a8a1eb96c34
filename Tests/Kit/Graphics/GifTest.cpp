#include "GifTestFile.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

using namespace kit;
using namespace kit::test;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu, kClear = 0;

GifTestFrame solid(int left, int top, int w, int h, std::uint8_t index)
{
    GifTestFrame f;
    f.left = left, f.top = top, f.width = w, f.height = h;
    f.indices.assign(static_cast<size_t>(w) * h, index);
    return f;
}

// Colours of a bitmap row by row, for short expectations.
std::vector<std::uint32_t> pixelsOf(const Bitmap& b)
{
    std::vector<std::uint32_t> out;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            out.push_back(pixelAt(b, x, y));
    return out;
}

} // namespace

TEST(GifDecoderTest, ComposesFramesAsAViewerShowsThem)
{
    // A 4 x 2 screen, palette red, green, blue, white.
    GifTestFile file;
    file.width = 4, file.height = 2;
    file.globalPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    file.loopCount = 0;

    GifTestFrame base = solid(0, 0, 4, 2, 0); // all red, then left as is
    base.disposal = 1;
    GifTestFrame patch = solid(1, 0, 2, 1, 1); // green at (1,0),(2,0); restored to background afterwards
    patch.disposal = 2;
    patch.delay = 25;
    GifTestFrame keyhole = solid(0, 1, 4, 1, 2); // blue bottom row with a transparent hole at x=3
    keyhole.indices[3] = 3;
    keyhole.transparentIndex = 3;
    keyhole.disposal = 3; // restored to the picture before it
    keyhole.delay = 0;
    GifTestFrame local = solid(3, 0, 1, 2, 0); // local palette: index 0 is white
    local.localPalette = {0xFFFFFF, 0x000000};
    file.frames = {base, patch, keyhole, local};

    auto image = GifDecoder::decode(file.write());
    ASSERT_TRUE(image) << image.error();
    const auto& frames = (*image)->frames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(pixelsOf(frames[0]), (std::vector<std::uint32_t>{kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed}));
    EXPECT_EQ(pixelsOf(frames[1]), (std::vector<std::uint32_t>{kRed, kGreen, kGreen, kRed, kRed, kRed, kRed, kRed}));
    // The green patch went back to the (transparent) background; the hole shows what is below.
    EXPECT_EQ(pixelsOf(frames[2]), (std::vector<std::uint32_t>{kRed, kClear, kClear, kRed, kBlue, kBlue, kBlue, kRed}));
    // The blue row was undone, the local palette's white drawn on the right column.
    EXPECT_EQ(pixelsOf(frames[3]), (std::vector<std::uint32_t>{kRed, kClear, kClear, kWhite, kRed, kRed, kRed, kWhite}));
    EXPECT_EQ((*image)->delays(), (std::vector<double>{0.1, 0.25, 0.1, 0.1}));
    EXPECT_EQ((*image)->loopCount(), 0);
    EXPECT_DOUBLE_EQ((*image)->duration(), 0.55);
}

TEST(GifDecoderTest, ReadsInterlacedFramesOffsetsAndLoopCounts)
{
    GifTestFile file;
    file.width = 3, file.height = 9;
    file.globalPalette = {0x000000, 0x0A0A0A, 0x141414, 0x1E1E1E, 0x282828, 0x323232, 0x3C3C3C, 0x464646, 0x505050};
    GifTestFrame rows = solid(1, 0, 2, 9, 0);
    for (int y = 0; y < 9; ++y)
        rows.indices[static_cast<size_t>(y) * 2] = rows.indices[static_cast<size_t>(y) * 2 + 1] = static_cast<std::uint8_t>(y);
    rows.interlaced = true;
    // A frame that reaches past the screen is clipped.
    GifTestFrame over = solid(2, 7, 5, 5, 8);
    file.frames = {rows, over};
    file.loopCount = 7;
    auto image = GifDecoder::decode(file.write());
    ASSERT_TRUE(image) << image.error();
    const Bitmap& first = (*image)->frames()[0];
    for (int y = 0; y < 9; ++y) {
        EXPECT_EQ(pixelAt(first, 0, y), kClear);
        EXPECT_EQ(pixelAt(first, 1, y), 0xFF000000u | 0x0A0A0Au * static_cast<std::uint32_t>(y)) << y;
    }
    EXPECT_EQ(pixelAt((*image)->frames()[1], 2, 8), 0xFF505050u);
    EXPECT_EQ((*image)->loopCount(), 7);

    file.loopCount = -1;
    EXPECT_EQ((*GifDecoder::decode(file.write()))->loopCount(), 1); // no loop block: plays once
    file.frames.resize(1);
    auto still = GifDecoder::decode(file.write());
    ASSERT_TRUE(still);
    EXPECT_FALSE((*still)->isAnimated());
    EXPECT_EQ((*still)->duration(), 0);
}

TEST(GifDecoderTest, BadFilesGiveAnErrorAndNoCrash)
{
    GifTestFile good;
    good.width = 8, good.height = 8;
    good.globalPalette = {0xFF0000, 0x00FF00};
    good.frames = {solid(0, 0, 8, 8, 1), solid(2, 2, 4, 4, 0)};
    const std::string bytes = good.write();
    ASSERT_TRUE(GifDecoder::decode(bytes));

    GifTestFile huge = good;
    huge.width = huge.height = 30000;
    huge.frames = {solid(0, 0, 1, 1, 0)};
    GifTestFile pastPalette = good;
    pastPalette.backgroundIndex = 5;
    GifTestFile noPalette = good;
    noPalette.globalPalette.clear();
    std::string damaged = bytes;
    for (size_t i = 40; i < damaged.size() - 1; ++i)
        damaged[i] = static_cast<char>(0xFF - i);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"signature only", "GIF89a"},
        {"truncated header", bytes.substr(0, 10)},
        {"truncated frame", bytes.substr(0, bytes.size() - 12)},
        {"damaged data", damaged},
        {"30000x30000", huge.write()},
        {"background index past the palette", pastPalette.write()},
        {"no palette", noPalette.write()},
    };
    for (const auto& c : cases) {
        auto image = ImageDecoder::decode(c.bytes);
        EXPECT_FALSE(image) << c.what;
    }
}

TEST(GifDecoderTest, FrameBudgetRefusesLongAnimations)
{
    GifTestFile file;
    file.width = 10, file.height = 10;
    file.globalPalette = {0x000000, 0xFFFFFF};
    for (int i = 0; i < 6; ++i)
        file.frames.push_back(solid(0, 0, 10, 10, static_cast<std::uint8_t>(i % 2)));
    const std::string bytes = file.write();
    DecodeOptions options;
    options.limits.maxFrames = 5;
    EXPECT_FALSE(GifDecoder::decode(bytes, options));
    options.limits.maxFrames = 6;
    EXPECT_TRUE(GifDecoder::decode(bytes, options));
    options.limits.maxTotalPixels = 599;
    EXPECT_FALSE(GifDecoder::decode(bytes, options));
}

TEST(GifEncoderTest, FewColoursRoundTripExactlyWithDelaysAndLoopCount)
{
    std::vector<Bitmap> frames;
    for (int t = 0; t < 5; ++t)
        frames.push_back(makeBitmap(30, 20, [t](int x, int y) {
            if (x >= t * 5 && x < t * 5 + 6 && y >= 5 && y < 12)
                return kBlue;
            return (x + y) % 2 ? kWhite : 0xFF102030u;
        }));
    const std::vector<double> delays = {0.1, 0.2, 0.05, 1.0, 0.1};
    for (int loops : {0, 1, 3}) {
        auto gif = GifEncoder::encode(frames, delays, loops);
        ASSERT_TRUE(gif) << gif.error();
        auto image = GifDecoder::decode(*gif);
        ASSERT_TRUE(image) << image.error();
        ASSERT_EQ((*image)->frames().size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(maxChannelDifference((*image)->frames()[i], frames[i]), 0) << i;
        EXPECT_EQ((*image)->delays(), delays);
        EXPECT_EQ((*image)->loopCount(), loops);
    }
}

TEST(GifEncoderTest, TransparencyComesAndGoesBetweenFrames)
{
    Bitmap opaqueRed = makeBitmap(12, 12, [](int, int) { return kRed; });
    Bitmap holed = makeBitmap(12, 12, [](int x, int y) { return x < 6 ? kClear : (y < 6 ? kGreen : kRed); });
    Bitmap halfAlpha = makeBitmap(12, 12, [](int x, int) { return x < 6 ? 0x40400000u : 0xC0C00000u; }); // a < 128 is clear
    Bitmap blue = makeBitmap(12, 12, [](int, int) { return kBlue; });
    std::vector<Bitmap> frames = {opaqueRed, holed, halfAlpha, blue, holed};
    auto gif = GifEncoder::encode(frames, {}, 0);
    ASSERT_TRUE(gif);
    auto image = GifDecoder::decode(*gif);
    ASSERT_TRUE(image);
    const auto& out = (*image)->frames();
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(maxChannelDifference(out[0], opaqueRed), 0);
    EXPECT_EQ(maxChannelDifference(out[1], holed), 0);
    EXPECT_EQ(pixelAt(out[2], 2, 2), kClear);
    EXPECT_EQ(pixelAt(out[2], 8, 2), 0xFFFF0000u); // alpha 0xC0 drawn opaque, colour taken out of premultiplication
    EXPECT_EQ(maxChannelDifference(out[3], blue), 0);
    EXPECT_EQ(maxChannelDifference(out[4], holed), 0);
}

TEST(GifEncoderTest, PhotoLikeAnimationKeepsItsQualityAndOnlyChangesAreWritten)
{
    std::vector<Bitmap> frames = captionedGifFrames(160, 120, 12, 192);
    auto gif = GifEncoder::encode(frames, std::vector<double>(frames.size(), 0.1), 0);
    ASSERT_TRUE(gif);
    auto image = GifDecoder::decode(*gif);
    ASSERT_TRUE(image);
    double worst = 1e9;
    for (size_t i = 0; i < frames.size(); ++i)
        worst = std::min(worst, psnr((*image)->frames()[i], frames[i]));
    EXPECT_GE(worst, 45.0);

    // A still, detailed background with a small moving square: the later frames cost little.
    Bitmap background = captionedGifFrames(200, 200, 1, 192).front();
    std::vector<Bitmap> moving;
    size_t separately = 0;
    for (int t = 0; t < 10; ++t) {
        Bitmap f = background;
        for (int y = 50; y < 70; ++y)
            for (int x = 10 + t * 15; x < 30 + t * 15; ++x)
                setPixel(f, x, y, kBlue);
        separately += GifEncoder::encode({f}, {0.1}, 0)->size();
        moving.push_back(std::move(f));
    }
    auto together = GifEncoder::encode(moving, std::vector<double>(moving.size(), 0.1), 0);
    ASSERT_TRUE(together);
    EXPECT_LT(together->size() * 4, separately);
    auto back = GifDecoder::decode(*together);
    ASSERT_TRUE(back);
    for (size_t i = 0; i < moving.size(); ++i)
        EXPECT_GE(psnr((*back)->frames()[i], moving[i]), 45.0) << i;
}

TEST(GifEncoderTest, EncodesThePicturesOwnTiming)
{
    auto image = Image::makeAnimated({makeBitmap(4, 4, [](int, int) { return kRed; }), makeBitmap(4, 4, [](int, int) { return kGreen; })},
        {0.3, 0.7}, 2.0, 0);
    auto gif = GifEncoder::encode(*image);
    ASSERT_TRUE(gif);
    auto back = GifDecoder::decode(*gif, {.scale = 2.0});
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)->delays(), (std::vector<double>{0.3, 0.7}));
    EXPECT_EQ((*back)->size(), (Size{2, 2}));
    EXPECT_FALSE(GifEncoder::encode({}, {}, 0));
}
