#include "GifTestFile.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include <gif_lib.h>

#include <fcntl.h>
#include <unistd.h>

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

// Read through a descriptor a block at a time, a file gives what its bytes give: the same
// frames, delays and loop count, always from its start whatever the descriptor's position, again
// for each new reader; cut short, the layout keeps the frames before the cut and says why.
TEST(GifDecoderTest, ReadsAnOpenFileAsItReadsItsBytes)
{
    std::vector<Bitmap> frames;
    for (int t = 0; t < 5; ++t)
        frames.push_back(photoLikeFrame(320, 240, t)); // several 64 KiB blocks in all
    const std::string bytes = GifEncoder::encode(frames, {0.05, 0.1, 0.2, 0.1, 0.3}, 3).value();
    ASSERT_GT(bytes.size(), 2u * 64 * 1024);
    const auto path = std::filesystem::temp_directory_path() / ("gif-fd-test-" + std::to_string(::getpid()) + ".gif");
    auto openWith = [&](std::string_view content) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), static_cast<std::streamsize>(content.size()));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::filesystem::remove(path);
        return fd;
    };
    const int fd = openWith(bytes);
    ASSERT_GE(fd, 0);
    ::lseek(fd, 0, SEEK_END);
    const auto layout = GifFrameReader::layout(fd);
    EXPECT_EQ(layout.error, "");
    EXPECT_EQ(layout.width, 320);
    EXPECT_EQ(layout.height, 240);
    EXPECT_EQ(layout.loopCount, 3);
    ASSERT_EQ(layout.frames.size(), 5u);
    EXPECT_EQ(GifFrameReader::delays(bytes).value(), (std::vector<double> {0.05, 0.1, 0.2, 0.1, 0.3}));
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(layout.frames[i].delay, GifFrameReader::delays(bytes).value()[i]) << i;
    for (int pass = 0; pass < 2; ++pass) {
        auto fromFile = GifFrameReader::open(fd);
        auto fromBytes = GifFrameReader::open(bytes);
        ASSERT_TRUE(fromFile && fromBytes);
        for (int i = 0;; ++i) {
            auto a = (*fromFile)->next(), b = (*fromBytes)->next();
            ASSERT_TRUE(a && b);
            ASSERT_EQ(*a, *b) << i;
            if (!*a)
                break;
            EXPECT_TRUE((*fromFile)->canvas().pixels == (*fromBytes)->canvas().pixels) << "pass " << pass << ", frame " << i;
        }
    }
    ::close(fd);

    const int cut = openWith(std::string_view(bytes).substr(0, bytes.size() * 3 / 5));
    ASSERT_GE(cut, 0);
    const auto partial = GifFrameReader::layout(cut);
    EXPECT_NE(partial.error, "");
    EXPECT_GE(partial.frames.size(), 1u);
    EXPECT_LT(partial.frames.size(), 5u);
    ::close(cut);
    EXPECT_FALSE(GifFrameReader::open(-1)) << "no file";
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

TEST(GifDecoderTest, FramesLargerThanTheScreenCountByTheirOwnArea)
{
    // A 1 x 1 screen says nothing of what its frames cost: every pixel of each is decoded.
    GifTestFile file;
    file.width = file.height = 1;
    file.globalPalette = {0x000000, 0xFFFFFF};
    file.frames = {solid(0, 0, 300, 300, 1), solid(0, 0, 300, 300, 0)};
    const std::string bytes = file.write();
    auto layout = GifFrameReader::layout(bytes);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->size(), 2u);
    EXPECT_EQ((*layout)[0].width, 300);
    EXPECT_EQ((*layout)[1].height, 300);
    struct Case {
        const char* what;
        std::int64_t framePixels, totalPixels;
        bool decodes;
    } cases[] = {
        {"within both limits", 90'000, 180'000, true},
        {"one frame over the frame limit", 89'999, 1'000'000, false},
        {"the frames together over the total", 90'000, 179'999, false},
    };
    for (const Case& c : cases) {
        DecodeOptions options;
        options.limits.maxFramePixels = c.framePixels;
        options.limits.maxTotalPixels = c.totalPixels;
        auto image = GifDecoder::decode(bytes, options);
        EXPECT_EQ(static_cast<bool>(image), c.decodes) << c.what;
        if (image) {
            EXPECT_EQ((*image)->pixelWidth(), 1) << c.what;
        }
    }
}

// The check for bytes kept to be read later refuses what decoding them would refuse for their
// declared sizes, from a few bytes and before any pixel is decoded, with the decoder's own
// limits: the screen, the frame count, a frame's own area, and all frames together.
TEST(GifDecoderTest, CheckedLayoutRefusesWhatTheDecoderRefusesForItsSizes)
{
    DecodeLimits limits;
    limits.maxDimension = 1000;
    limits.maxFramePixels = 10'000;
    limits.maxTotalPixels = 25'000;
    limits.maxFrames = 4;
    struct Case {
        const char* what;
        std::string bytes;
        bool within;
    } cases[] = {
        {"within every limit", gifDeclaring(100, 100, 2), true},
        {"a side over the limit", gifDeclaring(1001, 1, 1), false},
        {"a screen over the frame limit", gifDeclaring(101, 100, 1), false},
        {"frames kept on their screen over the total", gifDeclaring(100, 100, 3), false},
        {"more frames than allowed", gifDeclaring(10, 10, 5), false},
        {"a frame larger than its screen", gifDeclaring(1, 1, 1, 101, 100), false},
        {"frames read over the total though each fits", gifDeclaring(1, 1, 3, 100, 90), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto checked = GifFrameReader::checkedLayout(c.bytes, limits);
        EXPECT_EQ(static_cast<bool>(checked), c.within) << (checked ? std::string() : checked.error());
        DecodeOptions options;
        options.limits = limits;
        auto decoded = GifDecoder::decode(c.bytes, options);
        // A frame declared larger than its one pixel of data decodes as damaged within the
        // limits; over them it is refused before its data is read.
        if (!c.within) {
            EXPECT_FALSE(decoded);
        }
        if (checked) {
            EXPECT_EQ(checked->width, 100);
            EXPECT_EQ(checked->frames.size(), 2u);
            EXPECT_TRUE(decoded) << decoded.error();
        }
    }
    // Damage after the header is left to the readers: the layout ends there and says why.
    const std::string whole = gifDeclaring(100, 100, 3);
    auto cut = GifFrameReader::checkedLayout(whole.substr(0, whole.size() - 8), limits);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->frames.size(), 2u);
    EXPECT_FALSE(cut->error.empty());
    EXPECT_FALSE(GifFrameReader::checkedLayout("GIF89a", limits));
    EXPECT_FALSE(GifFrameReader::checkedLayout("not a picture", limits));
}

namespace {

// LZW codes written plainly, as different encoders write them: a clear code every `clearEvery`
// codes, or only when the table is full, or (deferClear) never, carrying on with a full table.
struct LzwStream {
    int minCodeSize = 2;
    std::string bytes;
    std::uint32_t bits = 0;
    int bitCount = 0;
    void put(int code, int size)
    {
        bits |= std::uint32_t(code) << bitCount;
        for (bitCount += size; bitCount >= 8; bitCount -= 8, bits >>= 8)
            bytes.push_back(static_cast<char>(bits & 255));
    }
    void flush()
    {
        if (bitCount > 0)
            bytes.push_back(static_cast<char>(bits & 255));
        bits = 0, bitCount = 0;
    }
    // `leadingClears` clear codes first, as a file made to cost work would start.
    static LzwStream of(const std::vector<std::uint8_t>& pixels, int minCodeSize, int clearEvery, bool deferClear, int leadingClears = 0)
    {
        LzwStream out;
        out.minCodeSize = minCodeSize;
        const int clear = 1 << minCodeSize;
        int size = minCodeSize + 1, next = clear + 2, sinceClear = 0;
        std::map<std::pair<int, int>, int> table;
        for (int i = 0; i <= leadingClears; ++i)
            out.put(clear, size);
        int prefix = -1;
        for (std::uint8_t pixel : pixels) {
            if (prefix < 0) {
                prefix = pixel;
                continue;
            }
            if (auto found = table.find({prefix, pixel}); found != table.end()) {
                prefix = found->second;
                continue;
            }
            out.put(prefix, size);
            ++sinceClear;
            if (next >= (1 << size) && size < 12)
                ++size;
            if ((clearEvery > 0 && sinceClear >= clearEvery) || (!deferClear && next >= 4095)) {
                out.put(clear, size);
                table.clear();
                size = minCodeSize + 1, next = clear + 2, sinceClear = 0;
            } else if (next < 4096)
                table[{prefix, pixel}] = next++;
            prefix = pixel;
        }
        out.put(prefix, size);
        if (next >= (1 << size) && size < 12)
            ++size;
        out.put(clear + 1, size);
        out.flush();
        return out;
    }
};

// A GIF of one frame filling its screen, with a grey palette of 2^minCodeSize entries, whose
// data is `stream`'s bytes in sub-blocks.
std::string gifOfCodes(int width, int height, const LzwStream& stream)
{
    auto le = [](int v) { return std::string {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    const int bits = std::clamp(stream.minCodeSize, 1, 8);
    std::string gif = "GIF89a" + le(width) + le(height) + std::string(1, static_cast<char>(0x80 | (bits - 1))) + std::string("\0\0", 2);
    for (int i = 0; i < (1 << bits); ++i)
        gif += std::string(3, static_cast<char>(i * 255 / ((1 << bits) - 1)));
    gif += "\x2C" + le(0) + le(0) + le(width) + le(height) + std::string(1, '\0') + std::string(1, static_cast<char>(stream.minCodeSize));
    for (size_t at = 0; at < stream.bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, stream.bytes.size() - at);
        gif += std::string(1, static_cast<char>(n)) + stream.bytes.substr(at, n);
    }
    return gif + std::string(1, '\0') + ";";
}

int readFromString(GifFileType* gif, GifByteType* out, int length)
{
    auto* rest = static_cast<std::string_view*>(gif->UserData);
    const size_t n = std::min(rest->size(), static_cast<size_t>(length));
    std::memcpy(out, rest->data(), n);
    rest->remove_prefix(n);
    return static_cast<int>(n);
}

// The first frame's indices as giflib's own decoder reads them; nothing when it refuses the file.
std::optional<std::vector<std::uint8_t>> giflibIndices(std::string_view bytes)
{
    int error = 0;
    GifFileType* gif = DGifOpen(&bytes, readFromString, &error);
    if (!gif)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> out;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        const SavedImage& image = gif->SavedImages[0];
        out.emplace(image.RasterBits, image.RasterBits + image.ImageDesc.Width * image.ImageDesc.Height);
    }
    DGifCloseFile(gif, &error);
    return out;
}

// The grey gifOfCodes gives an index.
std::uint32_t greyOf(int index, int minCodeSize)
{
    return 0xFF000000u | 0x010101u * static_cast<std::uint32_t>(index * 255 / ((1 << minCodeSize) - 1));
}

} // namespace

// Whatever an encoder's habits (clearing often, only when the table is full, or never once it
// is full; runs that make a code of the string being defined), a frame decodes to what giflib's
// own decoder reads from it.
TEST(GifDecoderTest, DecodesWhatEveryEncoderHabitWrites)
{
    const int w = 150, h = 120;
    std::vector<std::uint8_t> noise(static_cast<size_t>(w) * h), runs(noise.size());
    std::uint32_t seed = 12345;
    for (size_t i = 0; i < noise.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        noise[i] = static_cast<std::uint8_t>(seed >> 24);
        runs[i] = static_cast<std::uint8_t>((i / 37) % 3); // long runs of one index
    }
    struct Case {
        const char* what;
        int minCodeSize, clearEvery;
        bool deferClear;
        const std::vector<std::uint8_t>& pixels;
    } cases[] = {
        {"noise, cleared when the table is full", 8, 0, false, noise},
        {"noise, never cleared once the table is full", 8, 0, true, noise},
        {"noise, cleared every 254 codes (uncompressed)", 8, 254, false, noise},
        {"noise, cleared after every code (uncompressed, simplest)", 8, 1, false, noise},
        {"noise, cleared every 2 codes", 8, 2, false, noise},
        {"runs, cleared every 3 codes", 2, 3, false, runs},
        {"runs, cleared when the table is full", 2, 0, false, runs},
        {"runs, never cleared once the table is full", 2, 0, true, runs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> pixels = c.pixels;
        for (auto& p : pixels)
            p &= static_cast<std::uint8_t>((1 << c.minCodeSize) - 1);
        const std::string bytes = gifOfCodes(w, h, LzwStream::of(pixels, c.minCodeSize, c.clearEvery, c.deferClear));
        ASSERT_EQ(giflibIndices(bytes), pixels) << "the stream is as giflib reads it";
        auto image = GifDecoder::decode(bytes);
        ASSERT_TRUE(image) << image.error();
        const Bitmap& frame = (*image)->bitmap();
        bool same = true;
        for (int i = 0; i < w * h && same; ++i)
            same = pixelAt(frame, i % w, i / w) == greyOf(pixels[static_cast<size_t>(i)], c.minCodeSize);
        EXPECT_TRUE(same);
    }
    // Damaged codes are refused, never read past: a code beyond the table, a string before any
    // literal, the end code before the last pixel, a minimum code size over 8.
    LzwStream beyond;
    beyond.put(4, 3), beyond.put(1, 3), beyond.put(7, 3), beyond.flush();
    LzwStream stringFirst;
    stringFirst.put(4, 3), stringFirst.put(6, 3), stringFirst.flush();
    LzwStream early = LzwStream::of(std::vector<std::uint8_t>(10, 1), 2, 0, false);
    LzwStream wide = early;
    wide.minCodeSize = 9;
    for (const auto& [what, bytes] : std::vector<std::pair<const char*, std::string>>{
             {"beyond", gifOfCodes(4, 1, beyond)}, {"string first", gifOfCodes(4, 1, stringFirst)},
             {"early end", gifOfCodes(11, 1, early)}, {"wide", gifOfCodes(10, 1, wide)}}) {
        auto image = GifDecoder::decode(bytes);
        EXPECT_FALSE(image) << what;
    }
}

// For every minimum code size from 1 to 8, a frame decodes to exactly the indices giflib reads
// from it, and the decoder never reports success with pixels giflib would not give: what giflib
// refuses, or reads differently, is refused. (With a minimum code size of 1 the codes widen to
// 3 bits after the first code, not the second: that is how giflib reads them.)
TEST(GifDecoderTest, DecodesRandomSmallFramesOfEveryCodeSizeAsGiflibDoes)
{
    std::mt19937 random(20261216);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    int decoded = 0, damagedDecoded = 0, damagedRefused = 0;
    for (int minCodeSize = 1; minCodeSize <= 8; ++minCodeSize) {
        for (int round = 0; round < 300; ++round) {
            SCOPED_TRACE(testing::Message() << "minimum code size " << minCodeSize << ", round " << round);
            // Mostly small frames; now and then one large enough to fill the table at 12 bits.
            const bool large = round % 25 == 0;
            const int w = large ? 100 + below(200) : 1 + below(24), h = large ? 50 + below(100) : 1 + below(12);
            // Few or many of the palette's indices, in runs of any length, so that strings
            // repeat and codes of the string being defined come up.
            const int colours = 1 + below(1 << minCodeSize), stay = below(10);
            std::vector<std::uint8_t> pixels(static_cast<size_t>(w) * h);
            std::uint8_t last = static_cast<std::uint8_t>(below(colours));
            for (auto& p : pixels) {
                if (below(10) >= stay)
                    last = static_cast<std::uint8_t>(below(colours));
                p = last;
            }
            const int habits[] = {0, 1, 2, 3, 1 + below(300)};
            const LzwStream stream = LzwStream::of(pixels, minCodeSize, habits[below(5)], below(2) == 1, below(4) == 0 ? 1 + below(3) : 0);
            const std::string bytes = gifOfCodes(w, h, stream);
            ASSERT_EQ(giflibIndices(bytes), pixels) << "the stream is as giflib reads it";
            auto image = GifDecoder::decode(bytes);
            ASSERT_TRUE(image) << image.error();
            bool same = true;
            for (int i = 0; i < w * h && same; ++i)
                same = pixelAt((*image)->bitmap(), i % w, i / w) == greyOf(pixels[static_cast<size_t>(i)], minCodeSize);
            ASSERT_TRUE(same);
            ++decoded;

            // The same stream damaged: bits flipped, or cut short.
            LzwStream damaged = stream;
            if (below(3) == 0)
                damaged.bytes.resize(static_cast<size_t>(below(static_cast<int>(damaged.bytes.size()))));
            else
                for (int flips = 1 + below(3); flips > 0; --flips)
                    damaged.bytes[static_cast<size_t>(below(static_cast<int>(damaged.bytes.size())))] ^= static_cast<char>(1 << below(8));
            const std::string damagedBytes = gifOfCodes(w, h, damaged);
            auto read = GifDecoder::decode(damagedBytes);
            if (!read) {
                ++damagedRefused;
                continue;
            }
            const auto theirs = giflibIndices(damagedBytes);
            ASSERT_TRUE(theirs) << "decoded what giflib refuses";
            for (int i = 0; i < w * h && same; ++i)
                same = pixelAt((*read)->bitmap(), i % w, i / w) == greyOf((*theirs)[static_cast<size_t>(i)], minCodeSize);
            ASSERT_TRUE(same) << "decoded damaged data to other pixels than giflib";
            ++damagedDecoded;
        }
    }
    EXPECT_EQ(decoded, 8 * 300);
    // Both sides of the damaged comparison came up.
    EXPECT_GT(damagedDecoded, 100);
    EXPECT_GT(damagedRefused, 100);
}

// A frame's compressed data past what its pixels can need is damage: the layout ends there (the
// whole decode refuses it before decoding a pixel), and a reader reports it as soon as it reads
// past the bound. A frame of clear codes costs nothing to refuse; up to the bound, it decodes.
TEST(GifDecoderTest, RefusesFramesWhoseDataIsLargerThanTheirPixelsCanNeed)
{
    // The bound holds what the worst encoders write: noise of 256 colours through giflib's
    // encoder and ours, and data cleared every few codes (2 of every 3 codes a pixel), at
    // 4.5 bits a pixel).
    Bitmap noisy = makeBitmap(200, 150, [](int x, int y) { return 0xFF000000u | ((x * 7919u + y * 104729u) * 2654435761u >> 8); });
    const std::string ours = *GifEncoder::encode({noisy}, {0.1}, 0);
    GifTestFile giflibFile;
    giflibFile.width = 200, giflibFile.height = 150;
    for (int i = 0; i < 256; ++i)
        giflibFile.globalPalette.push_back(static_cast<std::uint32_t>(i) * 0x010101u);
    GifTestFrame frame = solid(0, 0, 200, 150, 0);
    for (size_t i = 0; i < frame.indices.size(); ++i)
        frame.indices[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    giflibFile.frames = {frame};
    std::vector<std::uint8_t> pixels(200 * 150);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 4);
    const std::string oftenCleared = gifOfCodes(200, 150, LzwStream::of(pixels, 2, 2, false));
    for (const std::string& bytes : {ours, giflibFile.write(), oftenCleared}) {
        auto layout = GifFrameReader::layoutOf(bytes);
        ASSERT_EQ(layout.frames.size(), 1u);
        EXPECT_LE(layout.frames[0].codeBytes, GifFrameReader::maxCodeBytes(200 * 150));
        EXPECT_GT(layout.frames[0].codeBytes, 200 * 150 / 3) << "a frame that needs much of it";
        EXPECT_TRUE(GifDecoder::decode(bytes));
    }
    // 18 bits for each pixel (a code and a clear code), the first clear and the end; then the
    // slack.
    EXPECT_EQ(GifFrameReader::maxCodeBytes(1), (18 + 24 + 7) / 8 + GifFrameReader::kCodeBytesSlack);
    EXPECT_EQ(GifFrameReader::maxCodeBytes(4093 * 8), (4093 * 8 * 18 + 24 + 7) / 8 + GifFrameReader::kCodeBytesSlack);

    // Up to the bound exactly, a 1 x 1 frame of clear codes still decodes; a byte more and it
    // is damaged for the layout, the whole decode and a reader. 10 MB of clear codes is refused
    // the same way.
    auto clearCodes = [](size_t dataBytes) {
        LzwStream s = LzwStream::of({1}, 2, 0, false, static_cast<int>((dataBytes - 2) * 8 / 3));
        s.bytes.resize(dataBytes, '\0'); // the bits after the end code pad it to the byte
        return gifOfCodes(1, 1, s);
    };
    const size_t bound = static_cast<size_t>(GifFrameReader::maxCodeBytes(1));
    auto within = GifDecoder::decode(clearCodes(bound));
    ASSERT_TRUE(within) << within.error();
    EXPECT_EQ(pixelAt((*within)->bitmap(), 0, 0), 0xFF555555u);
    for (size_t size : {bound + 1, size_t {10} << 20}) {
        SCOPED_TRACE(size);
        const std::string bytes = clearCodes(size);
        const GifFrameReader::Work before = GifFrameReader::work();
        auto decoded = GifDecoder::decode(bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), "GIF: a frame's compressed data is larger than its pixels can need");
        EXPECT_EQ(GifFrameReader::work().frames, before.frames) << "refused before it is decoded";
        const auto layout = GifFrameReader::layoutOf(bytes);
        EXPECT_TRUE(layout.frames.empty());
        EXPECT_EQ(layout.error, decoded.error());
        auto reader = GifFrameReader::open(bytes);
        ASSERT_TRUE(reader);
        auto read = (*reader)->next();
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), decoded.error());
    }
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

namespace {

// Frames whose transparency changes in the ways animations use: a picture (a limited-colour
// photo on the left, clear on the right) with a sprite coming, going and leaving holes.
struct TransparentCase {
    const char* name;
    std::function<std::uint32_t(int x, int y, int t)> pixel;
};

// The rectangle each frame of a GIF file covers, read from its image descriptors.
std::vector<Rect> frameRectangles(const std::string& gif)
{
    std::vector<Rect> out;
    auto byte = [&](size_t i) { return i < gif.size() ? static_cast<std::uint8_t>(gif[i]) : 0; };
    auto word = [&](size_t i) { return byte(i) | byte(i + 1) << 8; };
    auto skipBlocks = [&](size_t i) {
        while (i < gif.size() && byte(i) != 0)
            i += byte(i) + 1u;
        return i + 1;
    };
    size_t i = 13 + (byte(10) & 0x80 ? 3u << ((byte(10) & 7) + 1) : 0);
    while (i < gif.size() && byte(i) != 0x3B) {
        if (byte(i) == 0x21)
            i = skipBlocks(i + 2);
        else if (byte(i) == 0x2C) {
            out.push_back({double(word(i + 1)), double(word(i + 3)), double(word(i + 5)), double(word(i + 7))});
            const std::uint8_t flags = byte(i + 9);
            i += 10 + (flags & 0x80 ? 3u << ((flags & 7) + 1) : 0);
            i = skipBlocks(i + 1);
        } else
            break;
    }
    return out;
}

std::vector<Bitmap> framesOf(const TransparentCase& c, int frames, const Bitmap& scene)
{
    std::vector<Bitmap> out;
    for (int t = 0; t < frames; ++t)
        out.push_back(makeBitmap(scene.width, scene.height, [&](int x, int y) {
            const std::uint32_t p = c.pixel(x, y, t);
            return p == 1 ? pixelAt(scene, x, y) : p;
        }));
    return out;
}

} // namespace

TEST(GifEncoderTest, TransparentAnimationsDecodeToTheirFramesAndWriteOnlyWhatChanged)
{
    const Bitmap scene = limitColors(photoLikeFrame(300, 150, 0), 120);
    auto inSprite = [](int x, int y, int left, int top, int size) { return x >= left && x < left + size && y >= top && y < top + size; };
    // 1 stands for the scene's pixel.
    const std::vector<TransparentCase> cases = {
        {"a detailed sprite crosses a clear canvas",
            [&](int x, int y, int t) -> std::uint32_t {
                const int left = 5 + t * 25, top = 8 + t * 10;
                return inSprite(x, y, left, top, 30) ? pixelAt(scene, x - left, y - top) : kClear;
            }},
        {"a sprite crosses the clear half beside a still picture",
            [&](int x, int y, int t) -> std::uint32_t {
                if (inSprite(x, y, 62 + t * 5, 10 + t, 14))
                    return (x + y) % 3 ? kBlue : kWhite;
                return x < 60 ? 1u : kClear;
            }},
        {"a hole opens and closes in the picture",
            [&](int x, int y, int t) -> std::uint32_t {
                const int size = t < 5 ? 4 + t * 6 : 4 + (9 - t) * 6;
                return inSprite(x, y, 30 - size / 2, 30 - size / 2, size) ? kClear : 1u;
            }},
        {"everything goes clear, then comes back a piece at a time",
            [&](int x, int y, int t) -> std::uint32_t {
                if (t == 3)
                    return kClear;
                return t < 3 || x < (t - 3) * 20 ? 1u : kClear;
            }},
        {"two sprites move apart on a clear canvas",
            [&](int x, int y, int t) -> std::uint32_t {
                if (inSprite(x, y, 50 - t * 5, 20, 10))
                    return kRed;
                if (inSprite(x, y, 60 + t * 5, 30, 10))
                    return kGreen;
                return kClear;
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Bitmap> frames = framesOf(c, 10, scene);
        auto gif = GifEncoder::encode(frames, std::vector<double>(frames.size(), 0.1), 0);
        ASSERT_TRUE(gif);
        auto image = GifDecoder::decode(*gif);
        ASSERT_TRUE(image);
        ASSERT_EQ((*image)->frames().size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(maxChannelDifference((*image)->frames()[i], frames[i]), 0) << "frame " << i;
        EXPECT_EQ((*image)->loopCount(), 0);
    }

    // The moving sprite: each frame after the first writes (and its predecessor clears) only the
    // sprite's old and new places, not the whole canvas.
    auto gif = GifEncoder::encode(framesOf(cases[0], 10, scene), std::vector<double>(10, 0.1), 0);
    ASSERT_TRUE(gif);
    const auto rects = frameRectangles(*gif);
    ASSERT_EQ(rects.size(), 10u);
    for (size_t i = 1; i < rects.size(); ++i)
        EXPECT_LE(rects[i].size.width * rects[i].size.height, (30 + 25) * (30 + 10)) << "frame " << i;
}

TEST(GifEncoderTest, ParallelEncodingWritesTheSameBytesAsSerial)
{
    const Bitmap scene = limitColors(photoLikeFrame(90, 70, 0), 200);
    std::vector<Bitmap> holed;
    for (int t = 0; t < 9; ++t)
        holed.push_back(makeBitmap(90, 70, [&](int x, int y) { return (x / 10 + y / 10 + t) % 4 == 0 ? kClear : pixelAt(scene, x, y); }));
    const std::vector<std::vector<Bitmap>> inputs = {captionedGifFrames(160, 120, 12, 224), holed, {scene}};
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::vector<double> delays(inputs[i].size(), 0.05);
        // Frames this small take one thread by default; every frame is given a thread of its own
        // here, and the default is compared too.
        auto parallel = GifEncoder::encode(inputs[i], delays, 0, {.parallel = true, .pixelsPerThread = 1});
        auto serial = GifEncoder::encode(inputs[i], delays, 0, {.parallel = false});
        ASSERT_TRUE(parallel && serial) << i;
        EXPECT_TRUE(*parallel == *serial) << "input " << i;
        // And again: nothing left over from the run before changes the output.
        EXPECT_TRUE(*GifEncoder::encode(inputs[i], delays, 0) == *parallel) << "input " << i;
    }
}

TEST(GifEncoderTest, CompressionRoundTripsEveryPaletteSizeAndLongNoisyFrames)
{
    // Noise defeats the string table, so it fills up and restarts many times (the largest frame
    // some hundred times, on one thread); small palettes use the smallest code sizes.
    for (int colours : {1, 2, 3, 5, 17, 128, 255}) {
        for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{300, 200}, std::pair{colours == 255 ? 1000 : 0, 600}}) {
            if (w == 0)
                continue;
            Bitmap frame = makeBitmap(w, h, [&](int x, int y) {
                const std::uint32_t k = (static_cast<std::uint32_t>(x * 7919 + y * 104729) * 2654435761u >> 7) % static_cast<std::uint32_t>(colours);
                return 0xFF000000u | k << 16 | (k * 37 & 255) << 8 | (255 - k);
            });
            auto gif = GifEncoder::encode({frame}, {0.1}, 0, {.parallel = false});
            ASSERT_TRUE(gif);
            auto image = GifDecoder::decode(*gif);
            ASSERT_TRUE(image) << colours << " colours, " << w << "x" << h;
            EXPECT_EQ(maxChannelDifference((*image)->frames()[0], frame), 0) << colours << " colours, " << w << "x" << h;
        }
    }
    // Codes fill the 255-byte sub-blocks exactly, or leave a few bytes over, at some width here.
    for (int w = 150; w <= 400; ++w) {
        Bitmap row = makeBitmap(w, 1, [&](int x, int) {
            const std::uint32_t k = (static_cast<std::uint32_t>(x) * 2654435761u >> 9) % 255;
            return 0xFF000000u | k << 16 | (k * 37 & 255) << 8 | (255 - k);
        });
        auto image = GifDecoder::decode(*GifEncoder::encode({row}, {0.1}, 0));
        ASSERT_TRUE(image) << w;
        EXPECT_EQ(maxChannelDifference((*image)->frames()[0], row), 0) << w;
    }
}

namespace {

std::vector<Bitmap> holedScene(int frames)
{
    const Bitmap scene = limitColors(photoLikeFrame(90, 70, 0), 200);
    std::vector<Bitmap> out;
    for (int t = 0; t < frames; ++t)
        out.push_back(makeBitmap(90, 70, [&](int x, int y) { return (x / 10 + y / 10 + t) % 4 == 0 ? kClear : pixelAt(scene, x, y); }));
    return out;
}

} // namespace

// Frames given one at a time, whatever the window, write the bytes the whole-animation encoder
// writes, and the frames the writer says a viewer shows are those the bytes decode to.
TEST(GifFrameWriterTest, FrameByFrameWritesTheSameBytesAndShowsTheDecodedFrames)
{
    const std::vector<std::vector<Bitmap>> inputs = {captionedGifFrames(160, 120, 12, 224), holedScene(9), {holedScene(1)}};
    const std::vector<double> delays = {0.01, 0.3, 0.07, 0.07, 0.5};
    for (size_t i = 0; i < inputs.size(); ++i) {
        auto whole = GifEncoder::encode(inputs[i], delays, 2);
        ASSERT_TRUE(whole);
        auto decoded = GifDecoder::decode(*whole);
        ASSERT_TRUE(decoded);
        // Windows of frames, and of pixels: one frame's, two frames', or room for all.
        const std::int64_t frame = static_cast<std::int64_t>(inputs[i][0].width) * inputs[i][0].height;
        const std::pair<int, std::int64_t> windows[] = {{1, 1 << 24}, {3, 1 << 24}, {8, 1 << 24}, {8, 2 * frame + 1}, {8, 1}};
        for (auto [window, windowPixels] : windows) {
            for (bool parallel : {true, false}) {
                SCOPED_TRACE(::testing::Message() << "input " << i << ", window " << window << " of " << windowPixels << " pixels" << (parallel ? ", parallel" : ", serial"));
                std::vector<Bitmap> shown;
                std::vector<double> shownDelays;
                GifFrameWriter writer(2, {.parallel = parallel, .pixelsPerThread = 1, .window = window, .windowPixels = windowPixels, .shown = [&](Bitmap frame, double delay) {
                    shown.push_back(std::move(frame));
                    shownDelays.push_back(delay);
                }});
                std::string bytes;
                for (size_t f = 0; f < inputs[i].size(); ++f) {
                    ASSERT_TRUE(writer.add(inputs[i][f], f < delays.size() ? delays[f] : 0.1));
                    bytes += writer.takeBytes();
                }
                auto rest = writer.finish();
                ASSERT_TRUE(rest);
                bytes += *rest;
                EXPECT_TRUE(bytes == *whole);
                ASSERT_EQ(shown.size(), (*decoded)->frames().size());
                for (size_t f = 0; f < shown.size(); ++f)
                    EXPECT_TRUE(shown[f].pixels == (*decoded)->frames()[f].pixels) << "frame " << f;
                if (shown.size() > 1) {
                    EXPECT_EQ(shownDelays, (*decoded)->delays());
                }
                EXPECT_FALSE(writer.add(inputs[i][0], 0.1)) << "a finished file takes no more frames";
            }
        }
    }
    GifFrameWriter empty(0, {});
    EXPECT_FALSE(empty.finish());
    GifFrameWriter nothing(0, {});
    EXPECT_FALSE(nothing.add(Bitmap{}, 0.1));
    EXPECT_FALSE(nothing.finish());
}

// The frames kept are sized by their pixels: a 4K animation written a frame at a time keeps a
// few of its frames, not two windows of six (some 450 MiB for 3840 x 2160).
TEST(GifFrameWriterTest, AFourKAnimationKeepsAFewFramesAtOnce)
{
    Bitmap frame = makeBitmap(3840, 2160, [](int x, int y) { return 0xFF000000u | static_cast<std::uint32_t>((x / 64 + y / 64) % 2 ? 0xE0E0E0 : 0x303030); });
    std::string bytes;
    auto growth = peakResidentGrowth([&] {
        GifFrameWriter writer(0, {});
        for (int f = 0; f < 12; ++f) {
            for (int y = 100; y < 160; ++y)
                for (int x = 0; x < 240; ++x)
                    setPixel(frame, 100 + f * 240 + x, y, 0xFFFF0000u);
            ASSERT_TRUE(writer.add(frame, 0.1));
            bytes += writer.takeBytes();
        }
        auto rest = writer.finish();
        ASSERT_TRUE(rest);
        bytes += *rest;
    });
    auto decoded = GifDecoder::decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ((*decoded)->frames().size(), 12u);
    EXPECT_EQ(pixelAt((*decoded)->frames().back(), 100 + 11 * 240, 100), 0xFFFF0000u);
    if (growth) {
        // Two windows of two frames and the one before them, with their indices and the screen.
        EXPECT_LE(*growth, 300 << 20);
    }
}

namespace {

std::string writeAll(const std::vector<Bitmap>& frames, double delay, GifFrameWriter::Options options)
{
    GifFrameWriter writer(0, std::move(options));
    for (const Bitmap& f : frames)
        if (!writer.add(f, delay))
            return {};
    return writer.finish().value_or("");
}

// Mean squared RGB distance between two pictures' opaque pixels, the largest, and whether their
// transparent pixels are the same.
double meanSquaredError(const Bitmap& a, const Bitmap& b, bool* sameTransparency, double* largest)
{
    double sum = 0;
    size_t count = 0;
    *sameTransparency = true;
    *largest = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const std::uint32_t p = pixelAt(a, x, y), q = pixelAt(b, x, y);
            if ((p >> 24 == 0) != (q >> 24 == 0))
                *sameTransparency = false;
            if (p >> 24 == 0)
                continue;
            double squared = 0;
            for (int shift : {0, 8, 16}) {
                const double d = double(p >> shift & 255) - double(q >> shift & 255);
                squared += d * d;
            }
            sum += squared;
            *largest = std::max(*largest, squared);
            ++count;
        }
    return count ? sum / double(count) : 0;
}

} // namespace

// Frames of few colours may take fewer, close-lying colours within a mean error: the file gets
// smaller, decodes (through giflib) to frames within that error of their own, and richer frames
// are written as before.
TEST(GifFrameWriterTest, FewColourFramesTakeJustEnoughColoursWithinTheError)
{
    // A drawn template: 200 colours a frame, a shape moving over it, holes that come and go, and
    // a small detail of a colour of its own.
    const Bitmap scene = limitColors(photoLikeFrame(120, 90, 0), 200);
    std::vector<Bitmap> drawn;
    for (int t = 0; t < 7; ++t)
        drawn.push_back(makeBitmap(120, 90, [&](int x, int y) {
            if (x >= 10 + t * 12 && x < 30 + t * 12 && y >= 20 && y < 40)
                return (x + y) % 2 ? kWhite : kRed;
            if (t % 3 == 2 && (x / 15 + y / 15) % 5 == 0)
                return kClear;
            if (x >= 100 && x < 103 && y >= 70 && y < 73)
                return 0xFF10C020u;
            return pixelAt(scene, x, y);
        }));
    const std::string exact = writeAll(drawn, 0.08, {});
    ASSERT_FALSE(exact.empty());
    for (double error : {10.0, 40.0}) {
        SCOPED_TRACE(::testing::Message() << "mean error " << error);
        std::vector<Bitmap> shown;
        const std::string bytes = writeAll(drawn, 0.08, {.shown = [&](Bitmap f, double) { shown.push_back(std::move(f)); }, .paletteError = error});
        ASSERT_FALSE(bytes.empty());
        EXPECT_LT(bytes.size(), exact.size());
        auto image = GifDecoder::decode(bytes);
        ASSERT_TRUE(image) << image.error();
        ASSERT_EQ((*image)->frames().size(), drawn.size());
        EXPECT_EQ((*image)->loopCount(), 0);
        EXPECT_EQ((*image)->delays(), std::vector<double>(drawn.size(), 0.08));
        for (size_t f = 0; f < drawn.size(); ++f) {
            bool sameTransparency = false;
            double largest = 0;
            EXPECT_LE(meanSquaredError((*image)->frames()[f], drawn[f], &sameTransparency, &largest), error) << "frame " << f;
            EXPECT_LE(largest, 16 * error) << "frame " << f;
            EXPECT_TRUE(sameTransparency) << "frame " << f;
            EXPECT_TRUE(shown[f].pixels == (*image)->frames()[f].pixels) << "frame " << f;
        }
    }
    // Richer frames are quantised to a full palette either way.
    std::vector<Bitmap> photo;
    for (int t = 0; t < 6; ++t)
        photo.push_back(photoLikeFrame(160, 120, t));
    EXPECT_TRUE(writeAll(photo, 0.1, {.paletteError = 8}) == writeAll(photo, 0.1, {}));
}

// A frame whose colours fall in few colour cells is palettised from its exact colours, counted
// over the whole frame however many there are: here 200 cells of 10 close colours each (2 000
// colours), each band of rows bringing cells the rows above lack.
TEST(GifFrameWriterTest, AFrameOfManyColoursInFewCellsIsPalettisedFromAllOfThem)
{
    const Bitmap frame = makeBitmap(120, 100, [](int x, int y) {
        const int cell = y * 2 + (x >= 60 ? 1 : 0), v = x % 10;
        const std::uint32_t r = (cell % 8) * 32 + v % 3, g = (cell / 8 % 8) * 32 + v / 3 % 3, b = (cell / 64) * 32 + v / 9;
        return 0xFF000000u | r << 16 | g << 8 | b;
    });
    for (double error : {0.0, 10.0}) {
        SCOPED_TRACE(::testing::Message() << "palette error " << error);
        auto image = GifDecoder::decode(writeAll({frame}, 0.1, {.paletteError = error}));
        ASSERT_TRUE(image) << image.error();
        bool sameTransparency = false;
        double largest = 0;
        EXPECT_LE(meanSquaredError((*image)->frames()[0], frame, &sameTransparency, &largest), 3);
        EXPECT_LE(largest, 12); // within its own cell: no row's colours left out of the palette
        EXPECT_TRUE(sameTransparency);
    }
}

// A first frame that restores to the picture before it restores to the empty canvas: no copy of
// the canvas is kept for it, so a view of the first frame (a tile, a template) costs one canvas
// of the screen, a 4096 x 3072 one too, and the frames after it are composed as before.
TEST(GifFrameReaderTest, AFirstFrameRestoringToThePictureBeforeItCostsOneCanvas)
{
    GifTestFile file;
    file.width = 4, file.height = 2;
    file.globalPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    GifTestFrame first = solid(0, 0, 4, 2, 0);
    first.disposal = 3;
    GifTestFrame second = solid(1, 0, 2, 1, 1);
    second.disposal = 3;
    GifTestFrame third = solid(0, 1, 1, 1, 2);
    file.frames = {first, second, third};
    const std::string bytes = file.write();
    const std::uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu, _ = 0;
    const std::vector<std::vector<std::uint32_t>> shown = {
        {R, R, R, R, R, R, R, R},
        {_, G, G, _, _, _, _, _},
        {_, _, _, _, B, _, _, _},
    };
    auto reader = GifFrameReader::open(bytes);
    ASSERT_TRUE(reader);
    for (size_t f = 0; f < shown.size(); ++f) {
        const GifFrameReader::Work before = GifFrameReader::work();
        ASSERT_TRUE(*(*reader)->next());
        EXPECT_EQ(pixelsOf((*reader)->canvas()), shown[f]) << "frame " << f;
        if (f == 0) {
            EXPECT_EQ(GifFrameReader::work().canvasPixels - before.canvasPixels, 4 * 2) << "the canvas alone, no copy of it empty";
        }
    }
    auto whole = GifDecoder::decode(bytes);
    ASSERT_TRUE(whole);
    ASSERT_EQ((*whole)->frames().size(), shown.size());
    for (size_t f = 0; f < shown.size(); ++f)
        EXPECT_EQ(pixelsOf((*whole)->frames()[f]), shown[f]) << "frame " << f;

    // A 4096 x 3072 screen whose small first frame restores to the picture before it: its view
    // costs the one canvas, composed at twice the 235 x 176 it is shown at.
    GifTestFile large = file;
    large.width = 4096, large.height = 3072;
    const GifFrameReader::Work before = GifFrameReader::work();
    auto still = ImageDecoder::decodeForView(large.write(), 1, 176, ImageDecoder::Fit::Fill);
    ASSERT_TRUE(still) << still.error();
    EXPECT_EQ((*still)->pixelWidth(), 235);
    EXPECT_EQ(GifFrameReader::work().canvasPixels - before.canvasPixels, 470 * 352);
}

// Reading frame by frame gives the frames, delays and loop count of the whole decode, the
// delays also without decoding, and damage as an error.
TEST(GifFrameReaderTest, ReadsTheFramesOfTheWholeDecodeOneAtATime)
{
    GifTestFile file;
    file.width = 4, file.height = 2;
    file.globalPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    file.loopCount = 5;
    GifTestFrame base = solid(0, 0, 4, 2, 0);
    GifTestFrame patch = solid(1, 0, 2, 1, 1);
    patch.disposal = 2;
    patch.delay = 25;
    GifTestFrame keyhole = solid(0, 1, 4, 1, 2);
    keyhole.indices[3] = 3;
    keyhole.transparentIndex = 3;
    keyhole.disposal = 3;
    keyhole.delay = 1;
    GifTestFrame rows = solid(0, 0, 4, 2, 3);
    rows.interlaced = true;
    rows.indices = {0, 1, 2, 3, 3, 2, 1, 0};
    file.frames = {base, patch, keyhole, rows, keyhole};
    const std::string photo = *GifEncoder::encode(holedScene(6), std::vector<double>(6, 0.04), 0);

    for (const std::string& bytes : {file.write(), photo}) {
        auto whole = GifDecoder::decode(bytes);
        ASSERT_TRUE(whole);
        auto reader = GifFrameReader::open(bytes);
        ASSERT_TRUE(reader);
        std::vector<double> delays;
        size_t f = 0;
        for (;; ++f) {
            auto read = (*reader)->next();
            ASSERT_TRUE(read);
            if (!*read)
                break;
            ASSERT_LT(f, (*whole)->frames().size());
            EXPECT_TRUE((*reader)->canvas().pixels == (*whole)->frames()[f].pixels) << "frame " << f;
            delays.push_back((*reader)->delay());
        }
        EXPECT_EQ(f, (*whole)->frames().size());
        EXPECT_EQ(delays, (*whole)->delays());
        EXPECT_EQ((*reader)->loopCount(), (*whole)->loopCount());
        EXPECT_EQ(GifFrameReader::delays(bytes), delays);
        EXPECT_FALSE(*(*reader)->next()) << "the end stays the end";
    }

    // Cut short inside the last frame: the frames before it read, then an error.
    const std::string cut = photo.substr(0, photo.size() - 200);
    auto reader = GifFrameReader::open(cut);
    ASSERT_TRUE(reader);
    int read = 0;
    std::expected<bool, std::string> r;
    while ((r = (*reader)->next()) && *r)
        ++read;
    EXPECT_FALSE(r);
    EXPECT_EQ(read, 5);
    EXPECT_FALSE(GifFrameReader::delays(cut.substr(0, cut.size() / 2)));
    EXPECT_FALSE(GifFrameReader::open("GIF89a"));
    DecodeLimits few;
    few.maxFrames = 3;
    EXPECT_FALSE(GifFrameReader::delays(photo, few));

    // A caller that keeps the frame takes the canvas itself, not a copy, and the reader ends.
    auto taking = GifFrameReader::open(photo);
    ASSERT_TRUE(taking);
    ASSERT_TRUE(*(*taking)->next());
    const std::uint8_t* pixels = (*taking)->canvas().pixels.data();
    const Bitmap taken = (*taking)->takeCanvas();
    EXPECT_EQ(taken.pixels.data(), pixels);
    EXPECT_EQ(taken.pixels, (*GifDecoder::decode(photo))->frames()[0].pixels);
    auto after = (*taking)->next();
    ASSERT_TRUE(after);
    EXPECT_FALSE(*after);
}

namespace {

// A frame of random indices (every fourth one the transparent index when it has one).
GifTestFrame noisyFrame(std::mt19937& random, int left, int top, int w, int h, int disposal, int transparent, bool interlaced)
{
    GifTestFrame f;
    f.left = left, f.top = top, f.width = w, f.height = h;
    f.disposal = disposal;
    f.transparentIndex = transparent;
    f.interlaced = interlaced;
    f.indices.resize(static_cast<size_t>(w) * h);
    for (auto& index : f.indices)
        index = transparent >= 0 && random() % 4 == 0 ? static_cast<std::uint8_t>(transparent) : static_cast<std::uint8_t>(random() % 6);
    return f;
}

} // namespace

// Promise: a canvas composed at a smaller size is exactly the point samples of the full canvas,
// frame after frame, whatever the frames do: offsets (past the screen too), disposal to the
// background and to the picture before, transparency, interlace. Its cost is its own size.
TEST(GifFrameReaderTest, ASampledCanvasIsThePointSamplesOfTheFullOne)
{
    std::mt19937 random(7);
    auto file = [&](int w, int h, std::vector<GifTestFrame> frames) {
        GifTestFile f;
        f.width = w, f.height = h;
        f.globalPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0x102030};
        f.frames = std::move(frames);
        return f.write();
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"disposals 2 and 3 over offset frames with holes", file(37, 23, {
            noisyFrame(random, 0, 0, 37, 23, 1, -1, false),
            noisyFrame(random, 5, 3, 20, 11, 2, 5, false),
            noisyFrame(random, 11, 7, 17, 13, 3, 4, false),
            noisyFrame(random, 2, 9, 30, 9, 3, 1, true),
            noisyFrame(random, 20, 15, 40, 20, 2, -1, false), // past the screen
            noisyFrame(random, 0, 0, 9, 9, 0, 3, false),
        })},
        {"interlaced frames, the first restoring to the empty canvas", file(29, 41, {
            noisyFrame(random, 0, 0, 29, 41, 3, 2, true),
            noisyFrame(random, 3, 1, 19, 33, 3, -1, true),
            noisyFrame(random, 7, 13, 11, 21, 2, 0, true),
            noisyFrame(random, 1, 2, 27, 35, 0, 5, false),
        })},
        {"one frame", file(64, 48, {noisyFrame(random, 0, 0, 64, 48, 0, -1, false)})},
    };
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {7, 5}, {13, 17}, {16, 16}, {28, 40}, {64, 48}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Bitmap> full;
        auto reader = GifFrameReader::open(c.bytes);
        ASSERT_TRUE(reader);
        while (*(*reader)->next())
            full.push_back((*reader)->canvas());
        ASSERT_FALSE(full.empty());
        const int W = full[0].width, H = full[0].height;
        for (auto [w, h] : sizes) {
            w = std::min(w, W), h = std::min(h, H);
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            auto sampled = GifFrameReader::open(c.bytes);
            ASSERT_TRUE(sampled);
            (*sampled)->composeAt(w, h);
            const GifFrameReader::Work before = GifFrameReader::work();
            std::size_t f = 0;
            for (; *(*sampled)->next(); ++f) {
                ASSERT_LT(f, full.size());
                const Bitmap& canvas = (*sampled)->canvas();
                ASSERT_EQ(canvas.width, w);
                ASSERT_EQ(canvas.height, h);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const int sx = static_cast<int>((x + 0.5) * W / w), sy = static_cast<int>((y + 0.5) * H / h);
                        ASSERT_EQ(pixelAt(canvas, x, y), pixelAt(full[f], sx, sy)) << "frame " << f << " at " << x << ", " << y;
                    }
            }
            EXPECT_EQ(f, full.size());
            // The canvas and, for frames that restore the one before, one copy: at this size.
            const std::int64_t copies = GifFrameReader::layoutOf(c.bytes).needsSavedCopy() ? 2 : 1;
            EXPECT_EQ(GifFrameReader::work().canvasPixels - before.canvasPixels, copies * w * h);
        }
    }
}
