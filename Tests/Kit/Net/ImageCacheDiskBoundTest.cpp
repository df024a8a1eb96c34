// The downloads' bound of the image cache's disk store. The promise under test, as the cache
// states it: a downloaded file stays while the downloaded files together are within the bound and
// it was last used within the age; once a write takes the total past the bound the least recently
// used go first, until the total is within seven eighths of it (the most recently used always
// stays); one used longer ago than the age goes at the next sweep; a file larger than the whole
// bound is not kept; and a kept picture (made, picked) or a kept address's download is never
// removed by it.
#include "Kit/Core/Digest.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/TemporaryFiles.h"
#include "Kit/Net/ImageCache.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sys/stat.h>

using namespace kit;
namespace {

using WallClock = std::chrono::system_clock;

std::vector<std::uint8_t> bytesOf(std::uint64_t size, std::uint8_t fill)
{
    return std::vector<std::uint8_t>(size, fill);
}

// A clock the test moves by hand, and the kept addresses, both read on the cache's writer thread.
struct DiskWorld {
    std::mutex mutex;
    WallClock::time_point now = WallClock::now();
    std::set<std::string> kept;

    void install(ImageCache& cache, ImageCache::DiskLimits limits)
    {
        cache.setDiskLimits(limits);
        cache.setDiskClockForTesting([this] {
            std::lock_guard lock(mutex);
            return now;
        });
        cache.setKeptAddresses([this] {
            std::lock_guard lock(mutex);
            return std::vector<std::string>(kept.begin(), kept.end());
        });
    }
    void advance(std::chrono::seconds by)
    {
        std::lock_guard lock(mutex);
        now += by;
    }
    WallClock::time_point time()
    {
        std::lock_guard lock(mutex);
        return now;
    }
};

std::string downloadKey(int i) { return "http://pictures.example/p/" + std::to_string(i) + ".jpg"; }

std::uint64_t folderBytes(const std::filesystem::path& folder)
{
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && entry.path().filename().string().size() == 32)
            total += entry.file_size(ec);
    return total;
}

class ImageCacheDiskBoundTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
    DiskWorld world;
};

// The promise over many random interleavings of download writes (ordinary sizes, the bound itself
// and one byte past it), made pictures, look-ups, the clock moving, addresses kept and let go,
// sweeps and restarts. After every step the disk is compared with what the promise allows.
TEST_F(ImageCacheDiskBoundTest, TheDownloadsKeepThePromiseOverRandomInterleavings)
{
    const ImageCache::DiskLimits limits {10'000, std::chrono::hours(72)};
    const std::uint64_t lowWater = limits.maxBytes - limits.maxBytes / 8;
    struct File {
        std::uint64_t size;
        std::uint8_t fill;
        WallClock::time_point used;
    };
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
        std::optional<ImageCache> cache;
        cache.emplace();
        world.install(*cache, limits);
        std::map<std::string, File> downloads, made;
        std::set<std::string> unpinnedSinceSweep;
        std::uint8_t fills = 0;
        for (int step = 0; step < 80; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const long sweepsBefore = ImageCache::diskSweepCount();
            const int op = pick(100);
            bool wroteDownload = false;
            if (op < 40) {
                const std::string key = downloadKey(pick(10));
                const int kind = pick(100);
                const std::uint64_t size = kind < 3 ? limits.maxBytes + 1 : kind < 6 ? limits.maxBytes : 300 + random() % 4'000;
                const std::uint8_t fill = ++fills;
                cache->storeImage(nullptr, bytesOf(size, fill), key);
                if (size > limits.maxBytes)
                    downloads.erase(key);
                else
                    downloads[key] = {size, fill, world.time()};
                wroteDownload = true;
            } else if (op < 55) {
                const std::string key = downloadKey(pick(10));
                cache->waitForDiskWritesForTesting();
                auto read = cache->bytesFromDisk(key);
                if (read && downloads.contains(key))
                    downloads[key].used = world.time();
            } else if (op < 63) {
                const std::string key = "0123456789ABCDEF0123456789ABCDE" + std::to_string(pick(4)) + ".png";
                const std::uint64_t size = 300 + random() % 12'000; // made pictures may pass the bound
                const std::uint8_t fill = ++fills;
                cache->storeImage(nullptr, bytesOf(size, fill), key);
                made[key] = {size, fill, world.time()};
            } else if (op < 73) {
                static const std::chrono::seconds steps[] = {std::chrono::seconds(1), std::chrono::minutes(7), std::chrono::minutes(61),
                    std::chrono::hours(48), std::chrono::hours(80)};
                world.advance(steps[pick(5)]);
            } else if (op < 81) {
                const std::string key = downloadKey(pick(10));
                std::lock_guard lock(world.mutex);
                if (world.kept.erase(key))
                    unpinnedSinceSweep.insert(key);
                else
                    world.kept.insert(key);
            } else if (op < 92) {
                cache->sweepDisk();
            } else {
                cache.reset();
                cache.emplace();
                world.install(*cache, limits);
            }
            cache->waitForDiskWritesForTesting();
            const bool swept = ImageCache::diskSweepCount() != sweepsBefore;
            if (swept)
                unpinnedSinceSweep.clear();
            const auto now = world.time();
            std::set<std::string> kept;
            {
                std::lock_guard lock(world.mutex);
                kept = world.kept;
            }
            auto expired = [&](const File& f) { return now - f.used > limits.maxAge; };
            // The order the sweep removes in: least recently used, equal times by file name.
            auto older = [&](const std::string& a, const std::string& b) {
                const auto& fa = downloads.at(a);
                const auto& fb = downloads.at(b);
                return fa.used != fb.used ? fa.used < fb.used : md5Hex(a, false) < md5Hex(b, false);
            };

            // A made picture is never removed, and holds what was stored last.
            for (const auto& [key, file] : made)
                ASSERT_EQ(readFileBytes(cache->diskPathForKey(key)), bytesOf(file.size, file.fill)) << key;
            std::vector<std::string> removed, present;
            std::uint64_t boundedBefore = 0;
            for (const auto& [key, file] : downloads) {
                if (!kept.contains(key) && !expired(file))
                    boundedBefore += file.size;
                auto onDisk = readFileBytes(cache->diskPathForKey(key));
                if (!onDisk) {
                    removed.push_back(key);
                    continue;
                }
                ASSERT_EQ(*onDisk, bytesOf(file.size, file.fill)) << key << ": holds what was stored last";
                present.push_back(key);
            }
            std::uint64_t boundedAfter = 0;
            std::size_t boundedFiles = 0;
            for (const auto& key : present)
                if (!kept.contains(key)) {
                    boundedAfter += downloads.at(key).size;
                    ++boundedFiles;
                }
            bool removedForRoom = false;
            for (const auto& key : removed) {
                EXPECT_FALSE(kept.contains(key)) << key << ": a kept address's file was removed";
                if (expired(downloads.at(key)))
                    continue;
                removedForRoom = true;
                EXPECT_TRUE(swept) << key << ": removed with no sweep";
                EXPECT_GT(boundedBefore, limits.maxBytes) << key << ": removed while the total was within the bound";
                for (const auto& other : present) {
                    if (!kept.contains(other)) {
                        EXPECT_TRUE(older(key, other)) << key << " went before the less recently used " << other;
                    }
                }
            }
            if (removedForRoom) {
                EXPECT_TRUE(boundedAfter <= lowWater || boundedFiles == 1) << "a sweep leaves seven eighths of the bound";
            }
            if (swept) {
                for (const auto& key : present) {
                    EXPECT_TRUE(kept.contains(key) || !expired(downloads.at(key))) << key << ": past the age after a sweep";
                }
            }
            // Within the bound after every step, but for addresses let go since the last sweep
            // (they count from the next one).
            if (unpinnedSinceSweep.empty() && (wroteDownload || swept)) {
                EXPECT_LE(boundedAfter, limits.maxBytes);
            }
            for (const auto& key : removed)
                downloads.erase(key);
            if (HasFatalFailure() || HasFailure())
                return;
        }
    }
}

// A page of 30 of the largest ordinary camera photos (20 MB) is never pushed out by the sweep
// the next photo's write makes, under the default bound, however far the scroll goes; photos a
// little larger (the other side: 30 of them over the seven eighths the sweep leaves) lose some of
// the page just shown at every sweep. Run at 1/1024 of the default's bytes: the rule depends only
// on the ratio.
TEST_F(ImageCacheDiskBoundTest, TheDefaultBoundKeepsThePageJustShownOfCameraPhotos)
{
    const ImageCache::DiskLimits defaults;
    EXPECT_EQ(defaults.maxBytes, std::uint64_t {1} << 30);
    EXPECT_EQ(defaults.maxAge, std::chrono::hours(24 * 7));
    const std::uint64_t scale = 1024;
    const std::uint64_t lowWater = (defaults.maxBytes - defaults.maxBytes / 8) / scale;
    struct Case {
        const char* name;
        std::uint64_t photo;
        bool pageStays;
    } cases[] = {
        {"20 MB photos", 20'000'000 / scale, true},
        {"photos just over a thirtieth of seven eighths", lowWater / 30 + 1, false},
    };
    int next = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCache cache;
        world.install(cache, {defaults.maxBytes / scale, defaults.maxAge});
        std::vector<std::string> written;
        int sweepsSeen = 0, pagesWhole = 0;
        for (int i = 0; i < 100; ++i) {
            world.advance(std::chrono::seconds(1));
            const std::string key = downloadKey(next++);
            const long sweeps = ImageCache::diskSweepCount();
            cache.storeImage(nullptr, bytesOf(c.photo, static_cast<std::uint8_t>(i)), key);
            cache.waitForDiskWritesForTesting();
            if (ImageCache::diskSweepCount() != sweeps && written.size() >= 30) {
                ++sweepsSeen;
                pagesWhole += std::all_of(written.end() - 30, written.end(), [&](const std::string& k) { return cache.diskHasKey(k); }) ? 1 : 0;
            }
            written.push_back(key);
            EXPECT_LE(folderBytes(cache.downloadsDirectory()), defaults.maxBytes / scale);
        }
        EXPECT_GE(sweepsSeen, 2) << "the scroll passed the bound";
        EXPECT_EQ(pagesWhole, c.pageStays ? sweepsSeen : 0);
        cache.clearDisk();
        cache.waitForDiskWritesForTesting();
    }
}

// What earlier runs left is counted at the start (a fresh home counts nothing and makes
// nothing), recency kept by a look-up holds across a restart, the age removes what was not used
// for a week, and made pictures and kept addresses stay through all of it.
TEST_F(ImageCacheDiskBoundTest, ARestartCountsTheFilesLeftAndKeepsTheirRecency)
{
    const std::uint64_t size = 1'000;
    {
        ImageCache fresh;
        world.install(fresh, {});
        fresh.sweepDisk();
        EXPECT_EQ(fresh.downloadedBytesForTesting(), 0u);
        EXPECT_FALSE(std::filesystem::exists(Paths::caches() / "ImageCache" / "Downloaded")) << "a fresh home gets no folder";
    }
    {
        ImageCache first;
        world.install(first, {});
        for (int i = 0; i < 6; ++i) {
            world.advance(std::chrono::minutes(1));
            first.storeImage(nullptr, bytesOf(size, 1), downloadKey(i));
            first.waitForDiskWritesForTesting();
        }
        first.storeImage(nullptr, bytesOf(50 * size, 2), "FEDCBA9876543210FEDCBA9876543210.png");
        world.advance(std::chrono::minutes(1));
        ASSERT_TRUE(first.bytesFromDisk(downloadKey(0))) << "a look-up: the oldest becomes the newest";
        EXPECT_EQ(first.downloadedBytesForTesting(), 6 * size) << "made pictures are not counted";
    }
    world.kept.insert(downloadKey(1));
    ImageCache restarted;
    // Room for three downloads: the least recently used two of the other five go.
    world.install(restarted, {3 * size + size / 2, std::chrono::hours(24 * 7)});
    restarted.sweepDisk();
    EXPECT_EQ(restarted.downloadedBytesForTesting(), 3 * size) << "counted at the start, the kept address aside";
    const std::vector<bool> expected = {true, true, false, false, true, true};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(restarted.diskHasKey(downloadKey(i)), expected[static_cast<std::size_t>(i)]) << i;
    EXPECT_TRUE(restarted.diskHasKey("FEDCBA9876543210FEDCBA9876543210.png"));

    // A week and a bit later, only what is kept stays.
    world.advance(std::chrono::hours(24 * 7 + 1));
    restarted.sweepDisk();
    EXPECT_EQ(restarted.downloadedBytesForTesting(), 0u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(restarted.diskHasKey(downloadKey(i)), i == 1) << i;
    EXPECT_TRUE(restarted.diskHasKey("FEDCBA9876543210FEDCBA9876543210.png"));
}

// Two processes on one home: a sweep counts the other's files too and removes the least recently
// used of all, never a fresh one nor a write in flight (a temporary file); a file that went under
// a reader of the other process is a miss, never an error or another picture.
TEST_F(ImageCacheDiskBoundTest, TwoProcessesShareTheBoundAndNeitherLosesAFileInFlight)
{
    const std::uint64_t size = 1'000;
    const ImageCache::DiskLimits limits {4 * size + size / 2, std::chrono::hours(24)};
    ImageCache one, two;
    world.install(one, limits);
    world.install(two, limits);
    for (int i = 0; i < 3; ++i) {
        world.advance(std::chrono::seconds(1));
        one.storeImage(nullptr, bytesOf(size, 1), downloadKey(i));
        one.waitForDiskWritesForTesting();
    }
    world.advance(std::chrono::seconds(1));
    ASSERT_EQ(one.bytesFromDisk(downloadKey(0)), bytesOf(size, 1)) << "used again: now the newest of the three";
    // A write in flight, under the name an atomic write gives it.
    const auto inFlight = temporaryPathFor(one.diskPathForKey(downloadKey(50)));
    ASSERT_TRUE(writeFileAtomically(inFlight.parent_path() / "scratch", std::string(3 * size, 'x')));
    std::filesystem::rename(inFlight.parent_path() / "scratch", inFlight);
    // The second process counts the first's files when it starts writing, and its second write
    // takes the total past the bound.
    for (int i = 10; i < 12; ++i) {
        world.advance(std::chrono::seconds(1));
        two.storeImage(nullptr, bytesOf(size, 2), downloadKey(i));
        two.waitForDiskWritesForTesting();
    }
    EXPECT_TRUE(std::filesystem::exists(inFlight)) << "a write in flight is never touched";
    for (int i : {0, 10, 11})
        EXPECT_TRUE(one.diskHasKey(downloadKey(i))) << i << ": the more recently used stay";
    EXPECT_EQ(two.downloadedBytesForTesting(), 3 * size);
    EXPECT_LE(folderBytes(one.downloadsDirectory()), limits.maxBytes);
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(one.diskHasKey(downloadKey(i))) << "the least recently used of both went";
        EXPECT_EQ(one.bytesFromDisk(downloadKey(i)), std::nullopt) << "a miss";
        std::optional<ImageCache::DiskPicture> read;
        one.imageFromDiskAsync(downloadKey(i), [&](ImageCache::DiskPicture r) { read = std::move(r); });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return read.has_value(); }, 10));
        EXPECT_FALSE(read->image || read->bytes) << "nothing read, so the downloader fetches it again";
    }
}


// A home from before downloads had a folder of their own: a favourite's downloaded file lies in
// the store's own folder under its address's digest. After the start-up sweep the favourite's
// picture is still found under its address (its server copy may be gone), and is kept by the
// bound like any kept address; a made picture beside it is untouched.
TEST_F(ImageCacheDiskBoundTest, AFavouritesFileFromAnEarlierStoreIsStillFoundAndKept)
{
    const auto store = Paths::caches() / "ImageCache";
    createPrivateDirectories(store);
    const std::string favourite = downloadKey(7);
    const std::string made = "0123456789ABCDEF0123456789ABCDEF.png";
    ASSERT_TRUE(writeFileAtomically(store / md5Hex(favourite, false), std::string(500, 'f')));
    ASSERT_TRUE(writeFileAtomically(store / md5Hex(made, false), std::string(500, 'm')));
    world.kept.insert(favourite);
    ImageCache cache;
    world.install(cache, {1'000, std::chrono::hours(24 * 7)});
    cache.sweepDisk();
    cache.waitForDiskWritesForTesting();
    auto bytes = cache.bytesFromDisk(favourite);
    ASSERT_TRUE(bytes) << "the favourite's earlier file is found under its address";
    EXPECT_EQ(*bytes, bytesOf(500, 'f'));
    // Downloads past the bound: the favourite stays whatever they do.
    for (int i = 0; i < 5; ++i) {
        world.advance(std::chrono::minutes(1));
        cache.storeImage(nullptr, bytesOf(400, 1), downloadKey(i));
        cache.waitForDiskWritesForTesting();
    }
    EXPECT_TRUE(cache.diskHasKey(favourite));
    EXPECT_EQ(*cache.bytesFromDisk(made), bytesOf(500, 'm'));
}


// ---- an earlier store: downloads left in the store's own folder by a home from before ----

std::int64_t modifiedNsOf(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

void setModifiedNs(const std::filesystem::path& path, std::int64_t ns)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1'000'000'000);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::filesystem::path earlierRecord() { return Paths::caches() / "ImageCache.earlier"; }

// What a home from before the downloads' folder holds in the store's own folder, and its lists,
// which the caches' writer threads read. Each file has bytes of its own and a time some minutes
// back, distinct from the others'.
struct EarlierStore {
    struct File {
        std::string key; // the key (or address) whose digest names it
        std::string bytes;
        std::int64_t modifiedNs = 0;
    };
    std::vector<File> listed;      // made, picked, and recent pictures' keys and addresses
    std::vector<File> favourites;  // favourites' downloads, named by their addresses
    std::vector<File> unnamed;     // the earlier downloads no list names
    std::vector<std::string> otherNames; // entries that are not the store's files, in the store's folder

    std::mutex mutex;
    std::vector<std::string> listedKeys;      // what the lists name, rows added later included
    bool listsFail = false;
    bool favouritesFail = false;

    static std::filesystem::path store() { return Paths::caches() / "ImageCache"; }

    File put(const std::string& key, std::size_t size, int minutesAgo)
    {
        File file {key, key, 0};
        file.bytes.resize(std::max(size, key.size()), '.');
        const auto path = store() / md5Hex(key, false);
        EXPECT_TRUE(writeFileAtomically(path, file.bytes));
        file.modifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>((WallClock::now() - std::chrono::minutes(minutesAgo)).time_since_epoch()).count();
        setModifiedNs(path, file.modifiedNs);
        return file;
    }

    // `unnamedCount` earlier downloads of `size` bytes, the first the least recently used, beside
    // made, picked and recent pictures, favourites' downloads and entries that are no file of the
    // store's: a name not a digest, a digest in capitals, a write in flight, a link and a folder.
    void make(int unnamedCount, std::size_t size)
    {
        createPrivateDirectories(store());
        int minutes = 500;
        for (const char* key : {"0123456789ABCDEF0123456789ABCDEF.png", "00000000000000000000000000000001.png"})
            listed.push_back(put(key, 300, minutes--)); // made
        listed.push_back(put("AAAABBBBCCCCDDDDAAAABBBBCCCCDDDD.gif", 300, minutes--)); // picked
        listed.push_back(put("http://pictures.example/recent.gif", 300, minutes--)); // recent, by its address
        listed.push_back(put("99999999999999999999999999999999.gif", 300, minutes--)); // a favourite's key
        favourites.push_back(put("https://pictures.example/favourite.jpg", size, minutes--));
        for (int i = 0; i < unnamedCount; ++i)
            unnamed.push_back(put(downloadKey(i), size, minutes--));
        std::lock_guard lock(mutex);
        for (const auto& file : listed)
            listedKeys.push_back(file.key);
        listedKeys.push_back("https://pictures.example/listed-but-never-stored.jpg");
        const std::string digest = md5Hex(downloadKey(1000), false);
        otherNames = {"notes.txt", "0123456789ABCDEF0123456789ABCDEF", digest + ".tmp-1-2-3-4", md5Hex(downloadKey(1001), false),
            md5Hex(downloadKey(1002), false)};
        EXPECT_TRUE(writeFileAtomically(store() / otherNames[0], "the user's"));
        EXPECT_TRUE(writeFileAtomically(store() / otherNames[1], "not a digest the store gives"));
        EXPECT_TRUE(writeFileAtomically(store() / otherNames[2], "a write in flight"));
        EXPECT_TRUE(writeFileAtomically(Paths::caches() / "outside.jpg", "what a link leads to"));
        std::filesystem::create_symlink(Paths::caches() / "outside.jpg", store() / otherNames[3]);
        std::filesystem::create_directory(store() / otherNames[4]);
    }

    void install(ImageCache& cache)
    {
        cache.setListedKeys([this]() -> std::optional<std::vector<std::string>> {
            std::lock_guard lock(mutex);
            if (listsFail)
                return std::nullopt;
            return listedKeys;
        });
        cache.setKeptAddresses([this]() -> std::optional<std::vector<std::string>> {
            std::lock_guard lock(mutex);
            if (favouritesFail)
                return std::nullopt;
            std::vector<std::string> addresses;
            for (const auto& file : favourites)
                addresses.push_back(file.key);
            return addresses;
        });
    }

    void addListed(const std::string& key)
    {
        std::lock_guard lock(mutex);
        listedKeys.push_back(key);
    }

    void setListsFail(bool fail)
    {
        std::lock_guard lock(mutex);
        listsFail = fail;
    }

    // Where the file is now: the store's own folder, the downloads' folder, or none, each only
    // when it holds the file's bytes.
    enum class Place { Store, Downloads, Gone };
    static Place placeOf(const File& file)
    {
        const std::string name = md5Hex(file.key, false);
        auto inStore = readFile(store() / name);
        auto inDownloads = readFile(store() / "Downloaded" / name);
        EXPECT_FALSE(inStore && inDownloads) << file.key << ": in both folders";
        if (inStore) {
            EXPECT_EQ(*inStore, file.bytes) << file.key;
            return Place::Store;
        }
        if (inDownloads) {
            EXPECT_EQ(*inDownloads, file.bytes) << file.key;
            EXPECT_EQ(modifiedNsOf(store() / "Downloaded" / name), file.modifiedNs) << file.key << ": moved with its time";
            return Place::Downloads;
        }
        return Place::Gone;
    }

    // The entries that are not the store's files are as they were.
    void expectOthersUntouched() const
    {
        EXPECT_EQ(readFile(store() / otherNames[0]), "the user's");
        EXPECT_EQ(readFile(store() / otherNames[1]), "not a digest the store gives");
        EXPECT_EQ(readFile(store() / otherNames[2]), "a write in flight");
        EXPECT_TRUE(std::filesystem::is_symlink(store() / otherNames[3]));
        EXPECT_EQ(readFile(Paths::caches() / "outside.jpg"), "what a link leads to");
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(store() / otherNames[4])));
    }
};

bool recordSaysMoved() { return readFile(earlierRecord()) == "moved\n"; }

// The promise of an earlier store's sorting: whatever happens (lists that cannot be read, a
// second process, a pass cut short by a kill and finished by a later one, pictures made
// meanwhile whose rows come after their files, downloads and restarts), every made, picked,
// recent and favourite picture's file stays with its bytes, and every picture this store makes,
// and only files no list names leave the store's own folder, into the downloads' folder with
// their times; nothing leaves it while a list cannot be read; once the record says so, none of
// those is left there.
TEST_F(ImageCacheDiskBoundTest, AnEarlierStoreIsSortedWithoutLosingAListedPictureOverRandomInterleavings)
{
    const ImageCache::DiskLimits limits {6'000, std::chrono::hours(24 * 30)};
    for (unsigned seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::filesystem::remove_all(Paths::caches());
        std::mt19937 random(seed);
        auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
        EarlierStore earlier;
        earlier.make(12, 400 + random() % 600);
        if (HasFatalFailure())
            return;
        std::optional<ImageCache> processes[2];
        auto start = [&](int which) {
            processes[which].reset();
            processes[which].emplace();
            world.install(*processes[which], limits);
            earlier.install(*processes[which]);
        };
        start(0);
        start(1);
        std::map<std::string, std::string> madeSince;
        std::vector<std::string> rowsToCome;
        for (int step = 0; step < 30; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            const int which = pick(2);
            ImageCache& cache = *processes[which];
            ImageCache& other = *processes[1 - which];
            bool failing = false;
            {
                std::lock_guard lock(earlier.mutex);
                earlier.listsFail = pick(4) == 0;
                earlier.favouritesFail = pick(6) == 0;
                failing = earlier.listsFail || earlier.favouritesFail;
            }
            std::set<std::string> unnamedInStore;
            for (const auto& file : earlier.unnamed)
                if (EarlierStore::placeOf(file) == EarlierStore::Place::Store)
                    unnamedInStore.insert(file.key);
            const int op = pick(100);
            if (op < 25) {
                cache.sweepDisk();
            } else if (op < 40) {
                // A kill half way: the record stays pending for the next pass.
                cache.stopEarlierMovesAfterForTesting(static_cast<std::size_t>(pick(4)));
                cache.sweepDisk();
                cache.waitForDiskWritesForTesting();
                cache.stopEarlierMovesAfterForTesting(std::nullopt);
            } else if (op < 65) {
                // A picture made in one process, now and then while the other sweeps; its row is
                // written after its file, some steps later.
                const std::string key = md5Hex("made " + std::to_string(seed) + " " + std::to_string(step), true) + ".png";
                const std::string bytes = "made at step " + std::to_string(step);
                cache.storeImage(nullptr, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), key);
                if (pick(2) == 0)
                    other.sweepDisk();
                madeSince[key] = bytes;
                rowsToCome.push_back(key);
            } else if (op < 75) {
                for (const auto& key : rowsToCome)
                    earlier.addListed(key);
                rowsToCome.clear();
            } else if (op < 90) {
                cache.storeImage(nullptr, bytesOf(700, 1), downloadKey(100 + step));
            } else {
                start(which);
            }
            processes[0]->waitForDiskWritesForTesting();
            processes[1]->waitForDiskWritesForTesting();

            for (const auto& file : earlier.listed)
                EXPECT_EQ(EarlierStore::placeOf(file), EarlierStore::Place::Store) << file.key << ": a listed picture stays";
            for (const auto& file : earlier.favourites)
                EXPECT_NE(EarlierStore::placeOf(file), EarlierStore::Place::Gone) << file.key << ": a favourite's download stays";
            for (const auto& [key, bytes] : madeSince)
                EXPECT_EQ(readFile(cache.diskPathForKey(key)), bytes) << key << ": a picture made since stays, its row written or not";
            const bool sorted = recordSaysMoved();
            for (const auto& file : earlier.unnamed) {
                const auto place = EarlierStore::placeOf(file);
                if (failing && unnamedInStore.contains(file.key)) {
                    EXPECT_EQ(place, EarlierStore::Place::Store) << file.key << ": moved while a list could not be read";
                }
                if (sorted) {
                    EXPECT_NE(place, EarlierStore::Place::Store) << file.key << ": left in the store's folder once sorted";
                }
            }
            earlier.expectOthersUntouched();
            if (HasFailure())
                return;
        }
        // A launch with every list readable finishes what is left.
        {
            std::lock_guard lock(earlier.mutex);
            earlier.listsFail = earlier.favouritesFail = false;
        }
        processes[0]->sweepDisk();
        processes[0]->waitForDiskWritesForTesting();
        EXPECT_TRUE(recordSaysMoved());
        for (const auto& file : earlier.unnamed)
            EXPECT_NE(EarlierStore::placeOf(file), EarlierStore::Place::Store) << file.key;
        for (const auto& file : earlier.favourites)
            EXPECT_EQ(processes[0]->bytesFromDisk(file.key), std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end()));
        std::uint64_t bounded = folderBytes(EarlierStore::store() / "Downloaded");
        for (const auto& file : earlier.favourites)
            bounded -= file.bytes.size();
        EXPECT_LE(bounded, limits.maxBytes);
    }
}

// The bound, both ways, on an earlier store at the first launch: one three times the bound is
// brought within it, the least recently used going first by the times the files had; one within
// it is moved whole, each found under its address. Either way every listed picture is still read
// by its key (a favourite's by its address), and only they stay in the store's own folder.
TEST_F(ImageCacheDiskBoundTest, TheFirstLaunchBringsAnEarlierStoreWithinTheBoundAndKeepsEveryListedPicture)
{
    const std::uint64_t size = 1'000;
    const ImageCache::DiskLimits limits {10 * size, std::chrono::hours(24 * 7)};
    struct Case {
        const char* name;
        int downloads;
        int staying; // the most recently used that stay
    } cases[] = {
        {"three times the bound", 30, 8}, // seven eighths of the bound: 8 of 1 000 bytes beside the favourite
        {"within the bound", 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Paths::caches());
        EarlierStore earlier;
        earlier.make(c.downloads, size);
        ImageCache cache;
        world.install(cache, limits);
        earlier.install(cache);
        cache.sweepDisk();
        cache.waitForDiskWritesForTesting();
        for (const auto& file : earlier.listed) {
            // A recent picture's download named by its address stays too, where only its own
            // folder's look-ups would find it: what a list names is never moved on a guess.
            if (ImageCache::isDownloadKey(file.key)) {
                EXPECT_EQ(EarlierStore::placeOf(file), EarlierStore::Place::Store) << file.key;
                continue;
            }
            EXPECT_EQ(cache.bytesFromDisk(file.key), std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end())) << file.key;
        }
        for (const auto& file : earlier.favourites)
            EXPECT_EQ(cache.bytesFromDisk(file.key), std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end())) << file.key;
        std::set<std::string> inStore;
        for (auto& entry : std::filesystem::directory_iterator(EarlierStore::store()))
            if (entry.is_regular_file() && !entry.is_symlink() && entry.path().filename().string().size() == 32 &&
                entry.path().filename().string().find_first_not_of("0123456789abcdef") == std::string::npos)
                inStore.insert(entry.path().filename().string());
        std::set<std::string> listedNames;
        for (const auto& file : earlier.listed)
            listedNames.insert(md5Hex(file.key, false));
        EXPECT_EQ(inStore, listedNames) << "only what the lists name stays in the store's own folder";
        for (int i = 0; i < c.downloads; ++i) {
            const auto& file = earlier.unnamed[static_cast<std::size_t>(i)];
            const bool stays = i >= c.downloads - c.staying;
            EXPECT_EQ(EarlierStore::placeOf(file), stays ? EarlierStore::Place::Downloads : EarlierStore::Place::Gone) << i;
            if (stays) {
                EXPECT_EQ(cache.bytesFromDisk(file.key), std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end())) << i;
            }
        }
        EXPECT_EQ(cache.downloadedBytesForTesting(), static_cast<std::uint64_t>(c.staying) * size);
        EXPECT_TRUE(recordSaysMoved());
        earlier.expectOthersUntouched();
    }
}

// Which files are the earlier store's is fixed before this store first writes in its folder, and
// the sorting happens once, only when every list is read: without a provider of keys, or with
// lists that cannot be read, nothing moves; a picture made before the pass whose row is not
// written yet, and a file written in an earlier one's place, are this store's and stay; and once
// sorted, a later launch leaves the folder alone (an earlier build's file put there since stays).
TEST_F(ImageCacheDiskBoundTest, TheEarlierStoreIsSortedOnceWithEveryListReadAndNeverTakesAPictureMadeSince)
{
    EarlierStore earlier;
    earlier.make(3, 500);
    const auto store = EarlierStore::store();
    const auto stillThere = [&](const EarlierStore::File& file) { return EarlierStore::placeOf(file) == EarlierStore::Place::Store; };
    ImageCache one;
    world.install(one, {});
    one.setKeptAddresses([] { return std::vector<std::string> {}; });
    one.sweepDisk();
    one.waitForDiskWritesForTesting();
    EXPECT_TRUE(stillThere(earlier.unnamed[0])) << "no provider of keys: nothing is known to be unnamed";

    const std::string madeNow = "FEDCBA9876543210FEDCBA9876543210.png";
    one.storeImage(nullptr, bytesOf(100, 7), madeNow);
    one.waitForDiskWritesForTesting();
    ASSERT_TRUE(readFile(earlierRecord()));
    EXPECT_TRUE(readFile(earlierRecord())->starts_with("pending\n")) << "fixed at this store's first write in its folder";
    // A file written in the place of an earlier one since the record was made.
    const auto& replaced = earlier.unnamed[2];
    ASSERT_TRUE(writeFileAtomically(store / md5Hex(replaced.key, false), "written since"));

    earlier.install(one);
    earlier.setListsFail(true);
    one.sweepDisk();
    one.waitForDiskWritesForTesting();
    EXPECT_TRUE(stillThere(earlier.unnamed[0])) << "a list that cannot be read moves nothing";
    EXPECT_FALSE(recordSaysMoved());

    earlier.setListsFail(false);
    one.sweepDisk();
    one.waitForDiskWritesForTesting();
    EXPECT_TRUE(recordSaysMoved());
    for (int i : {0, 1})
        EXPECT_EQ(EarlierStore::placeOf(earlier.unnamed[static_cast<std::size_t>(i)]), EarlierStore::Place::Downloads) << i;
    EXPECT_EQ(readFile(store / md5Hex(replaced.key, false)), "written since");
    EXPECT_EQ(one.bytesFromDisk(madeNow), bytesOf(100, 7)) << "made before the pass, its row not written: it stays";
    for (const auto& file : earlier.listed)
        EXPECT_TRUE(stillThere(file)) << file.key;

    // An earlier build run again on the home puts a download beside them; the next launch does
    // not sort the folder again.
    const auto again = earlier.put(downloadKey(77), 500, 1);
    ImageCache later;
    world.install(later, {});
    earlier.install(later);
    later.sweepDisk();
    later.waitForDiskWritesForTesting();
    EXPECT_TRUE(stillThere(again));
    earlier.expectOthersUntouched();
}

} // namespace
