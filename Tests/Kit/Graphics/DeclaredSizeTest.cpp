#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

using namespace kit;

// The size read from a file's header, for each format, matches what decoding gives; a header cut
// short, an unknown format or a declared empty picture give nothing.
TEST(DeclaredSizeTest, HeaderSizeOfEachFormatAndBrokenHeaders)
{
    Bitmap bitmap = Bitmap::make(37, 23);
    std::string png = *PngCodec::encode(bitmap);
    std::string jpeg = *JpegCodec::encode(bitmap, 0.8);
    std::string gif = *GifEncoder::encode({bitmap, bitmap}, {0.1, 0.1}, 0);
    for (const std::string* file : {&png, &jpeg, &gif}) {
        auto size = ImageDecoder::declaredPixelSize(*file);
        ASSERT_TRUE(size);
        EXPECT_EQ(*size, (Size {37, 23}));
        EXPECT_EQ(*size, (*ImageDecoder::decode(*file))->size());
    }

    // A JPEG whose frame header comes after other segments (an APP1 block ahead of it).
    std::string withExif = jpeg.substr(0, 2) + std::string("\xFF\xE1\x00\x06" "Exif", 8) + jpeg.substr(2);
    EXPECT_EQ(ImageDecoder::declaredPixelSize(withExif), (Size {37, 23}));

    struct Case {
        const char* name;
        std::string bytes;
    } broken[] = {
        {"empty", ""},
        {"not a picture", "hello, this is text and no picture at all"},
        {"png cut in its header", png.substr(0, 20)},
        {"gif cut in its header", gif.substr(0, 8)},
        {"jpeg cut before its frame header", jpeg.substr(0, 4)},
        {"jpeg with a zero segment length", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6) + std::string(20, '\0')},
        {"png declaring no pixels", png.substr(0, 16) + std::string(8, '\0')},
    };
    for (const auto& c : broken)
        EXPECT_FALSE(ImageDecoder::declaredPixelSize(c.bytes)) << c.name;
}

// The upright size is the size decoding gives: a JPEG whose EXIF orientation turns it a quarter
// (5 to 8) has its sides swapped, wherever its EXIF block stands before the scan and whichever
// block names a turn first; upright, half-turned, mirrored, unreadable EXIF and other formats keep
// the header's sides. The declared size stays the stored one, which is what a decode costs.
TEST(DeclaredSizeTest, UprightSizeSwapsTheSidesOfAQuarterTurnedJpeg)
{
    const Bitmap landscape = Bitmap::make(60, 40);
    const std::string jpeg = *JpegCodec::encode(landscape, 0.8);
    // The EXIF block after the frame header, just before the scan.
    const std::size_t scan = jpeg.find(std::string("\xFF\xDA", 2));
    ASSERT_NE(scan, std::string::npos);
    const std::string exifAhead = test::withExifOrientation(jpeg, 6);
    const std::string exifAfterFrame = jpeg.substr(0, scan) + exifAhead.substr(2, 0x24) + jpeg.substr(scan);
    std::string unreadableExif = test::withExifOrientation(jpeg, 6);
    unreadableExif[12] = 'X'; // the TIFF header's byte order
    const Size wide {60, 40}, tall {40, 60};
    struct Case {
        std::string what;
        std::string bytes;
        Size upright;
    } cases[] = {
        {"a JPEG without EXIF", jpeg, wide},
        {"a PNG", *PngCodec::encode(landscape), wide},
        {"a GIF", *GifEncoder::encode({landscape}, {0.1}, 0), wide},
        {"EXIF after the frame header, 6", exifAfterFrame, tall},
        {"EXIF 1, then another block with 8", test::withExifOrientation(test::withExifOrientation(jpeg, 8), 1), tall},
        {"EXIF 6 in a block whose TIFF header is unreadable", unreadableExif, wide},
        {"EXIF 9, no orientation", test::withExifOrientation(jpeg, 9), wide},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (int orientation = 1; orientation <= 8; ++orientation)
        all.push_back({"EXIF " + std::to_string(orientation), test::withExifOrientation(jpeg, orientation),
            orientation >= 5 ? tall : wide});
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ImageDecoder::uprightPixelSize(c.bytes), c.upright);
        EXPECT_EQ(ImageDecoder::declaredPixelSize(c.bytes), wide) << "stored as it is";
        auto decoded = ImageDecoder::decode(c.bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ((*decoded)->size(), c.upright) << "as decoding shows it";
    }
    // A header with no frame gives nothing, however it is turned.
    EXPECT_FALSE(ImageDecoder::uprightPixelSize(exifAhead.substr(0, 2 + 0x24 + 2)));
}

// A picture read for a view keeps the file's size in points, whatever few pixels it is decoded
// at: a JPEG read at a reduced size, a GIF's first frame made smaller, a small one unchanged. The
// view's side bounds the longer side (Inside) or the shorter one (Fill), never above the file's.
TEST(DeclaredSizeTest, DecodeForViewKeepsTheFilesPointsAtTheViewsPixels)
{
    const Bitmap wide = Bitmap::make(1600, 1000);
    const std::string jpeg = *JpegCodec::encode(wide, 0.8);
    const std::string gif = *GifEncoder::encode({wide, Bitmap::make(1600, 1000)}, {0.1, 0.1}, 0);
    const std::string small = *PngCodec::encode(Bitmap::make(120, 80));
    // A sliver: its shorter side becomes one pixel, far from 3 times the factor.
    const std::string sliver = *GifEncoder::encode({Bitmap::make(3, 4000)}, {0.1}, 0);
    const std::string tall = *JpegCodec::encode(Bitmap::make(1000, 1600), 0.8);
    struct Case {
        const char* what;
        const std::string& bytes;
        double view;
        ImageDecoder::Fit fit;
        int width, height;
        Size own; // in points, at 2 pixels a point
    } cases[] = {
        {"a JPEG inside 400", jpeg, 400, ImageDecoder::Fit::Inside, 400, 250, {800, 500}},
        {"a JPEG filling 176", jpeg, 176, ImageDecoder::Fit::Fill, 282, 176, {800, 500}},
        {"a GIF inside 750", gif, 750, ImageDecoder::Fit::Inside, 750, 469, {800, 500}},
        {"a GIF filling 176", gif, 176, ImageDecoder::Fit::Fill, 282, 176, {800, 500}},
        {"a small PNG inside 750", small, 750, ImageDecoder::Fit::Inside, 120, 80, {60, 40}},
        {"a 3 x 4000 GIF inside 750", sliver, 750, ImageDecoder::Fit::Inside, 1, 750, {1.5, 2000}},
        {"a tall JPEG inside 750", tall, 750, ImageDecoder::Fit::Inside, 469, 750, {500, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = ImageDecoder::decodeForView(c.bytes, 2, c.view, c.fit);
        ASSERT_TRUE(picture) << picture.error();
        EXPECT_FALSE((*picture)->isAnimated());
        EXPECT_EQ((*picture)->pixelWidth(), c.width);
        EXPECT_EQ((*picture)->pixelHeight(), c.height);
        // The longer side exactly, the shorter within what a pixel of it stands for.
        const bool wide = c.own.width >= c.own.height;
        const double pointsAPixel = 1 / (*picture)->scale();
        EXPECT_NEAR((*picture)->size().width, c.own.width, wide ? 0.01 : pointsAPixel);
        EXPECT_NEAR((*picture)->size().height, c.own.height, wide ? pointsAPixel : 0.01);
        // Made from a picture already decoded, the same.
        if (auto whole = ImageDecoder::decode(c.bytes, DecodeOptions {2.0, 0, {}}); whole && *whole) {
            auto fitted = ImageDecoder::fitToView(*whole, c.view, c.fit);
            ASSERT_TRUE(fitted);
            EXPECT_NEAR(fitted->size().width, c.own.width, wide ? 0.01 : 1 / fitted->scale());
            EXPECT_NEAR(fitted->size().height, c.own.height, wide ? 1 / fitted->scale() : 0.01);
        }
    }
}

// A picture made to cover a view's pixel box keeps the least that covers it, its shape and its
// size in points: never under the box on either side, never made larger than it is.
TEST(ImageDecoderCoverTest, APictureIsMadeTheLeastThatCoversTheBox)
{
    struct Case {
        const char* what;
        int ownWidth, ownHeight, boxWidth, boxHeight;
        int width, height;
    } cases[] = {
        {"1000 x 750 (an 8000 x 6000 photo at 1/8) in a 416 square", 1000, 750, 416, 416, 555, 416},
        {"750 x 500 (6000 x 4000 at 1/8) in a 416 square", 750, 500, 416, 416, 624, 416},
        {"1000 x 750 in 300 x 200", 1000, 750, 300, 200, 300, 225},
        {"750 x 500 in 300 x 200, the same shape", 750, 500, 300, 200, 300, 200},
        {"a tall 750 x 1000 in a 416 square", 750, 1000, 416, 416, 416, 555},
        {"500 x 375 in a 416 square: short of it, never made larger", 500, 375, 416, 416, 500, 375},
        {"416 x 416 in its own box", 416, 416, 416, 416, 416, 416},
        {"no box", 1000, 750, 0, 0, 1000, 750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImagePtr picture = Image::make(Bitmap::make(c.ownWidth, c.ownHeight), 0.25);
        const ImagePtr covering = ImageDecoder::coverPixels(picture, c.boxWidth, c.boxHeight);
        ASSERT_TRUE(covering);
        EXPECT_EQ(covering->pixelWidth(), c.width);
        EXPECT_EQ(covering->pixelHeight(), c.height);
        // The size in points stays the picture's (the longer side exactly).
        const bool wide = c.ownWidth >= c.ownHeight;
        EXPECT_NEAR(covering->size().width, picture->size().width, wide ? 0.01 : 1 / covering->scale());
        EXPECT_NEAR(covering->size().height, picture->size().height, wide ? 1 / covering->scale() : 0.01);
    }
    EXPECT_FALSE(ImageDecoder::coverPixels(nullptr, 416, 416));
}
