/*
 * Checks picture scaling on a two-coloured bitmap, and hex and base64 conversion on byte strings
 * that include zero bytes. Sizes are compared in points or in pixels, depending on the image's
 * scale. Failing input shows as a null image or an empty string.
 */
#include "Main/Foundation/UIImageHelper.h"
#include "Main/Support/NSDataEncoding.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

using namespace mirel;
using namespace kit::test;

TEST(UIImageHelperTest, ScalesAndStretches)
{
    auto image = kit::Image::make(makeBitmap(600, 400, [](int x, int) { return x < 300 ? 0xFFFF0000u : 0xFF0000FFu; }), 2.0); // 300 x 200 points
    auto half = UIImageHelper::scaleImage(image, 2);
    ASSERT_TRUE(half);
    // 300 x 200 points divided by 2. The result has scale 1.0, so here points and pixels are the
    // same.
    EXPECT_EQ(half->size(), (kit::Size{150, 100}));
    EXPECT_EQ(half->scale(), 1.0);
    // The colours meet at x = 75 in the half-size picture; 10 and 140 are far enough from there
    // not to hit blended pixels.
    EXPECT_EQ(pixelAt(half->bitmap(), 10, 50), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(half->bitmap(), 140, 50), 0xFF0000FFu);

    // 30 x 70 does not keep the 3:2 shape: the picture is stretched to exactly the size asked for.
    auto stretched = UIImageHelper::imageWithImage(image, {30, 70});
    ASSERT_TRUE(stretched);
    EXPECT_EQ(stretched->pixelWidth(), 30);
    EXPECT_EQ(stretched->pixelHeight(), 70);

    // NaN needs its own case because it compares false with everything, so a plain "p <= 0" test
    // would let it through.
    for (float p : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(UIImageHelper::scaleImage(image, p), nullptr) << p;
    EXPECT_EQ(UIImageHelper::imageWithImage(image, {0, 10}), nullptr);
    EXPECT_EQ(UIImageHelper::imageWithImage(nullptr, {10, 10}), nullptr);
    EXPECT_EQ(UIImageHelper::scaleImage(nullptr, 2), nullptr);

    // Pictures are upright from decoding on, so setting one upright gives the same object.
    EXPECT_EQ(UIImageHelper::fixOrientation(image), image);
}

TEST(NSDataEncodingTest, HexAndBase64)
{
    EXPECT_EQ(NSDataEncoding::hexString(""), "");
    EXPECT_EQ(NSDataEncoding::hexString(std::string("\x00\xff\x10\xab", 4)), "00ff10ab");
    // One byte left over gives "==", two give "=", none gives no padding; the last case brings in
    // both '+' and '/'.
    struct Case {
        std::string data, text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xfb\xff\x00", 3), "+/8A"}};
    for (const auto& c : cases) {
        EXPECT_EQ(NSDataEncoding::base64String(c.data), c.text);
        EXPECT_EQ(NSDataEncoding::dataWithBase64String(c.text), c.data) << c.text;
    }
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // Lengths 0, 37, 74 up to 222 leave remainders 0, 1 and 2 by three in turn, so each kind of
    // padding is covered.
    for (size_t n = 0; n <= all.size(); n += 37)
        EXPECT_EQ(NSDataEncoding::dataWithBase64String(NSDataEncoding::base64String(all.substr(0, n))), all.substr(0, n)) << n;

    // Bad texts decode to empty data, never to made-up bytes.
    for (const char* bad : {"Zm9vY", "Zm9v{mFy", "Zm9v YmF", "Zm9v\nYmF", "Zm=vYmFy", "Zg==Zm9v", "Z===", "====", "Zm9-", "Zm9_", "Zm9\xc3"})
        EXPECT_EQ(NSDataEncoding::dataWithBase64String(bad), "") << bad;
}
