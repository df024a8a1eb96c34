#include "Kit/Core/Digest.h"
#include "Kit/Core/Files.h"
#include "Kit/Graphics/FirstFrameJpeg.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/ImageOrientation.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PixelConversion.h"
#include "Kit/Graphics/PngCodec.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

using namespace kit;
using namespace kit::test;

namespace {

// A fixed picture: colour ramps, a hard edge and a translucent corner.
Bitmap fixedBitmap()
{
    return makeBitmap(64, 48, [](int x, int y) -> std::uint32_t {
        if (x < 16 && y < 16)
            return 0x80400000u; // half-transparent red, premultiplied
        std::uint32_t r = static_cast<std::uint32_t>(x * 4), g = static_cast<std::uint32_t>(y * 5), b = x > 40 ? 200u : 30u;
        return 0xFF000000u | r << 16 | g << 8 | b;
    });
}

// The PNG with its IHDR size replaced (and its CRC made right again, so only the size is wrong).
std::string pngClaimingSize(std::string png, std::uint32_t width, std::uint32_t height)
{
    auto put32 = [&](size_t at, std::uint32_t v) {
        png[at] = static_cast<char>(v >> 24), png[at + 1] = static_cast<char>(v >> 16), png[at + 2] = static_cast<char>(v >> 8), png[at + 3] = static_cast<char>(v);
    };
    put32(16, width);
    put32(20, height);
    put32(29, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
    return png;
}

std::string jpegClaimingSize(std::string jpeg, int width, int height)
{
    size_t sof = jpeg.find("\xFF\xC0");
    jpeg[sof + 5] = static_cast<char>(height >> 8), jpeg[sof + 6] = static_cast<char>(height);
    jpeg[sof + 7] = static_cast<char>(width >> 8), jpeg[sof + 8] = static_cast<char>(width);
    return jpeg;
}

} // namespace

TEST(PngCodecTest, RoundTripKeepsPixelsAndAlpha)
{
    Bitmap source = fixedBitmap();
    auto png = PngCodec::encode(source);
    ASSERT_TRUE(png) << png.error();
    auto image = ImageDecoder::decode(*png, {.scale = 2.0});
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ((*image)->scale(), 2.0);
    EXPECT_EQ((*image)->size(), (Size{32, 24}));
    // Premultiplied values survive the trip through straight alpha within rounding.
    EXPECT_LE(maxChannelDifference((*image)->bitmap(), source), 1);
    EXPECT_EQ(pixelAt((*image)->bitmap(), 50, 30), pixelAt(source, 50, 30));

    Bitmap opaque = makeBitmap(10, 10, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 20 + y); });
    auto opaquePng = PngCodec::encode(opaque);
    ASSERT_TRUE(opaquePng);
    auto back = PngCodec::decode(*opaquePng);
    ASSERT_TRUE(back);
    EXPECT_EQ(maxChannelDifference((*back)->bitmap(), opaque), 0);
    EXPECT_FALSE(PngCodec::encode(Bitmap{}));
}

// A PNG for a view is read as a JPEG is: 1/2, 1/4 or 1/8 of its size, its longer side at least
// maxPixelSize, each pixel the mean of those it covers (translucent ones too); the limits still
// weigh the file's own size.
TEST(PngCodecTest, DecodesAtReducedSizeRowByRow)
{
    auto pattern = [](int x, int y) -> std::uint32_t {
        const std::uint32_t a = static_cast<std::uint32_t>((x * 3 + y) % 256);
        auto channel = [a](int v) { return static_cast<std::uint32_t>(v % 256) * a / 255; };
        return a << 24 | channel(x * 7) << 16 | channel(y * 5) << 8 | channel(x + y);
    };
    struct Case {
        int width, height, maxPixelSize, factor;
        bool interlaced;
    } cases[] = {{800, 600, 0, 1, false}, {800, 600, 100, 8, false}, {800, 600, 150, 4, false}, {800, 600, 400, 2, false},
        {800, 600, 401, 1, false}, {2000, 800, 1000, 2, false}, {2000, 800, 1001, 1, false}, {801, 601, 400, 2, false}, {83, 1001, 126, 8, false}, {83, 1001, 127, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " for " + std::to_string(c.maxPixelSize) + (c.interlaced ? ", interlaced" : ""));
        Bitmap source = makeBitmap(c.width, c.height, pattern);
        std::string png = c.interlaced ? interlacedPng(source) : *PngCodec::encode(source);
        ASSERT_FALSE(png.empty());
        auto whole = PngCodec::decode(png);
        ASSERT_TRUE(whole) << whole.error();
        auto read = PngCodec::decode(png, {.scale = 2.0, .maxPixelSize = c.maxPixelSize});
        ASSERT_TRUE(read) << read.error();
        Bitmap expected = meanOfBlocks((*whole)->bitmap(), c.factor);
        EXPECT_EQ((*read)->pixelWidth(), expected.width);
        EXPECT_EQ((*read)->pixelHeight(), expected.height);
        EXPECT_EQ(maxChannelDifference((*read)->bitmap(), expected), 0);
        EXPECT_EQ((*read)->scale(), 2.0);
    }
    // The frame limit weighs what is held, the reduced picture, for an interlaced file too; the
    // file's own size has its cap.
    Bitmap big = makeBitmap(1000, 1000, pattern);
    for (const std::string& png : {*PngCodec::encode(big), interlacedPng(big)}) {
        DecodeOptions small {.maxPixelSize = 100};
        small.limits.maxFramePixels = 125 * 125;
        EXPECT_TRUE(PngCodec::decode(png, small));
        small.limits.maxFramePixels = 125 * 125 - 1;
        EXPECT_FALSE(PngCodec::decode(png, small));
        small.limits.maxFramePixels = 125 * 125;
        small.limits.maxReducedSourcePixels = 1000 * 1000;
        EXPECT_TRUE(PngCodec::decode(png, small));
        small.limits.maxReducedSourcePixels = 1000 * 1000 - 1;
        EXPECT_FALSE(PngCodec::decode(png, small));
    }
}

// An interlaced PNG read for a view takes only the passes that hold every 2nd, 4th or 8th pixel
// each way: its pixels are exactly those of the whole picture at those places (translucent ones
// premultiplied as a whole decode does), for sizes whose last passes are empty too.
TEST(PngCodecTest, AnInterlacedFileIsReadReducedFromItsFirstPasses)
{
    auto pattern = [](int x, int y) -> std::uint32_t {
        const std::uint32_t a = static_cast<std::uint32_t>((x * 5 + y * 3) % 256);
        auto channel = [a](int v) { return static_cast<std::uint32_t>(v % 256) * a / 255; };
        return a << 24 | channel(x * 11) << 16 | channel(y * 7) << 8 | channel(x ^ y);
    };
    struct Case {
        int width, height, maxPixelSize, factor;
    } cases[] = {{800, 600, 100, 8}, {800, 600, 150, 4}, {800, 600, 400, 2}, {800, 600, 401, 1}, {801, 601, 400, 2}, {83, 1001, 126, 8},
        {83, 1001, 127, 4}, {9, 3, 3, 4}, {5, 5, 3, 2}, {1, 9, 3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " for " + std::to_string(c.maxPixelSize));
        const std::string png = interlacedPng(makeBitmap(c.width, c.height, pattern));
        auto whole = PngCodec::decode(png);
        ASSERT_TRUE(whole) << whole.error();
        auto read = PngCodec::decode(png, {.scale = 2.0, .maxPixelSize = c.maxPixelSize});
        ASSERT_TRUE(read) << read.error();
        ASSERT_EQ((*read)->pixelWidth(), (c.width + c.factor - 1) / c.factor);
        ASSERT_EQ((*read)->pixelHeight(), (c.height + c.factor - 1) / c.factor);
        EXPECT_EQ((*read)->scale(), 2.0);
        int differing = 0;
        for (int y = 0; y < (*read)->pixelHeight(); ++y)
            for (int x = 0; x < (*read)->pixelWidth(); ++x)
                differing += pixelAt((*read)->bitmap(), x, y) != pixelAt((*whole)->bitmap(), x * c.factor, y * c.factor);
        EXPECT_EQ(differing, 0);
    }
}

// The passes after those a reduced read needs are never inflated: damage at the end of the
// picture data refuses the whole picture, and the reduced read still gives its pixels.
TEST(PngCodecTest, AReducedInterlacedReadStopsAfterItsPasses)
{
    std::string png = interlacedPng(photoLikeFrame(512, 512, 3));
    const std::size_t idat = png.rfind("IDAT");
    ASSERT_NE(idat, std::string::npos);
    const std::uint32_t length = std::uint32_t(std::uint8_t(png[idat - 4])) << 24 | std::uint8_t(png[idat - 3]) << 16
        | std::uint8_t(png[idat - 2]) << 8 | std::uint8_t(png[idat - 1]);
    ASSERT_GT(length, 64u);
    const auto intact = PngCodec::decode(png, {.maxPixelSize = 64});
    ASSERT_TRUE(intact) << intact.error();
    for (std::size_t at = idat + 4 + length - 40; at < idat + 4 + length; ++at)
        png[at] = static_cast<char>(png[at] ^ 0xA5);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + idat), 4 + length));
    for (int i = 0; i < 4; ++i)
        png[idat + 4 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
    EXPECT_FALSE(PngCodec::decode(png)) << "the whole picture reaches the damage";
    auto reduced = PngCodec::decode(png, {.maxPixelSize = 64});
    ASSERT_TRUE(reduced) << reduced.error();
    EXPECT_EQ((*reduced)->bitmap().pixels, (*intact)->bitmap().pixels);
}

TEST(JpegCodecTest, PinnedEncoderGivesTheSameBytes)
{
    // These digests pin the encoder's settings and the library's output. If they change, every
    // picture key stored on a device changes with them: keep the old bytes or migrate the keys.
    auto best = JpegCodec::encode(fixedBitmap(), 1.0);
    auto half = JpegCodec::encode(fixedBitmap(), 0.5);
    ASSERT_TRUE(best && half);
    EXPECT_EQ(md5Hex(*best, false), "810392f32ec9ae2641a376c7984eaf50");
    EXPECT_EQ(md5Hex(*half, false), "ee6b5ef313fbd6deff2099e2453553ce");
    EXPECT_EQ(*JpegCodec::encode(fixedBitmap(), 1.0), *best);
    EXPECT_EQ(best->substr(0, 4), "\xFF\xD8\xFF\xE0");
    // Handed on in pieces, the bytes are the same, for a picture far larger than a piece too.
    const Bitmap noisy = makeBitmap(600, 400, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>((x * 7919 + y * 104729) * 2654435761u >> 8); });
    const Bitmap fixed = fixedBitmap();
    for (const Bitmap* bitmap : {&fixed, &noisy}) {
        std::string pieces;
        int calls = 0;
        ASSERT_TRUE(JpegCodec::encode(*bitmap, 1.0, [&](std::string_view piece) { pieces += piece, ++calls; }));
        EXPECT_EQ(pieces, *JpegCodec::encode(*bitmap, 1.0));
        if (bitmap == &noisy) {
            EXPECT_GT(calls, 2);
        }
    }
}

TEST(JpegCodecTest, DecodesCloseToTheSource)
{
    Bitmap opaque = makeBitmap(64, 48, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x * 4) << 16 | static_cast<std::uint32_t>(y * 5) << 8 | 90u; });
    auto jpeg = JpegCodec::encode(opaque, 1.0);
    ASSERT_TRUE(jpeg);
    auto image = ImageDecoder::decode(*jpeg);
    ASSERT_TRUE(image) << image.error();
    EXPECT_GT(psnr((*image)->bitmap(), opaque), 40.0);
    EXPECT_FALSE(JpegCodec::encode(Bitmap{}, 1.0));
}

TEST(JpegCodecTest, AppliesTheExifOrientation)
{
    auto jpeg = JpegCodec::encode(fixedBitmap(), 0.9);
    ASSERT_TRUE(jpeg);
    auto plain = JpegCodec::decode(*jpeg);
    ASSERT_TRUE(plain);
    for (int exif = 1; exif <= 8; ++exif) {
        auto turned = JpegCodec::decode(withExifOrientation(*jpeg, exif));
        ASSERT_TRUE(turned) << exif << ": " << turned.error();
        Bitmap expected = orientBitmap((*plain)->bitmap(), orientationFromExif(exif));
        EXPECT_EQ((*turned)->pixelWidth(), exif >= 5 ? 48 : 64) << exif;
        EXPECT_EQ(maxChannelDifference((*turned)->bitmap(), expected), 0) << exif;
    }
}

TEST(JpegCodecTest, DecodesAtReducedSizeForThumbnails)
{
    Bitmap big = makeBitmap(800, 600, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>(x % 256) << 16 | static_cast<std::uint32_t>(y % 256); });
    auto jpeg = JpegCodec::encode(big, 0.8);
    ASSERT_TRUE(jpeg);
    struct Case {
        int maxPixelSize, width, height;
    } cases[] = {{0, 800, 600}, {100, 100, 75}, {150, 200, 150}, {400, 400, 300}, {401, 800, 600}, {2000, 800, 600}};
    for (const auto& c : cases) {
        auto image = JpegCodec::decode(*jpeg, {.maxPixelSize = c.maxPixelSize});
        ASSERT_TRUE(image) << c.maxPixelSize;
        EXPECT_EQ((*image)->pixelWidth(), c.width) << c.maxPixelSize;
        EXPECT_EQ((*image)->pixelHeight(), c.height) << c.maxPixelSize;
    }
}

TEST(StillCodecsTest, BadDataGivesAnErrorAndNoCrash)
{
    auto png = *PngCodec::encode(fixedBitmap());
    auto jpeg = *JpegCodec::encode(fixedBitmap(), 0.8);
    std::string pngCorrupt = png;
    pngCorrupt[png.size() / 2] ^= 0x55; // breaks the IDAT checksum
    std::string jpegCorrupt = jpeg;
    for (size_t i = jpeg.find("\xFF\xC4") + 5; i < jpeg.find("\xFF\xC4") + 21; ++i)
        jpegCorrupt[i] = '\xFF'; // Huffman code counts far past what a table may hold
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a picture", "hello, world"},
        {"png signature only", png.substr(0, 8)},
        {"png truncated", png.substr(0, png.size() / 2)},
        {"png corrupt", pngCorrupt},
        {"png 30000x30000", pngClaimingSize(png, 30000, 30000)},
        {"png 0x10", pngClaimingSize(png, 0, 10)},
        // Found by fuzzing: a 16-bit grey header, text chunks and no image data at all.
        {"png without image data", std::string("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x10\x00\x00\x00\x0c\x10\x00\x00\x00\x00\x1e\x1c\xbe\x1e\x00\x00\x00\x04\x67\x41\x4d\x41\x00\x00\xb1\x8f\x0b\xfc\x61\x05\x00\x00\x00\x02\x62\x4b\x47\x44\xff\xb1\x67\x2d\x00\x40\x60\x00\x00\x25\x74\x45\x58\x74\x64\x61\x74\x65\x3a\x63\x72\x65\x61\x74\x65\x00\x32\x30\x32\x36\x2d\x31\x32\x2d\x31\x34\x54\x31\x34\x3a\x31\x38\x3a\x34\x32\x2b\x30\x30\x3a\x30\x30\xa0\x13\x8d\x06\x00\x00\x00\x25\x74\x45\x58\x74\x64\x61\x74\x65\x3a\x6d\x6f\x64\x69\x66\x79\x00\x32\x30\x32\x36\x2d\x31\x32\x2d\x31\x34\x54\x31\x34\x3a\x31\x38\x3a\x34\x32\x2b\x30\x30\x3a\x30\x30\xd1\x4e\x35\xba\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 173)},
        {"jpeg header only", jpeg.substr(0, 3)},
        {"jpeg truncated", jpeg.substr(0, jpeg.size() / 2)},
        {"jpeg corrupt", jpegCorrupt},
        {"jpeg 30000x30000", jpegClaimingSize(jpeg, 30000, 30000)},
    };
    for (const auto& c : cases) {
        auto image = ImageDecoder::decode(c.bytes);
        EXPECT_FALSE(image) << c.what;
        if (!image) {
            EXPECT_FALSE(image.error().empty()) << c.what;
        }
    }
}

TEST(StillCodecsTest, BudgetRefusesBeforeDecoding)
{
    auto png = *PngCodec::encode(fixedBitmap());
    auto jpeg = *JpegCodec::encode(fixedBitmap(), 0.8);
    DecodeOptions tight;
    tight.limits.maxFramePixels = 64 * 48 - 1;
    EXPECT_FALSE(ImageDecoder::decode(png, tight));
    EXPECT_FALSE(ImageDecoder::decode(jpeg, tight));
    tight.limits.maxFramePixels = 64 * 48;
    EXPECT_TRUE(ImageDecoder::decode(png, tight));
    EXPECT_TRUE(ImageDecoder::decode(jpeg, tight));
    EXPECT_EQ(ImageDecoder::formatOf(png), ImageFormat::Png);
    EXPECT_EQ(ImageDecoder::formatOf(jpeg), ImageFormat::Jpeg);
    EXPECT_EQ(ImageDecoder::formatOf("GIF89a"), ImageFormat::Gif);
    EXPECT_EQ(ImageDecoder::formatOf("BM"), ImageFormat::Unknown);
}

TEST(ImageDecoderTest, EverySeedOfTheFuzzersDecodes)
{
    // The seeds cover what real files carry: alpha, palettes, grey, 16 bits, interlace,
    // progressive and CMYK JPEG, EXIF orientation, animation with disposal.
    struct Case {
        const char* file;
        int width, height, frames;
    } cases[] = {
        {"PngDecodeFuzz/rgba.png", 16, 12, 1},
        {"PngDecodeFuzz/rgb.png", 16, 12, 1},
        {"PngDecodeFuzz/palette.png", 16, 12, 1},
        {"PngDecodeFuzz/grey.png", 16, 12, 1},
        {"PngDecodeFuzz/deep.png", 16, 12, 1},
        {"PngDecodeFuzz/interlaced.png", 16, 12, 1},
        {"JpegDecodeFuzz/baseline.jpg", 16, 12, 1},
        {"JpegDecodeFuzz/progressive.jpg", 16, 12, 1},
        {"JpegDecodeFuzz/grey.jpg", 16, 12, 1},
        {"JpegDecodeFuzz/cmyk.jpg", 16, 12, 1},
        {"JpegDecodeFuzz/exif-right.jpg", 12, 16, 1},
        {"JpegDecodeFuzz/full-chroma.jpg", 16, 12, 1},
        {"GifDecodeFuzz/still.gif", 16, 12, 1},
        {"GifDecodeFuzz/interlaced.gif", 16, 12, 1},
        {"GifDecodeFuzz/animated.gif", 12, 12, 4},
    };
    const std::filesystem::path corpus = std::filesystem::path(MIREL_SOURCE_DIR) / "Fuzz/corpus";
    for (const auto& c : cases) {
        auto bytes = readFile(corpus / c.file);
        ASSERT_TRUE(bytes) << c.file;
        auto image = ImageDecoder::decode(*bytes);
        ASSERT_TRUE(image) << c.file << ": " << image.error();
        EXPECT_EQ((*image)->pixelWidth(), c.width) << c.file;
        EXPECT_EQ((*image)->pixelHeight(), c.height) << c.file;
        EXPECT_EQ((*image)->frames().size(), static_cast<size_t>(c.frames)) << c.file;
        // The gradient runs from red on the left to blue on the right (top and bottom once upright).
        const Bitmap& b = (*image)->bitmap();
        if (std::string(c.file).find("exif") == std::string::npos && std::string(c.file).find("animated") == std::string::npos
            && std::string(c.file).find("grey") == std::string::npos) {
            EXPECT_GT(pixelAt(b, 8, 0) >> 16 & 0xFF, 150u) << c.file;
            EXPECT_GT(pixelAt(b, 8, 11) & 0xFF, 150u) << c.file;
        }
    }
}

namespace {

// The fuzz entry's switch: chunk checksums that do not match refuse the data, unless the switch
// says to use it as it is (mutated data would otherwise never reach the decoder).
TEST(PngCodecTest, ChecksumsAreCheckedUnlessTheFuzzEntryTurnsThemOff)
{
    const std::string png = *PngCodec::encode(test::makeBitmap(8, 8, [](int x, int y) { return 0xFF000000u | (x * 31u) << 8 | y * 31u; }));
    std::string wrong = png;
    wrong[29] = static_cast<char>(wrong[29] ^ 0x5A); // IHDR's CRC
    std::size_t idat = wrong.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    std::uint32_t length = std::uint32_t(std::uint8_t(wrong[idat - 4])) << 24 | std::uint8_t(wrong[idat - 3]) << 16
        | std::uint8_t(wrong[idat - 2]) << 8 | std::uint8_t(wrong[idat - 1]);
    wrong[idat + 4 + length] = static_cast<char>(wrong[idat + 4 + length] ^ 0x5A); // IDAT's CRC
    EXPECT_FALSE(PngCodec::decode(wrong));
    PngCodec::setChecksumsIgnoredForFuzzing(true);
    auto used = PngCodec::decode(wrong);
    PngCodec::setChecksumsIgnoredForFuzzing(false);
    ASSERT_TRUE(used) << used.error();
    EXPECT_EQ((*used)->bitmap().pixels, (*PngCodec::decode(png))->bitmap().pixels);
    EXPECT_FALSE(PngCodec::decode(wrong));
}

// A large JPEG read row by row is decoded at a reduced size within a frame limit its full size
// would pass.
TEST(JpegCodecTest, AReducedDecodeIsBudgetedAtTheSizeItAllocates)
{
    const auto jpeg = *JpegCodec::encode(test::makeBitmap(1600, 1200, [](int x, int) { return x < 800 ? 0xFFFF0000u : 0xFF00FF00u; }), 90);
    DecodeOptions options;
    options.limits.maxFramePixels = 500'000;
    EXPECT_FALSE(JpegCodec::decode(jpeg, options));
    options.maxPixelSize = 400;
    auto reduced = JpegCodec::decode(jpeg, options);
    ASSERT_TRUE(reduced) << reduced.error();
    EXPECT_EQ((*reduced)->pixelWidth(), 400);
    EXPECT_EQ((*reduced)->pixelHeight(), 300);
}

} // namespace

namespace {

// A progressive JPEG read for a view is decoded at a reduced size as a row-by-row one is, close
// to the whole picture made smaller; what it holds besides, the whole picture's coefficients
// (padded to whole sampling units), is weighed against maxCoefficientBytes, read reduced or
// whole, and its own pixels read reduced against maxReducedSourcePixels, each refusing one byte
// or pixel past the limit, while the reduced frame alone meets the frame limit.
TEST(JpegCodecTest, AProgressiveFileIsReadReducedWithinItsCoefficients)
{
    const Bitmap source = photoLikeFrame(1600, 1200, 1);
    struct Case {
        const char* what;
        bool fullChroma;
        std::int64_t coefficients; // bytes: blocks of 64 two-byte coefficients
    } cases[] = {
        {"4:2:0", false, (200 * 150 + 2 * 100 * 75) * 128},
        {"4:4:4", true, 3 * 200 * 150 * 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string jpeg = progressiveJpeg(source, 90, c.fullChroma);
        auto whole = JpegCodec::decode(jpeg);
        ASSERT_TRUE(whole) << whole.error();
        struct Reading {
            int maxPixelSize, width, height;
        } readings[] = {{100, 200, 150}, {150, 200, 150}, {300, 400, 300}, {800, 800, 600}, {801, 1600, 1200}};
        for (const Reading& size : readings) {
            DecodeOptions options {.maxPixelSize = size.maxPixelSize};
            options.limits.maxFramePixels = static_cast<std::int64_t>(size.width) * size.height;
            auto read = JpegCodec::decode(jpeg, options);
            ASSERT_TRUE(read) << size.maxPixelSize << ": " << read.error();
            EXPECT_EQ((*read)->pixelWidth(), size.width);
            EXPECT_EQ((*read)->pixelHeight(), size.height);
            EXPECT_GT(psnr((*read)->bitmap(), meanOfBlocks((*whole)->bitmap(), 1600 / size.width)), 30.0) << size.maxPixelSize;
        }
        DecodeOptions options {.maxPixelSize = 200};
        options.limits.maxCoefficientBytes = c.coefficients;
        EXPECT_TRUE(JpegCodec::decode(jpeg, options));
        options.limits.maxCoefficientBytes = c.coefficients - 1;
        EXPECT_FALSE(JpegCodec::decode(jpeg, options));
        options.limits.maxCoefficientBytes = c.coefficients;
        options.limits.maxReducedSourcePixels = 1600 * 1200 - 1;
        EXPECT_FALSE(JpegCodec::decode(jpeg, options));
        // Read whole, its coefficients are weighed by the same rule; its own pixels are its frame.
        DecodeOptions readWhole;
        readWhole.limits.maxReducedSourcePixels = 0;
        readWhole.limits.maxCoefficientBytes = c.coefficients;
        EXPECT_TRUE(JpegCodec::decode(jpeg, readWhole));
        readWhole.limits.maxCoefficientBytes = c.coefficients - 1;
        EXPECT_FALSE(JpegCodec::decode(jpeg, readWhole));
    }
}

// A still's decode is charged to the app's pixel budget for what it allocates (the bitmap at the
// size it is read at and, for a progressive JPEG, its coefficients) while it decodes, and gives
// it all back when it ends: the picture is then its caller's.
TEST(StillCodecsTest, ADecodeIsChargedToThePixelBudgetWhileItDecodes)
{
    const Bitmap source = photoLikeFrame(1600, 1200, 2);
    const std::int64_t progressive420 = (200 * 150 + 2 * 100 * 75) * 128;
    struct Case {
        const char* what;
        std::string bytes;
        int maxPixelSize;
        std::int64_t charged;
    } cases[] = {
        {"a JPEG", *JpegCodec::encode(source, 0.8), 0, 1600 * 1200 * 4},
        {"a JPEG read at 1/4", *JpegCodec::encode(source, 0.8), 400, 400 * 300 * 4},
        {"a progressive JPEG", progressiveJpeg(source), 0, 1600 * 1200 * 4 + progressive420},
        {"a progressive JPEG read at 1/8", progressiveJpeg(source), 200, 200 * 150 * 4 + progressive420},
        {"a JPEG turned by its EXIF orientation", withExifOrientation(*JpegCodec::encode(source, 0.8), 6), 0, 2 * 1600 * 1200 * 4},
        {"a PNG", *PngCodec::encode(source), 0, 1600 * 1200 * 4},
        {"a PNG read at 1/2", *PngCodec::encode(source), 800, 800 * 600 * 4},
        {"an interlaced PNG read at 1/8", interlacedPng(source), 200, 200 * 150 * 4},
    };
    PixelBudget& budget = PixelBudget::shared();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(budget.inUse(), 0u);
        budget.resetPeak();
        auto image = ImageDecoder::decode(c.bytes, {.maxPixelSize = c.maxPixelSize});
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(budget.peak(), static_cast<std::size_t>(c.charged));
        EXPECT_EQ(budget.inUse(), 0u) << "the charge ends with the decode";
    }
}

// Each scan of a progressive JPEG is a pass over the whole picture, however few bytes it holds:
// past the scan limit a file is refused as damaged, whole or at a reduced size, and one within
// it still decodes.
TEST(JpegCodecTest, AFileOfTooManyScansIsRefusedAsDamaged)
{
    struct Case {
        const char* name;
        int scans;
        bool decodes;
    } cases[] = {
        {"an ordinary progressive file", 10, true},
        {"as many scans as allowed", JpegCodec::kMaxScans, true},
        {"one scan more", JpegCodec::kMaxScans + 1, false},
        {"thousands of empty scans", 40'000, false},
    };
    DecodeOptions reduced;
    reduced.maxPixelSize = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string jpeg = progressiveJpegOfScans(c.scans);
        for (const DecodeOptions& options : {DecodeOptions{}, reduced}) {
            auto image = ImageDecoder::decode(jpeg, options);
            EXPECT_EQ(image.has_value(), c.decodes) << (image ? "" : image.error());
            if (image)
                EXPECT_EQ(pixelAt((*image)->bitmap(), 3, 3), 0xFF808080u);
            else
                EXPECT_NE(image.error().find("damaged"), std::string::npos) << image.error();
        }
    }
}

} // namespace

namespace {

// Where the app reads a JPEG or a PNG, each as it reads it: a list cell (read reduced within a
// cell's limits, its one frame when that is refused), the viewer's page (the same at the page's
// size), an album tile (one frame fitted to the tile), the picture key (every row at the file's
// own size, never held whole) and a reply's still (the same rows, within the server's upload
// limit). Each slot's error, empty when it read the file.
std::vector<std::string> slotErrors(const std::string& jpeg)
{
    auto errorOf = [](const auto& read) { return read ? std::string() : read.error(); };
    auto forView = [&](double side) {
        DecodeOptions options;
        options.limits = limitsForView(DecodeLimits {}, side, side);
        options.maxPixelSize = static_cast<int>(side);
        auto read = ImageDecoder::decode(jpeg, options);
        return errorOf(read ? read : ImageDecoder::decodeForView(jpeg, 1.0, side, ImageDecoder::Fit::Fill));
    };
    std::vector<std::string> errors;
    errors.push_back(forView(340));
    errors.push_back(forView(964));
    errors.push_back(errorOf(ImageDecoder::decodeForView(jpeg, 1.0, 240, ImageDecoder::Fit::Fill)));
    errors.push_back(errorOf(FirstFrameJpeg::encode(jpeg, 1.0, [](std::string_view) {}, PixelBudget::shared())));
    errors.push_back(errorOf(FirstFrameJpeg::encodeWithin(jpeg, 0.5, std::size_t {10} << 20, PixelBudget::shared())));
    EXPECT_EQ(PixelBudget::shared().inUse(), 0u) << "every charge given back";
    return errors;
}

const char* const kSlots[] = {"cell", "viewer", "album tile", "key", "reply's still"};

void expectEverySlotReads(const std::string& file)
{
    const auto errors = slotErrors(file);
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_EQ(errors[i], "") << kSlots[i];
}

struct DeclaredSize {
    const char* what;
    const std::string& file;
    std::uint32_t width, height;
    bool allowed;
};

// Sizes as headers declare them, over data cut short: a size let through gets as far as the data
// (an error of damage), one refused never gets there, in every slot alike.
template <std::size_t N>
void expectDeclaredSizesAlikeInEverySlot(const DeclaredSize (&cases)[N])
{
    for (const DeclaredSize& c : cases) {
        SCOPED_TRACE(c.what);
        const auto errors = slotErrors(pictureDeclaring(c.file, c.width, c.height));
        for (std::size_t i = 0; i < errors.size(); ++i) {
            EXPECT_FALSE(errors[i].empty()) << kSlots[i] << ": the data is cut short";
            EXPECT_EQ(errors[i].find("larger than allowed") != std::string::npos, !c.allowed) << kSlots[i] << ": " << errors[i];
        }
    }
}

} // namespace

// One rule (progressiveCoefficientsAllowed) weighs a progressive JPEG's coefficients wherever it is
// read, charged to the pixel budget: an ordinary camera's progressive photo (24 megapixels at full
// colour detail, 48 or 50 at 4:2:0) shows in a cell, on the viewer's page and in an album tile,
// and has its key; one whose coefficients pass what the budget holds is refused in every slot
// alike, before the library allocates them, whatever its data.
TEST(JpegCodecTest, OneRuleWeighsAProgressiveFilesCoefficientsInEverySlot)
{
    {
        SCOPED_TRACE("a real 6000x4000 progressive photo at 4:4:4");
        const std::string photo = progressiveJpeg(makeBitmap(6000, 4000, [](int x, int y) {
            return 0xFF000000u | static_cast<std::uint32_t>(x / 24) << 16 | static_cast<std::uint32_t>(y / 16) << 8 | 0x40u;
        }), 85, true);
        expectEverySlotReads(photo);
    }
    // Sizes as headers declare them, over data cut short.
    const std::string small420 = progressiveJpeg(photoLikeFrame(64, 48, 1), 85, false);
    const std::string small444 = progressiveJpeg(photoLikeFrame(64, 48, 1), 85, true);
    const DeclaredSize cases[] = {
        {"8000x6000 at 4:2:0 (137 MiB)", small420, 8000, 6000, true},
        {"a 50-megapixel phone photo, 8192x6144 at 4:2:0 (144 MiB)", small420, 8192, 6144, true},
        {"6000x4000 at 4:4:4 (137 MiB)", small444, 6000, 4000, true},
        {"100 megapixels at 4:2:0 (286 MiB)", small420, 12000, 8320, false},
        {"7000x4600 at 4:4:4 (184 MiB)", small444, 7000, 4600, false},
    };
    expectDeclaredSizesAlikeInEverySlot(cases);
}

// A picture any view shows (a cell, the viewer's page, an album tile) has a key, so it can be
// picked, sent and favourited; only what no view shows is refused, in every slot alike and said.
// A sequential JPEG's rows cost time and (turned, for a key) disk, not memory: a real
// 200-megapixel photo, the largest a phone camera makes, shows and has its key; past that (a
// few bytes declaring 32767 x 32767) it is refused at its header, whatever its data, turned or
// not. A PNG's own pixels have the one cap of a reduced read (maxReducedSourcePixels).
TEST(JpegCodecTest, EveryPictureAViewShowsHasAKey)
{
    const kit::test::TemporaryHome home; // a turned key's rows are set aside in its caches
    {
        SCOPED_TRACE("a real 16320x12240 (200-megapixel) sequential photo");
        expectEverySlotReads(plainJpeg(16320, 12240, 0x3070B0));
    }
    // Sizes as headers declare them over a few hundred bytes of data.
    const std::string jpeg = plainJpeg(64, 48, 0x3070B0);
    const std::string turned = withExifOrientation(jpeg, 6);
    const std::string png = *PngCodec::encode(photoLikeFrame(64, 48, 1));
    const DecodeLimits limits;
    const auto reducedCap = static_cast<std::uint32_t>(limits.maxReducedSourcePixels / 10000);
    const auto sequentialCap = static_cast<std::uint32_t>(limits.maxSequentialJpegPixels / 16000);
    const DeclaredSize cases[] = {
        {"JPEG, 108 megapixels", jpeg, 12000, 9000, true},
        {"JPEG, 200 megapixels", jpeg, 16320, 12240, true},
        {"JPEG, 200 megapixels turned", turned, 16320, 12240, true},
        {"JPEG at the cap", jpeg, 16000, sequentialCap, true},
        {"JPEG past the cap", jpeg, 16000, sequentialCap + 1, false},
        {"JPEG past the cap turned", turned, 16000, sequentialCap + 1, false},
        {"JPEG, the largest sides", jpeg, 32767, 32767, false},
        {"JPEG, the largest sides turned", turned, 32000, 32000, false},
        {"JPEG, a side past the largest", jpeg, 32768, 64, false},
        {"PNG at the cap", png, 10000, reducedCap, true},
        {"PNG past the cap", png, 10000, reducedCap + 1, false},
    };
    expectDeclaredSizesAlikeInEverySlot(cases);
}
