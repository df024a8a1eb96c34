#include "Kit/Graphics/FirstFrameJpeg.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PngCodec.h"
#include "GifTestFile.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

using namespace kit;
using namespace kit::test;

namespace {

// Colour that changes along both sides, with a translucent corner, so any pixel put in the wrong
// place or any colour treated otherwise changes the encoding.
Bitmap testPicture(int width, int height)
{
    return makeBitmap(width, height, [&](int x, int y) -> std::uint32_t {
        const std::uint32_t r = static_cast<std::uint32_t>(x * 255 / width), g = static_cast<std::uint32_t>(y * 255 / height), b = (x * 7 + y * 13) % 256;
        if (x < width / 4 && y < height / 4) // half transparent, premultiplied
            return 0x80000000u | (r / 2) << 16 | (g / 2) << 8 | b / 2;
        return 0xFF000000u | r << 16 | g << 8 | static_cast<std::uint32_t>(b);
    });
}

Bitmap opaque(Bitmap b)
{
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            b.row(y)[x * 4 + 3] = 0xFF;
    return b;
}

// The bytes encoding the first frame decoded whole makes: what every key was made of.
std::string wholeFrameEncoding(const std::string& file)
{
    auto frame = ImageDecoder::decodeForView(file, 1.0, 1e9, ImageDecoder::Fit::Inside);
    if (!frame)
        return "no frame: " + frame.error();
    return JpegCodec::encode((*frame)->bitmap(), 1.0).value_or("not encoded");
}

std::expected<std::string, std::string> streamed(const std::string& file, PixelBudget& budget, std::size_t bandBytes = 0)
{
    std::string out;
    auto done = FirstFrameJpeg::encode(file, 1.0, [&](std::string_view bytes) { out.append(bytes); }, budget, {}, bandBytes);
    if (!done)
        return std::unexpected(done.error());
    return out;
}

std::string gifOf(int screenW, int screenH, GifTestFrame frame)
{
    GifTestFile gif;
    gif.width = screenW, gif.height = screenH;
    gif.globalPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
    frame.indices.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            frame.indices[static_cast<std::size_t>(y) * frame.width + x] = static_cast<std::uint8_t>((x / 3 + y / 2) % 8);
    // A second frame (never keyed), with the first's palette.
    gif.frames = {frame, GifTestFrame {0, 0, 4, 4, frame.localPalette, std::vector<std::uint8_t>(16, 1)}};
    return gif.write();
}

} // namespace

// The streamed encoding is byte for byte the encoding of the frame decoded whole, whichever way
// its rows arrive: in order, turned by EXIF (every turn), interlaced, progressive, translucent,
// a GIF's frame composed on its screen; with bands of every size, down to a row a pass, and as
// the budget allows (the whole upright frame here, the file decoded once).
TEST(FirstFrameJpegTest, StreamedBytesAreThoseOfTheWholeFrame)
{
    const Bitmap picture = testPicture(67, 45); // odd sides: partial blocks and bands
    const std::string jpeg = *JpegCodec::encode(picture, 0.9);
    struct Case {
        std::string name;
        std::string file;
        bool rowsInOrder; // fed straight on, one pass
    };
    std::vector<Case> cases = {
        {"jpeg", jpeg, true},
        {"progressive jpeg", progressiveJpeg(opaque(picture), 85), true},
        {"progressive jpeg turned", withExifOrientation(progressiveJpeg(opaque(picture), 85), 6), false},
        {"png translucent", *PngCodec::encode(picture), true},
        {"png opaque", *PngCodec::encode(opaque(picture)), true},
        {"png interlaced translucent", interlacedPng(picture), false},
        {"png interlaced 3x2", interlacedPng(testPicture(3, 2)), false},
        {"gif interlaced", gifOf(30, 21, GifTestFrame {0, 0, 30, 21, {}, {}, 0, -1, 10, true}), true},
        {"gif transparent index", gifOf(30, 21, GifTestFrame {0, 0, 30, 21, {}, {}, 0, 2, 10, false}), true},
        {"gif offset on its screen", gifOf(40, 30, GifTestFrame {7, 5, 25, 17, {0x123456, 0xABCDEF, 0x808080, 0x102030, 0xF0E0D0, 0x00FF80, 0x8000FF, 0xFF8000}, {}, 0, 0, 10, true}), true},
    };
    for (int exif = 1; exif <= 8; ++exif)
        cases.push_back({"jpeg exif " + std::to_string(exif), withExifOrientation(jpeg, exif), exif <= 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = wholeFrameEncoding(c.file);
        ASSERT_TRUE(JpegCodec::matches(whole)) << whole;
        for (std::size_t band : {std::size_t {0}, std::size_t {16} << 20, std::size_t {1000}, std::size_t {1}}) {
            SCOPED_TRACE(band);
            PixelBudget budget(std::size_t {64} << 20);
            auto bytes = streamed(c.file, budget, band);
            ASSERT_TRUE(bytes) << bytes.error();
            EXPECT_TRUE(*bytes == whole) << "the streamed encoding differs";
            EXPECT_EQ(budget.inUse(), 0u) << "every charge is given back";
            if (!c.rowsInOrder && band == 1) {
                EXPECT_GT(FirstFrameJpeg::decodePassesForTesting(), 1) << "gathered a band at a time";
            }
            if (c.rowsInOrder || band == 0) {
                EXPECT_EQ(FirstFrameJpeg::decodePassesForTesting(), 1) << "fed straight on, or gathered whole";
            }
        }
    }
}

// A GIF's first frame is charged once, to the budget the caller gives, before its canvas is made:
// the reader inside takes no second charge of its own (one that, waiting while the first is held,
// would wait for ever once both no longer fit, or when two encodings each hold their first).
TEST(FirstFrameJpegTest, AGifsCanvasIsChargedOnceToTheGivenBudget)
{
    PixelBudget& shared = PixelBudget::shared();
    ASSERT_EQ(shared.inUse(), 0u);
    PixelBudget own;
    struct Case {
        int width, height;
        PixelBudget& budget;
    };
    for (const Case& c : {Case {1920, 1080, own}, Case {4000, 3000, shared}}) {
        SCOPED_TRACE(c.width);
        const std::string gif = ordinaryGif(c.width, c.height, 0x2050A0, 0xC08020);
        c.budget.resetPeak();
        shared.resetPeak();
        auto bytes = streamed(gif, c.budget);
        ASSERT_TRUE(bytes) << bytes.error();
        const std::size_t canvas = static_cast<std::size_t>(c.width) * c.height * 4;
        EXPECT_EQ(c.budget.peak(), canvas) << "the canvas, once";
        if (&c.budget != &shared) {
            EXPECT_EQ(shared.peak(), 0u) << "nothing beside it";
        }
        EXPECT_EQ(c.budget.inUse(), 0u);
        EXPECT_EQ(shared.inUse(), 0u);
    }
}

// What a large photo's encoding holds is charged to the budget before it is made: a row for an
// upright photo, however many pixels (a 48-megapixel one, over the frame limit of a whole decode,
// is encoded too); for a turned one the whole upright frame, decoded once, when it fits the
// budget, else as few bands of equal height as fit, the file decoded once for each, every way
// the same bytes. What is not a picture, is damaged or lies about its size is an error, having
// charged nothing that stays.
TEST(FirstFrameJpegTest, ALargePhotoHoldsWhatTheBudgetAllows)
{
    const std::string photo = plainJpeg(8000, 6000, 0x2878C8);
    ASSERT_TRUE(JpegCodec::matches(photo));
    ASSERT_FALSE(ImageDecoder::decodeForView(photo, 1.0, 1e9, ImageDecoder::Fit::Inside)) << "over a whole decode's frame limit";
    const std::string turned = withExifOrientation(plainJpeg(4000, 3000, 0x808040), 6);
    const std::size_t uprightBytes = std::size_t {3000} * 4000 * 4;
    const std::size_t MiB = std::size_t {1} << 20;
    struct Case {
        const char* what;
        const std::string& file;
        int width, height; // upright
        std::size_t capacity;
        int passes;
        std::size_t mostCharged;
    } cases[] = {
        {"upright, 48 megapixels", photo, 8000, 6000, PixelBudget::defaultCapacity, 1, MiB},
        {"turned, fits the budget", turned, 3000, 4000, PixelBudget::defaultCapacity, 1, uprightBytes + MiB},
        {"turned, a budget of a third of it and a bit", turned, 3000, 4000, uprightBytes / 3 + MiB, 3, uprightBytes / 3 + MiB},
        {"turned, a budget of a fifth of it", turned, 3000, 4000, uprightBytes / 5, 6, uprightBytes / 5},
    };
    std::string reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelBudget budget(c.capacity);
        auto bytes = streamed(c.file, budget);
        ASSERT_TRUE(bytes) << bytes.error();
        auto header = ImageDecoder::declaredPixelSize(*bytes);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
        EXPECT_EQ(FirstFrameJpeg::decodePassesForTesting(), c.passes);
        EXPECT_GT(budget.peak(), 0u) << "charged";
        EXPECT_LE(budget.peak(), std::min(c.mostCharged, c.capacity));
        EXPECT_EQ(budget.inUse(), 0u);
        if (&c.file == &turned) {
            if (reference.empty())
                reference = *bytes;
            EXPECT_TRUE(*bytes == reference) << "the same bytes however it is banded";
        }
    }
    PixelBudget budget;
    for (const std::string& bad : {std::string("not a picture"), photo.substr(0, photo.size() / 2), pictureDeclaring(photo, 30000, 30000), std::string()}) {
        EXPECT_FALSE(streamed(bad, budget));
        EXPECT_EQ(budget.inUse(), 0u);
    }
}
