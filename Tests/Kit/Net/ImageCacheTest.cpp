#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sys/stat.h>

using namespace kit;

namespace {

std::vector<std::uint8_t> pngBytes(int width, int height, std::uint32_t colour)
{
    auto encoded = PngCodec::encode(test::makeBitmap(width, height, [&](int, int) { return colour; }));
    EXPECT_TRUE(encoded.has_value());
    return {encoded->begin(), encoded->end()};
}

ImagePtr picture(int width, int height)
{
    return Image::make(test::makeBitmap(width, height, [](int, int) { return 0xFF336699u; }));
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class ImageCacheTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
    ImageCache& cache = ImageCache::shared();
};

TEST_F(ImageCacheTest, DiskFilesAreNamedByDigestAndNeverLeaveTheCacheFolder)
{
    const auto folder = cache.diskDirectory();
    EXPECT_EQ(folder, Paths::caches() / "ImageCache");
    const std::vector<std::string> keys = {
        "../../../escaped.png",
        "/etc/passwd",
        "a/b/c.png",
        "..",
        "",
        std::string("nul\0inside.png", 14),
        "http://127.0.0.1:8080/pic/art/tpl/1.png?x=../../y",
        "ABCDEF0123456789ABCDEF0123456789.png",
        "表情/图片.gif",
    };
    auto bytes = pngBytes(4, 4, 0xFF00FF00u);
    std::set<std::string> names;
    for (const auto& key : keys) {
        auto path = cache.diskPathForKey(key);
        // A download's file in the bounded folder inside the store's; any other key's in the store's.
        EXPECT_EQ(path.parent_path(), ImageCache::isDownloadKey(key) ? folder / "Downloaded" : folder) << key;
        std::string name = path.filename().string();
        EXPECT_EQ(name.size(), 32u) << key;
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
        names.insert(name);
        cache.storeImage(nullptr, bytes, key);
    }
    EXPECT_EQ(names.size(), keys.size()) << "two keys share a file";
    cache.waitForDiskWritesForTesting();

    // Exactly one file per key inside the folder, and none named after a key anywhere else.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        std::error_code ec;
        if (!entry.is_regular_file(ec))
            continue;
        if (entry.path().parent_path() == folder || entry.path().parent_path() == cache.downloadsDirectory()) {
            ++files;
            continue;
        }
        for (auto name : {"escaped.png", "passwd", "c.png", "inside.png", "1.png", "图片.gif"})
            EXPECT_NE(entry.path().filename().string(), name) << entry.path();
    }
    EXPECT_EQ(files, keys.size());
    for (const auto& key : keys)
        EXPECT_EQ(cache.bytesFromDisk(key), bytes) << key;
}

TEST_F(ImageCacheTest, AMadePictureSurvivesARestartUntilMemoryAndDiskAreBothCleared)
{
    const std::string key = "0123456789ABCDEF0123456789ABCDEF.png";
    auto bytes = pngBytes(60, 40, 0xFFCC2211u);
    // The bytes are what was given, not the picture re-encoded: here they even differ in size.
    cache.storeImage(picture(10, 10), bytes, key);
    // A look-up before the writer is done still sees the bytes.
    EXPECT_EQ(cache.bytesFromDisk(key), bytes);
    cache.waitForDiskWritesForTesting();
    EXPECT_EQ(fileText(cache.diskPathForKey(key)), std::string(bytes.begin(), bytes.end()));

    // A new process: its cache starts with an empty memory and finds the file, decoded at the
    // screen's scale, and keeps it in memory from then on.
    {
        ImageCache restarted;
        EXPECT_EQ(restarted.imageFromMemory(key), nullptr);
        auto found = restarted.imageFromCache(key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->pixelWidth(), 60);
        EXPECT_EQ(found->scale(), 2);
        EXPECT_DOUBLE_EQ(found->size().width, 30);
        EXPECT_EQ(restarted.imageFromMemory(key), found);

        // Memory removal alone leaves the disk copy to find again.
        restarted.removeImageFromMemory(key);
        EXPECT_EQ(restarted.imageFromMemory(key), nullptr);
        EXPECT_NE(restarted.imageFromCache(key), nullptr);

        restarted.removeImageFromMemory(key);
        std::filesystem::remove(restarted.diskPathForKey(key));
        EXPECT_EQ(restarted.imageFromCache(key), nullptr);
        EXPECT_EQ(restarted.bytesFromDisk(key), std::nullopt);
        EXPECT_FALSE(restarted.diskHasKey(key));
    }
}

TEST_F(ImageCacheTest, DiskPicturesTakeTheScaleTheirKeyNamesAndDamagedFilesAreMisses)
{
    auto bytes = pngBytes(30, 30, 0xFF000000u);
    cache.storeImage(nullptr, bytes, "http://h/a@3x.png");
    cache.storeImage(nullptr, bytes, "http://h/a@2x.png");
    cache.storeImage(nullptr, {'n', 'o', 'p', 'e'}, "http://h/broken.png");
    std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + bytes.size() / 2);
    cache.storeImage(nullptr, truncated, "http://h/truncated.png");
    cache.waitForDiskWritesForTesting();

    EXPECT_EQ(cache.imageFromCache("http://h/a@3x.png")->scale(), 3);
    EXPECT_EQ(cache.imageFromCache("http://h/a@2x.png")->scale(), 2);
    EXPECT_EQ(cache.imageFromCache("http://h/broken.png"), nullptr);
    EXPECT_EQ(cache.imageFromCache("http://h/truncated.png"), nullptr);
    // The damaged bytes are still the caller's to read.
    EXPECT_EQ(cache.bytesFromDisk("http://h/broken.png")->size(), 4u);
}

TEST_F(ImageCacheTest, MemoryIsBoundedByDecodedBytesAndDropsTheLeastRecentlyUsed)
{
    const std::size_t each = 100 * 100 * 4;
    EXPECT_EQ(cache.memoryLimitBytes(), 64u * 1024 * 1024);
    EXPECT_EQ(ImageCache::costOf(*picture(100, 100)), each);
    auto animated = Image::makeAnimated({test::makeBitmap(10, 10, [](int, int) { return 0u; }),
                                            test::makeBitmap(10, 10, [](int, int) { return 0u; })},
        {0.1, 0.1});
    EXPECT_EQ(ImageCache::costOf(*animated), 2u * 10 * 10 * 4);

    cache.setMemoryLimitBytes(3 * each);
    cache.storeImage(picture(100, 100), {}, "a");
    cache.storeImage(picture(100, 100), {}, "b");
    cache.storeImage(picture(100, 100), {}, "c");
    ASSERT_NE(cache.imageFromMemory("a"), nullptr); // "a" is now the most recent, "b" the least
    cache.storeImage(picture(100, 100), {}, "d");
    EXPECT_EQ(cache.imageFromMemory("b"), nullptr);
    for (auto key : {"a", "c", "d"})
        EXPECT_NE(cache.imageFromMemory(key), nullptr) << key;
    EXPECT_EQ(cache.memoryCostBytes(), 3 * each);

    // Storing a key again replaces its entry and its cost.
    cache.storeImage(picture(50, 50), {}, "d");
    EXPECT_EQ(cache.memoryCostBytes(), 2 * each + 50 * 50 * 4);

    // A picture larger than the whole bound is not kept, and pushes nothing out.
    cache.storeImage(picture(200, 200), {}, "huge");
    EXPECT_EQ(cache.imageFromMemory("huge"), nullptr);
    EXPECT_EQ(cache.memoryCount(), 3u);

    // A smaller bound applies at once.
    cache.setMemoryLimitBytes(each);
    EXPECT_LE(cache.memoryCostBytes(), each);
    EXPECT_EQ(cache.memoryCount(), 1u);

    // Memory-only entries have no disk file.
    EXPECT_FALSE(cache.diskHasKey("a"));
}

TEST_F(ImageCacheTest, AMemoryWarningEmptiesMemoryButKeepsTheFiles)
{
    auto bytes = pngBytes(8, 8, 0xFFFFFFFFu);
    cache.storeImage(picture(8, 8), bytes, "k1");
    cache.storeImage(picture(8, 8), {}, "k2");
    NotificationCenter::defaultCenter().post(ImageCache::memoryWarningNotification);
    EXPECT_EQ(cache.memoryCount(), 0u);
    EXPECT_EQ(cache.memoryCostBytes(), 0u);
    EXPECT_NE(cache.imageFromCache("k1"), nullptr);
    EXPECT_EQ(cache.imageFromCache("k2"), nullptr);
}

TEST_F(ImageCacheTest, DiskWritesLandInTheOrderTheyWereStored)
{
    auto first = pngBytes(5, 5, 0xFF0000FFu);
    auto second = pngBytes(6, 6, 0xFF00FF00u);
    for (int i = 0; i < 20; ++i)
        cache.storeImage(nullptr, i % 2 ? second : first, "same");
    cache.storeImage(nullptr, first, "removed");
    cache.removeImage("removed");
    EXPECT_FALSE(cache.diskHasKey("removed"));
    cache.waitForDiskWritesForTesting();
    EXPECT_EQ(fileText(cache.diskPathForKey("same")), std::string(second.begin(), second.end()));
    EXPECT_FALSE(std::filesystem::exists(cache.diskPathForKey("removed")));
    // No temporary files are left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(cache.diskDirectory()))
        ++files;
    EXPECT_EQ(files, 1u);
}

// A picture stored from a file: found (read from that file) while the writer is busy, written in
// order with the other stores, still found once the source is removed, and a missing source
// answers false without a file.
TEST_F(ImageCacheTest, APictureStoredFromAFileIsFoundBeforeAndAfterItsWrite)
{
    auto older = pngBytes(5, 5, 0xFF0000FFu), bytes = pngBytes(7, 7, 0xFF00FF00u);
    const auto source = home.path() / "made.png.tmp-1";
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    auto big = pngBytes(256, 256, 0xFF336699u);
    for (int i = 0; i < 40; ++i)
        cache.storeImage(nullptr, big, "busy" + std::to_string(i));
    cache.storeImage(nullptr, older, "made");
    std::optional<bool> written, missing;
    cache.storeImageFile(nullptr, source, "made", [&](bool ok) { written = ok; });
    cache.storeImageFile(nullptr, home.path() / "no-such-file", "missing", [&](bool ok) { missing = ok; });
    EXPECT_TRUE(cache.diskHasKey("made"));
    EXPECT_EQ(cache.bytesFromDisk("made"), bytes);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return written && missing; }, 10));
    EXPECT_TRUE(*written);
    EXPECT_FALSE(*missing);
    std::filesystem::remove(source);
    EXPECT_EQ(cache.bytesFromDisk("made"), bytes);
    EXPECT_EQ(fileText(cache.diskPathForKey("made")), std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(std::filesystem::exists(cache.diskPathForKey("missing")));
}

TEST_F(ImageCacheTest, ARemovedKeyIsGoneAtOnceEvenWhileItsFileWaitsForTheWriter)
{
    auto bytes = pngBytes(5, 5, 0xFF0000FFu);
    cache.storeImage(nullptr, bytes, "written");
    cache.waitForDiskWritesForTesting();
    ASSERT_TRUE(std::filesystem::exists(cache.diskPathForKey("written")));
    // Keeps the writer busy, so the file is still there when the look-ups below run.
    auto big = pngBytes(256, 256, 0xFF336699u);
    for (int i = 0; i < 40; ++i)
        cache.storeImage(nullptr, big, "busy" + std::to_string(i));
    cache.removeImage("written");
    EXPECT_FALSE(cache.diskHasKey("written"));
    EXPECT_FALSE(cache.bytesFromDisk("written"));
    EXPECT_FALSE(cache.imageFromCache("written"));
    // A new store of the same key is found again.
    cache.storeImage(nullptr, bytes, "written");
    EXPECT_TRUE(cache.diskHasKey("written"));
    cache.waitForDiskWritesForTesting();
    EXPECT_TRUE(cache.bytesFromDisk("written"));
}

} // namespace

namespace {

// The cache's folder is as private as the rest of the home, and a link in the cache (for the
// folder or an entry) is neither written through nor read.
TEST_F(ImageCacheTest, TheDiskStoreIsPrivateAndFollowsNoLink)
{
    mode_t old = ::umask(0);
    cache.storeImage(nullptr, pngBytes(4, 4, 0xFF00FF00u), "http://host/private.png");
    cache.waitForDiskWritesForTesting();
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(cache.diskDirectory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // An entry that is a link to a picture elsewhere is a miss.
    const auto outside = home.path() / "outside";
    std::filesystem::create_directories(outside);
    auto elsewhere = pngBytes(4, 4, 0xFFFF0000u);
    std::ofstream(outside / "picture.png", std::ios::binary).write(reinterpret_cast<const char*>(elsewhere.data()), static_cast<std::streamsize>(elsewhere.size()));
    const std::string linkedKey = "http://host/linked.png";
    std::filesystem::create_symlink(outside / "picture.png", cache.diskPathForKey(linkedKey));
    cache.clearMemory();
    EXPECT_FALSE(cache.diskHasKey(linkedKey));
    EXPECT_FALSE(cache.bytesFromDisk(linkedKey));
    EXPECT_FALSE(cache.imageFromCache(linkedKey));

    // A cache folder that is a link is not filled.
    std::filesystem::remove_all(cache.diskDirectory());
    std::filesystem::create_symlink(outside, cache.diskDirectory());
    cache.storeImage(nullptr, pngBytes(4, 4, 0xFF0000FFu), "http://host/through-the-link.png");
    cache.waitForDiskWritesForTesting();
    EXPECT_FALSE(std::filesystem::exists(outside / cache.diskPathForKey("http://host/through-the-link.png").filename()));
    EXPECT_FALSE(cache.bytesFromDisk("http://host/private.png"));
}

} // namespace

namespace {

// The disk store says a file is absent only when it certainly is: in a cache folder with no link
// on its way, that the app can read. Whatever else stands in the way is unknown, with its reason.
TEST_F(ImageCacheTest, APictureIsAbsentOnlyWhenItsFolderCanBeReadAndHoldsNoEntry)
{
    using State = ImageCache::DiskPresence::State;
    namespace fs = std::filesystem;
    cache.storeImage(nullptr, pngBytes(4, 4, 0xFF00FF00u), "whole");
    cache.storeImage(nullptr, pngBytes(4, 4, 0xFF00FF00u), "removed");
    cache.waitForDiskWritesForTesting();
    cache.removeImage("removed");
    EXPECT_EQ(cache.diskPresenceOfKey("removed").state, State::Absent) << "removed, its file going";
    cache.waitForDiskWritesForTesting();
    EXPECT_EQ(cache.diskPresenceOfKey("whole").state, State::Present);
    EXPECT_EQ(cache.diskPresenceOfKey("removed").state, State::Absent);
    EXPECT_EQ(cache.diskPresenceOfKey("never").state, State::Absent);
    EXPECT_TRUE(cache.diskPresenceOfKey("never").reason.empty());

    const fs::path outside = home.path() / "outside";
    fs::create_directories(outside);
    fs::create_symlink(outside / "nothing.png", cache.diskPathForKey("dangling"));
    fs::create_directories(cache.diskPathForKey("a folder"));
    auto unknown = [&](const std::string& key, const std::string& said) {
        auto presence = cache.diskPresenceOfKey(key);
        EXPECT_EQ(presence.state, State::Unknown) << key;
        EXPECT_NE(presence.reason.find(said), std::string::npos) << key << ": " << presence.reason;
    };
    unknown("dangling", "is a symbolic link");
    unknown("a folder", "is not a file");

    // The folder behind a link (a disk mounted elsewhere), then gone (that disk away).
    fs::rename(cache.diskDirectory(), outside / "ImageCache");
    fs::create_symlink(outside / "ImageCache", cache.diskDirectory());
    unknown("whole", "symbolic link");
    unknown("never", "symbolic link");
    fs::remove(cache.diskDirectory());
    unknown("never", "is missing");
    // A write pending for the key is found before any folder is looked at.
    cache.storeImage(nullptr, pngBytes(4, 4, 0xFF00FF00u), "new");
    EXPECT_EQ(cache.diskPresenceOfKey("new").state, State::Present);
    cache.waitForDiskWritesForTesting();
}

} // namespace
