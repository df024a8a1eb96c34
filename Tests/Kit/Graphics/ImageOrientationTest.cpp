#include "Kit/Graphics/ImageOrientation.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace kit;
using namespace kit::test;

namespace {

// Pixels numbered 1 to 6 in a stored 2 x 3 bitmap:  1 2 / 3 4 / 5 6.
Bitmap numbered()
{
    return makeBitmap(2, 3, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(y * 2 + x + 1); });
}

std::vector<int> numbersOf(const Bitmap& b)
{
    std::vector<int> out;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            out.push_back(static_cast<int>(pixelAt(b, x, y) & 0xFF));
    return out;
}

} // namespace

TEST(ImageOrientationTest, EveryOrientationShowsUpright)
{
    struct Case {
        int exif;
        ImageOrientation orientation;
        int width, height;
        std::vector<int> shown; // rows top to bottom
    } cases[] = {
        {1, ImageOrientation::Up, 2, 3, {1, 2, 3, 4, 5, 6}},
        {2, ImageOrientation::UpMirrored, 2, 3, {2, 1, 4, 3, 6, 5}},
        {3, ImageOrientation::Down, 2, 3, {6, 5, 4, 3, 2, 1}},
        {4, ImageOrientation::DownMirrored, 2, 3, {5, 6, 3, 4, 1, 2}},
        {5, ImageOrientation::LeftMirrored, 3, 2, {1, 3, 5, 2, 4, 6}},
        {6, ImageOrientation::Right, 3, 2, {5, 3, 1, 6, 4, 2}},
        {7, ImageOrientation::RightMirrored, 3, 2, {6, 4, 2, 5, 3, 1}},
        {8, ImageOrientation::Left, 3, 2, {2, 4, 6, 1, 3, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orientationFromExif(c.exif), c.orientation) << c.exif;
        Bitmap shown = orientBitmap(numbered(), c.orientation);
        EXPECT_EQ(shown.width, c.width) << c.exif;
        EXPECT_EQ(shown.height, c.height) << c.exif;
        EXPECT_EQ(numbersOf(shown), c.shown) << c.exif;
    }
    EXPECT_EQ(orientationFromExif(0), ImageOrientation::Up);
    EXPECT_EQ(orientationFromExif(9), ImageOrientation::Up);
}

TEST(ImageScalingTest, StretchesToTheAskedSize)
{
    Bitmap flat = makeBitmap(300, 200, [](int, int) { return 0xFF3366CCu; });
    Bitmap half = scaleBitmap(flat, 150, 100);
    ASSERT_EQ(half.width, 150);
    ASSERT_EQ(half.height, 100);
    // A flat colour stays the same colour up to the edges.
    EXPECT_EQ(pixelAt(half, 0, 0), 0xFF3366CCu);
    EXPECT_EQ(pixelAt(half, 149, 99), 0xFF3366CCu);
    EXPECT_EQ(pixelAt(half, 75, 50), 0xFF3366CCu);

    Bitmap split = makeBitmap(4, 2, [](int x, int) { return x < 2 ? 0xFFFF0000u : 0xFF0000FFu; });
    Bitmap wide = scaleBitmap(split, 40, 4);
    EXPECT_EQ(pixelAt(wide, 2, 1), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(wide, 37, 1), 0xFF0000FFu);

    EXPECT_TRUE(scaleBitmap(flat, 0, 10).isEmpty());
    EXPECT_TRUE(scaleBitmap(flat, 10, -1).isEmpty());
    EXPECT_TRUE(scaleBitmap(Bitmap{}, 10, 10).isEmpty());
}

// Made smaller by area: a flat colour keeps its exact colour to the edges, each output pixel is
// the premultiplied average of what it covers (whole pixels and parts of pixels, clear ones
// included), and a photo-like frame comes out as Cairo's good filter makes it, within a few
// levels.
TEST(ImageScalingTest, ShrinksByArea)
{
    Bitmap flat = makeBitmap(480, 480, [](int, int) { return 0xFF3366CCu; });
    Bitmap small = shrinkBitmap(flat, 262, 262);
    ASSERT_EQ(small.width, 262);
    ASSERT_EQ(small.height, 262);
    for (int y = 0; y < 262; ++y)
        for (int x = 0; x < 262; ++x)
            ASSERT_EQ(pixelAt(small, x, y), 0xFF3366CCu) << x << "," << y;

    // Grey columns 0x40, 0x80, clear, white, black, black; two rows.
    const std::uint32_t column[] = {0xFF404040u, 0xFF808080u, 0u, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u};
    Bitmap stripes = makeBitmap(6, 2, [&](int x, int) { return column[x]; });
    Bitmap half = shrinkBitmap(stripes, 3, 1);
    EXPECT_EQ(pixelAt(half, 0, 0), 0xFF606060u);
    EXPECT_EQ(pixelAt(half, 1, 0), 0x80808080u) << "a clear pixel counts as clear, premultiplied";
    EXPECT_EQ(pixelAt(half, 2, 0), 0xFF000000u);
    // Four columns made three: the first covers the first column and a third of the second, the
    // middle one two thirds of the second and two thirds of the clear one.
    Bitmap thirds = shrinkBitmap(makeBitmap(4, 1, [&](int x, int) { return column[x]; }), 3, 1);
    EXPECT_EQ(pixelAt(thirds, 0, 0), 0xFF505050u);
    EXPECT_EQ(pixelAt(thirds, 1, 0), 0x80404040u);

    Bitmap photo = photoLikeFrame(480, 360, 3);
    Bitmap ours = shrinkBitmap(photo, 262, 197), cairo = scaleBitmap(photo, 262, 197);
    double difference = 0;
    for (size_t i = 0; i < ours.pixels.size(); ++i)
        difference += std::abs(static_cast<int>(ours.pixels[i]) - static_cast<int>(cairo.pixels[i]));
    EXPECT_LT(difference / static_cast<double>(ours.pixels.size()), 3.0);

    EXPECT_EQ(shrinkBitmap(stripes, 12, 1).width, 12) << "larger: stretched instead";
    EXPECT_TRUE(shrinkBitmap(flat, 0, 10).isEmpty());
    EXPECT_TRUE(shrinkBitmap(Bitmap{}, 10, 10).isEmpty());
}
