#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"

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
