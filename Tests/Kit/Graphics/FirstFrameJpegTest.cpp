#include "Kit/Core/Paths.h"
#include "Kit/Graphics/FirstFrameJpeg.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PngCodec.h"
#include "GifTestFile.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <vector>

#include <sys/resource.h>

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

// A folder of its own for the scratch files of a test, removed with what is in it.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "first-frame-scratch-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    bool empty() const { return std::filesystem::is_empty(path); }
};

// The key's bytes of `file`, with at most `inMemoryBytes` of its rows in memory (0: as the budget
// allows); `whileWritten` hears each piece of the bytes as it is made.
std::expected<std::string, std::string> streamed(const std::string& file, PixelBudget& budget, std::size_t inMemoryBytes = 0,
    const std::filesystem::path& scratch = {}, const std::function<void()>& whileWritten = {})
{
    std::string out;
    auto done = FirstFrameJpeg::encode(
        file, 1.0,
        [&](std::string_view bytes) {
            if (whileWritten)
                whileWritten();
            out.append(bytes);
        },
        budget, {}, FirstFrameJpeg::Gathering {inMemoryBytes, scratch});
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
// a GIF's frame composed on its screen; gathered whole in memory, or set aside in a scratch file
// a block of a few rows at a time (blocks and reads back that do not divide the picture, down
// to a row), the file decoded once every way, and the scratch file gone with the encoding.
TEST(FirstFrameJpegTest, StreamedBytesAreThoseOfTheWholeFrame)
{
    const Bitmap picture = testPicture(67, 45); // odd sides: partial blocks
    const std::string jpeg = *JpegCodec::encode(picture, 0.9);
    struct Case {
        std::string name;
        std::string file;
        bool rowsInOrder; // fed straight on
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
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = wholeFrameEncoding(c.file);
        ASSERT_TRUE(JpegCodec::matches(whole)) << whole;
        // 1100 bytes: blocks of 4 stored rows of 67 pixels, 6 upright rows read back at a time.
        for (std::size_t inMemory : {std::size_t {0}, std::size_t {16} << 20, std::size_t {1100}, std::size_t {1}}) {
            SCOPED_TRACE(inMemory);
            PixelBudget budget(std::size_t {64} << 20);
            auto bytes = streamed(c.file, budget, inMemory, scratch.path);
            ASSERT_TRUE(bytes) << bytes.error();
            EXPECT_TRUE(*bytes == whole) << "the streamed encoding differs";
            EXPECT_EQ(budget.inUse(), 0u) << "every charge is given back";
            EXPECT_EQ(FirstFrameJpeg::decodePassesForTesting(), 1) << "decoded once";
            const auto size = ImageDecoder::declaredPixelSize(c.file);
            ASSERT_TRUE(size);
            const bool aside = !c.rowsInOrder && inMemory > 0 && inMemory < size->width * size->height * 4;
            EXPECT_EQ(FirstFrameJpeg::rowsSetAsideForTesting(), aside);
            EXPECT_TRUE(scratch.empty()) << "no scratch file is left, nor seen";
        }
    }
}

// A frame set aside is written a block of stored rows at a time, each block whole as the upright
// rectangle it lands in, and read back a band of upright rows at a time from every block the
// band crosses: the same bytes at each edge of that layout, for every turn gathered so (half
// turns, whose blocks are whole upright rows; quarter turns either way and mirrored, whose blocks
// are narrow columns): blocks of one stored row and bands of one upright row, bands crossing
// blocks away from any block's edge, the last block part full (down to a row beside a block of
// all the others), pictures one pixel wide or tall, and a band of more rows of a narrow block
// than one read takes (1500 x 3 a quarter turned, one byte short of its frame: 1499 rows).
TEST(FirstFrameJpegTest, SetAsideBlocksAndBandsGiveTheSameBytesAtEveryEdge)
{
    struct Picture {
        int width, height;
    };
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    for (const Picture p : {Picture {67, 45}, Picture {1, 37}, Picture {37, 1}, Picture {2, 3}, Picture {1500, 3}}) {
        const std::string jpeg = *JpegCodec::encode(testPicture(p.width, p.height), 0.9);
        const std::size_t frameBytes = static_cast<std::size_t>(p.width) * p.height * 4;
        // For 67 x 45, 700 bytes: blocks of 2 stored rows and bands of 2 upright rows (half
        // turns: the odd height puts every block's edge inside a band) or 3 (quarter turns).
        std::vector<std::size_t> sizes;
        for (std::size_t size : {std::size_t {1}, std::size_t {12}, std::size_t {700}, frameBytes - 1})
            if (size < frameBytes && std::ranges::find(sizes, size) == sizes.end())
                sizes.push_back(size);
        for (int exif = 3; exif <= 8; ++exif) {
            const std::string file = withExifOrientation(jpeg, exif);
            const std::string whole = wholeFrameEncoding(file);
            ASSERT_TRUE(JpegCodec::matches(whole)) << whole;
            for (std::size_t inMemory : sizes) {
                SCOPED_TRACE(std::to_string(p.width) + " x " + std::to_string(p.height) + ", exif " + std::to_string(exif) + ", "
                    + std::to_string(inMemory) + " bytes");
                PixelBudget budget(std::size_t {64} << 20);
                auto bytes = streamed(file, budget, inMemory, scratch.path);
                ASSERT_TRUE(bytes) << bytes.error();
                EXPECT_TRUE(*bytes == whole) << "the streamed encoding differs";
                EXPECT_TRUE(FirstFrameJpeg::rowsSetAsideForTesting());
                EXPECT_EQ(budget.inUse(), 0u);
                EXPECT_TRUE(scratch.empty());
            }
        }
    }
}

// The promise of a still within a byte limit: encode()'s bytes whenever they are at most the
// limit; else the encoding of the upright frame averaged in blocks of the first of 2, 4, 8...
// pixels a side whose encoding is at most the limit; else (not even one pixel fits) an error.
// Held for every limit from above the frame's own encoding down past the one pixel's, on each
// side of every try's size, whichever way the rows arrive (straight, turned and gathered in
// memory or set aside, interlaced, a GIF's frame): a file read straight is decoded once a try,
// one gathered once, every charge given back and no scratch file left.
TEST(FirstFrameJpegTest, AStillWithinALimitIsItsOwnEncodingOrTheLargestReductionThatFits)
{
    const Bitmap picture = testPicture(67, 45); // odd sides: part blocks at every reduction
    const std::string jpeg = *JpegCodec::encode(opaque(picture), 0.9);
    struct Case {
        std::string name;
        std::string file;
        bool straight;
        std::size_t inMemory = 0;
    };
    const Case cases[] = {
        {"jpeg", jpeg, true},
        {"jpeg mirrored", withExifOrientation(jpeg, 2), true},
        {"jpeg turned", withExifOrientation(jpeg, 6), false},
        {"jpeg turned set aside", withExifOrientation(jpeg, 8), false, 1100},
        {"png translucent", *PngCodec::encode(picture), true},
        {"png interlaced", interlacedPng(picture), false},
        {"gif", gifOf(30, 21, GifTestFrame {0, 0, 30, 21, {}, {}, 0, 2, 10, false}), false},
    };
    const double quality = 0.5;
    const ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto whole = ImageDecoder::decodeForView(c.file, 1.0, 1e9, ImageDecoder::Fit::Inside);
        ASSERT_TRUE(whole) << whole.error();
        // Every try's bytes, made apart: the frame reduced by 1, 2, 4... down to one pixel.
        std::vector<std::string> tries;
        for (int factor = 1;; factor *= 2) {
            tries.push_back(*JpegCodec::encode(meanOfBlocks((*whole)->bitmap(), factor), quality));
            if (factor >= (*whole)->bitmap().width && factor >= (*whole)->bitmap().height)
                break;
        }
        std::string own;
        ASSERT_TRUE(FirstFrameJpeg::encode(c.file, quality, [&](std::string_view b) { own.append(b); }, PixelBudget::shared()));
        ASSERT_EQ(own, tries[0]);
        std::vector<std::size_t> limits = {own.size() * 2};
        for (const std::string& t : tries)
            limits.insert(limits.end(), {t.size(), t.size() - 1, t.size() + 1});
        limits.push_back(0);
        for (std::size_t limit : limits) {
            SCOPED_TRACE(limit);
            const auto fits = std::ranges::find_if(tries, [&](const std::string& t) { return t.size() <= limit; });
            PixelBudget budget(std::size_t {64} << 20);
            auto still = FirstFrameJpeg::encodeWithin(c.file, quality, limit, budget, {}, FirstFrameJpeg::Gathering {c.inMemory, scratch.path});
            const int triesMade = static_cast<int>(fits == tries.end() ? tries.size() : fits - tries.begin() + 1);
            EXPECT_EQ(FirstFrameJpeg::decodePassesForTesting(), c.straight ? triesMade : 1);
            EXPECT_EQ(budget.inUse(), 0u);
            EXPECT_TRUE(scratch.empty());
            if (fits == tries.end()) {
                ASSERT_FALSE(still);
                EXPECT_NE(still.error().find("cannot be made as small as"), std::string::npos) << still.error();
                continue;
            }
            ASSERT_TRUE(still) << still.error();
            EXPECT_TRUE(*still == *fits) << "not the reduction by " << (1 << (fits - tries.begin()));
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

// What a large photo's encoding holds is charged to the budget before it is made, and the file
// is decoded once: a row for an upright photo, however many pixels (a 48-megapixel one, over the
// frame limit of a whole decode, is encoded too); for a turned one the whole upright frame when
// it fits the budget beside the decoder, else a block of its rows on their way to a scratch
// file (a progressive one beside its coefficients, which leave no room for more); every way the
// same bytes. While the bytes are made, the decoder's memory is given back already: only the
// gathered rows are held, and other work finds the rest of the budget free. What is not a
// picture, is damaged or lies about its size is an error, having charged little and left no
// scratch file.
TEST(FirstFrameJpegTest, ALargePhotoIsDecodedOnceHoldingWhatTheBudgetAllows)
{
    const std::string photo = plainJpeg(8000, 6000, 0x2878C8);
    ASSERT_TRUE(JpegCodec::matches(photo));
    ASSERT_FALSE(ImageDecoder::decodeForView(photo, 1.0, 1e9, ImageDecoder::Fit::Inside)) << "over a whole decode's frame limit";
    const std::string turned = withExifOrientation(plainJpeg(4000, 3000, 0x808040), 6);
    const std::size_t uprightBytes = std::size_t {3000} * 4000 * 4;
    // A progressive 2000x1500 photo at 4:2:0: 9 MB of coefficients; with them a budget of
    // 12 MiB has no room for its 12 MB upright frame.
    const std::string progressive = withExifOrientation(progressiveJpeg(photoLikeFrame(2000, 1500, 3), 85), 8);
    const std::size_t coefficients = std::size_t {2000} * 1500 * 3, progressiveUpright = std::size_t {2000} * 1500 * 4;
    const std::size_t MiB = std::size_t {1} << 20, block = 8 * MiB;
    struct Case {
        const char* what;
        const std::string& file;
        int width, height; // upright
        std::size_t capacity;
        bool setAside;
        std::size_t mostCharged, mostWhileWritten;
    } cases[] = {
        {"upright, 48 megapixels", photo, 8000, 6000, PixelBudget::defaultCapacity, false, MiB, MiB},
        {"turned, fits the budget", turned, 3000, 4000, PixelBudget::defaultCapacity, false, uprightBytes + MiB, uprightBytes},
        {"turned, a budget of a third of it and a bit", turned, 3000, 4000, uprightBytes / 3 + MiB, true, block + MiB, block},
        {"turned, a budget of a fifth of it", turned, 3000, 4000, uprightBytes / 5, true, block + MiB, block},
        {"turned progressive, fits beside its coefficients", progressive, 1500, 2000, PixelBudget::defaultCapacity, false,
            coefficients + progressiveUpright + MiB, progressiveUpright},
        {"turned progressive, its coefficients leave no room", progressive, 1500, 2000, 12 * MiB, true, coefficients + block + MiB, block},
    };
    const ScratchFolder scratch;
    std::map<const std::string*, std::string> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelBudget budget(c.capacity);
        // The key's own peak is had before other work is charged beside it: its charges only
        // shrink once its bytes are being written.
        std::optional<std::size_t> peak;
        std::size_t mostWhileWritten = 0;
        bool otherWorkFits = true;
        auto bytes = streamed(c.file, budget, 0, scratch.path, [&] {
            if (!peak)
                peak = budget.peak();
            mostWhileWritten = std::max(mostWhileWritten, budget.inUse());
            otherWorkFits = otherWorkFits && budget.tryAcquire(budget.capacity() - std::min(budget.capacity(), c.mostWhileWritten)).has_value();
        });
        ASSERT_TRUE(bytes) << bytes.error();
        auto header = ImageDecoder::declaredPixelSize(*bytes);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, c.width);
        EXPECT_EQ(header->height, c.height);
        EXPECT_EQ(FirstFrameJpeg::decodePassesForTesting(), 1);
        EXPECT_EQ(FirstFrameJpeg::rowsSetAsideForTesting(), c.setAside);
        ASSERT_TRUE(peak);
        EXPECT_GT(*peak, 0u) << "charged";
        EXPECT_LE(*peak, c.mostCharged);
        EXPECT_LE(mostWhileWritten, c.mostWhileWritten) << "the decoder's memory is given back before the rows are encoded";
        EXPECT_TRUE(otherWorkFits) << "the rest of the budget is free while the bytes are made";
        EXPECT_EQ(budget.inUse(), 0u);
        EXPECT_TRUE(scratch.empty());
        if (auto [kept, first] = reference.try_emplace(&c.file, *bytes); !first) {
            EXPECT_TRUE(*bytes == kept->second) << "the same bytes however it is gathered";
        }
    }
    EXPECT_TRUE(reference[&progressive] == wholeFrameEncoding(progressive));
    // Headers declaring 200 megapixels over a few hundred bytes of data, upright and turned.
    const std::string lying = pictureDeclaring(plainJpeg(64, 48, 0x2878C8), 16320, 12240);
    PixelBudget budget;
    for (const std::string& bad : {std::string("not a picture"), photo.substr(0, photo.size() / 2), pictureDeclaring(photo, 30000, 40000), std::string(),
             lying, withExifOrientation(lying, 6)}) {
        budget.resetPeak();
        std::optional<std::expected<std::string, std::string>> bytes;
        const auto grown = peakResidentGrowth([&] { bytes = streamed(bad, budget, 0, scratch.path); });
        EXPECT_FALSE(*bytes);
        EXPECT_LE(budget.peak(), block + 2 * MiB) << "a block and the decoder's rows of blocks";
        if (grown) {
            EXPECT_LT(*grown, std::int64_t {32} << 20) << "resident memory";
        }
        EXPECT_EQ(budget.inUse(), 0u);
        EXPECT_TRUE(scratch.empty());
    }
}

// A scratch folder that cannot be had is a clear error, and nothing is left charged.
TEST(FirstFrameJpegTest, AScratchFolderThatCannotBeHadIsAClearError)
{
    const ScratchFolder scratch;
    const std::filesystem::path notAFolder = scratch.path / "a-file";
    std::ofstream(notAFolder) << "x";
    const std::string turned = withExifOrientation(plainJpeg(64, 48, 0x808040), 6);
    PixelBudget budget;
    for (const std::filesystem::path& folder : {scratch.path / "missing", notAFolder}) {
        SCOPED_TRACE(folder);
        auto bytes = streamed(turned, budget, 1, folder);
        ASSERT_FALSE(bytes);
        EXPECT_NE(bytes.error().find("cannot set the picture's rows aside"), std::string::npos) << bytes.error();
        EXPECT_EQ(budget.inUse(), 0u);
        EXPECT_TRUE(streamed(turned, budget, 0, folder)) << "kept in memory, no file is needed";
    }
}

// Work nobody waits for any more stops where it is, whichever way its rows come (straight, a
// progressive file's scans, turned and gathered in memory or set aside, an interlaced PNG's
// passes): asked every few rows of the decode and of the encode, never only once a scan, it ends
// at the first ask answered yes with the error that says so, every charge given back and no
// scratch file left. Asked at once, nothing is decoded.
TEST(FirstFrameJpegTest, WorkNobodyWaitsForStopsWhereItIs)
{
    const Bitmap picture = opaque(testPicture(48, 640));
    const std::string jpeg = *JpegCodec::encode(picture, 0.9);
    struct Case {
        const char* what;
        std::string file;
        std::size_t inMemory;
    } cases[] = {
        {"sequential, straight on", jpeg, 0},
        {"progressive, straight on", progressiveJpeg(picture, 85), 0},
        {"turned, gathered in memory", withExifOrientation(jpeg, 6), 0},
        {"turned, set aside", withExifOrientation(jpeg, 8), 4096},
        {"interlaced PNG, set aside", interlacedPng(picture), 4096},
        {"PNG, straight on", *PngCodec::encode(picture), 0},
    };
    const ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelBudget budget;
        // Never stopped: how often it asks over 640 rows read and encoded.
        int asks = 0;
        auto whole = FirstFrameJpeg::encode(c.file, 1.0, [](std::string_view) {}, budget, {}, FirstFrameJpeg::Gathering {c.inMemory, scratch.path},
            [&] { return ++asks < 0; });
        ASSERT_TRUE(whole) << whole.error();
        EXPECT_GE(asks, 640 / 16) << "asked every few rows, not once a scan";
        for (const int stopAt : {1, 2, asks / 2, asks}) {
            SCOPED_TRACE(stopAt);
            int asked = 0;
            std::size_t written = 0;
            auto stopped = FirstFrameJpeg::encode(c.file, 1.0, [&](std::string_view bytes) { written += bytes.size(); }, budget, {},
                FirstFrameJpeg::Gathering {c.inMemory, scratch.path}, [&] { return ++asked >= stopAt; });
            ASSERT_FALSE(stopped);
            EXPECT_EQ(stopped.error(), abandonedDecodeError);
            EXPECT_EQ(asked, stopAt) << "not asked again once told to stop";
            if (stopAt == 1) {
                EXPECT_EQ(written, 0u);
                EXPECT_EQ(FirstFrameJpeg::decodePassesForTesting(), 0) << "nothing decoded";
            }
            EXPECT_EQ(budget.inUse(), 0u);
            EXPECT_TRUE(scratch.empty());
        }
    }
}

// Rows set aside go to the home's caches folder, on disk beside the image store, never to the
// system's temporary folder (often a file system in memory nobody counts).
TEST(FirstFrameJpegTest, RowsAreSetAsideInTheHomesCachesFolder)
{
    const TemporaryHome home;
    const std::filesystem::path caches = Paths::caches();
    const std::string turned = withExifOrientation(plainJpeg(64, 48, 0x808040), 6);
    PixelBudget budget;
    // The scratch file has no name; its descriptor tells where it was made.
    std::vector<std::string> placesOfOpenFiles;
    auto bytes = streamed(turned, budget, 1, {}, [&] {
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const auto target = std::filesystem::read_symlink(fd.path(), ec);
            if (!ec && target.string().find("(deleted)") != std::string::npos)
                placesOfOpenFiles.push_back(target.parent_path().string());
        }
    });
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(FirstFrameJpeg::rowsSetAsideForTesting());
    EXPECT_NE(std::find(placesOfOpenFiles.begin(), placesOfOpenFiles.end(), caches.string()), placesOfOpenFiles.end())
        << "no scratch file open in " << caches;
    EXPECT_TRUE(std::filesystem::is_empty(caches)) << "and none left";
}

// Under a file size limit smaller than the rows to set aside, with the signal such a write raises
// ignored (as the app ignores it), the key fails with the disk's own words and gives back every
// charge; the process goes on.
TEST(FirstFrameJpegDeathTest, AFileSizeLimitFailsTheKeyNotTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScratchFolder scratch;
    const std::string turned = withExifOrientation(plainJpeg(640, 480, 0x808040), 6);
    auto keyUnderTheLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small {64 << 10, 64 << 10};
        ::setrlimit(RLIMIT_FSIZE, &small);
        PixelBudget budget;
        auto bytes = streamed(turned, budget, 4096, scratch.path);
        const bool said = !bytes && bytes.error().find("File too large") != std::string::npos;
        std::fprintf(stderr, "%s\n", bytes ? "keyed" : bytes.error().c_str());
        std::_Exit(said && budget.inUse() == 0 && scratch.empty() ? 0 : 1);
    };
    EXPECT_EXIT(keyUnderTheLimit(),
        ::testing::ExitedWithCode(0), "cannot write scratch data: File too large");
}
