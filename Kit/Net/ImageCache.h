#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/SharedBytes.h"
#include "Kit/Graphics/Image.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace kit {

// The app's one picture cache: a memory store of decoded pictures and a disk store of the
// pictures' bytes, both by key. The key of a downloaded picture is its address; a picture made in
// the app is kept under a key of its own ("<md5>.png"), which is only ever looked up here, never
// opened as a path or fetched.
//
// Memory: bounded by the decoded size of the pictures it holds (bytes of pixels of every frame);
// the least recently used go first. A picture larger than the whole bound is not kept in memory.
// Cleared on a memory warning. Beside the whole picture of a key it keeps still pictures read
// smaller for a view (a JPEG or a PNG read at 1/2, 1/4 or 1/8 for a cell), each under the size
// it was read for: only a view asking for that same size is given one (pictureFromMemory), never
// a caller of the whole picture (imageFromMemory, imageFromCache), and they count against the
// same bound.
//
// Disk: one file per key under Library/Caches/ImageCache, named by the MD5 digest of the key,
// so a key holding "/", "../" or any other text can never name a file outside that folder. Files
// hold the bytes exactly as they were given (never re-encoded) and are written atomically, in the
// order they were stored, on a writer thread of the cache's own; a look-up made before the write
// has finished still finds the bytes.
//
// Two kinds of file share the store and never mix: a downloaded picture (its key is an http or
// https address) lives in the Downloaded/ folder inside it and may be fetched again, so it is
// bounded; a picture kept under a key of its own (made in the app, picked from the album) lives
// in the store's own folder and is removed only when asked (removeImage, clearDisk).
//
// The downloads' bound, as one promise: a downloaded file stays while the downloaded files
// together are within DiskLimits::maxBytes and it was last used within DiskLimits::maxAge; once a
// write takes the total past the bound the least recently used go first, until the total is
// within seven eighths of it (the most recently used always stays); one used longer ago than the
// age goes at the next sweep; a file larger than the whole bound is not kept; and a kept picture,
// or a download whose address setKeptAddresses names, is never removed by it. "Used" is written,
// or read by a look-up: a read sets the file's modification time, so recency holds across
// restarts and between processes on one home, whatever the disk does with access times. The
// sweep runs on the writer thread, never the caller's: it lists the folder once when a write
// takes the counted total past the bound (the count is of this process's writes since the last
// listing, which counts what every process wrote) and once an hour of writing for the age, so its
// work is paid for by the bytes written since the last one. It removes only finished files named
// by a digest: another process's write in flight (a temporary name) is never touched, and a file
// that goes under a reader is a miss, which the downloader fetches again.
//
// A home from before the downloads' folder holds its downloads in the store's own folder, unread
// and unbounded. Once per home a sweep sorts them: a file there that no key of the home's lists
// (setListedKeys) nor a kept address names is an earlier download and is moved into the
// downloads' folder, its modification time (its recency) kept, where the bound takes the least
// recently used first. The promise: no file a listed key names, and no file this store wrote, is
// ever moved or removed by it. Which files are earlier is fixed before this store first writes in
// its own folder (the digest-named files then there, each with its inode and time, in the record
// "ImageCache.earlier" beside the folder), so a picture made meanwhile by another process, whose
// list row is written only after its file, is never taken for one. Nothing moves when the keys or
// the kept addresses cannot be read, when no provider of keys is set, or without the sweep's lock;
// a pass cut short (a kill) is finished by the next one; the record then says "moved", so later
// launches never list the folder for it again. Anything not named by a digest (a write in flight,
// a link, a folder, a name of the user's) stays where it is.
//
// Thread-safe; the look-ups that decode (imageFromCache) run on the calling thread.
class ImageCache {
public:
    static constexpr std::size_t defaultMemoryLimitBytes = 64 * 1024 * 1024;
    // The downloads' bound on disk. 1 GiB: a page of 30 of the largest ordinary camera photos
    // (48 MP, up to 20 MB each) is 600 MB, and it must never push out its own pictures before
    // they are shown and acted on; the sweep leaves seven eighths (896 MiB), room for that page
    // and most of the one before it. Phone picture caches keep 250 MB to a few hundred; a feed of
    // camera photos needs more than a feed of GIFs. A week: what was seen last week is rarely
    // wanted again without a fresh look at the server.
    struct DiskLimits {
        std::uint64_t maxBytes = std::uint64_t {1} << 30;
        std::chrono::seconds maxAge = std::chrono::hours(24 * 7);
    };
    // Posted when the system runs short of memory; the shared cache empties its memory store.
    static constexpr const char* memoryWarningNotification = "ApplicationDidReceiveMemoryWarningNotification";

    static ImageCache& shared();

    // The cache key of an address: the address text itself, so callers that remove "the address"
    // from memory and callers that ask for its key agree.
    static std::string keyForUrl(std::string_view url);

    // Keeps the picture in memory and writes the bytes, unchanged, to the key's file. Empty bytes
    // keep the picture in memory only. A null picture stores nothing in memory. `written`, when
    // given, runs on the main thread once the file is written (true) or could not be (false); with
    // empty bytes it answers false at once (nothing is written).
    void storeImage(ImagePtr image, std::vector<std::uint8_t> bytes, const std::string& key,
        std::function<void(bool written)> written = {});
    // The same for bytes others hold too (a download's): kept, not copied, until written.
    void storeSharedBytes(ImagePtr image, SharedBytes bytes, const std::string& key, std::function<void(bool written)> written = {});

    // storeImage for bytes already in the file `source` (a large made picture streamed to disk
    // rather than held): the key's file becomes the same bytes (a second name for the file, or a
    // copy), in order with the other writes. The caller keeps `source` until `written` has
    // answered, and removes it then; look-ups meanwhile read it.
    void storeImageFile(ImagePtr image, std::filesystem::path source, const std::string& key,
        std::function<void(bool written)> written = {});

    // The picture in memory under the key (and marks it recently used); null when not there.
    // Only ever the whole picture.
    ImagePtr imageFromMemory(const std::string& key);
    // What memory holds for a view of `viewPixels` (or, without it, for a caller of the whole
    // picture): the whole picture when it is there, else the picture read reduced for a view of
    // exactly that pixel box (`reduced` set). Null when neither is there.
    struct MemoryPicture {
        ImagePtr image;
        bool reduced = false;
    };
    MemoryPicture pictureFromMemory(const std::string& key, const std::optional<Size>& viewPixels);
    // Keeps a still picture read smaller than its file for views of the pixel box `box`
    // (readBoxForView), counted against the memory bound. It holds what covers that box
    // (DecodeOptions::coverWidth), not the decoder's reduced step.
    void storeReducedInMemory(const std::string& key, const Size& box, ImagePtr image);
    // The pixel box, in whole pixels each side, a view of viewPixels reads a picture for: how a
    // reduced picture kept in memory is told apart from another size's.
    static Size readBoxForView(const Size& viewPixels);
    // Whether a picture read reduced from these bytes is one memory keeps for its size: a still
    // JPEG or PNG, never a GIF's first frame (its view plays the file from there).
    static bool keepsReduced(std::string_view bytes, const Image& image);
    // Memory first, then the disk file decoded at the key's scale ("@2x." / "@3x." in the key, else
    // the main screen's); a picture found on disk is put into memory. Null when neither holds it,
    // or the file is not a picture the kit can decode.
    ImagePtr imageFromCache(const std::string& key);
    // What imageFromDiskAsync read: the file's bytes whenever there was a file to read, decoded
    // or not, so a caller tells a file that cannot be shown (never worth fetching again: it would
    // bring the same bytes) from one that is not there.
    struct DiskPicture {
        ImagePtr image;      // null when there is no readable file or it could not be decoded
        SharedBytes bytes;   // null when there is no readable file
        bool reduced = false;
        // Nobody waited for the picture when its turn came (or between the passes of its
        // decode): neither read nor decoded in full; image and bytes are null.
        bool abandoned = false;
        std::string error;   // why there is no picture: a text fit for a log line
    };
    // imageFromCache's disk half off the main thread: reads and decodes the key's file on the
    // worker pool, puts the picture into memory and calls `done` on the main thread.
    // Both decode with the downloader's limits; given `viewPixels`, as the downloader decodes for
    // a view of that size (ImageDownloadOptions::viewPixels, ImageDownloader::decodePicture), and a
    // picture less than its file (`reduced`: smaller, or an animation's first frame) is not put
    // into memory as the whole picture: a still read smaller is kept for views of that size only
    // (storeReducedInMemory). Reads run newest first (ImageDownloader::dispatchDecode);
    // `abandoned`, asked on the worker before the file is read and between the passes of its
    // decode, drops a read nobody waits for any more (`done` still runs, once, with `abandoned`).
    void imageFromDiskAsync(const std::string& key, std::function<void(DiskPicture read)> done, std::optional<Size> viewPixels = std::nullopt,
        std::function<bool()> abandoned = {});
    // The bytes kept on disk for the key (or waiting to be written); nothing when there are none.
    // Reads a file: off the main thread, or through bytesFromDiskAsync.
    std::optional<std::vector<std::uint8_t>> bytesFromDisk(const std::string& key);
    // bytesFromDisk on the worker pool; `done` runs on the main thread.
    void bytesFromDiskAsync(const std::string& key, std::function<void(std::optional<std::vector<std::uint8_t>> bytes)> done);
    // Whether the disk store holds bytes for the key (or is about to).
    bool diskHasKey(const std::string& key);
    // What the disk store can say for certain of the key's file, for a caller that would drop
    // what it keeps beside a picture that is gone: Absent only when the cache folder is one the
    // app accepts (no symbolic link on its way) and can read, and the file is not in it (or its
    // removal is pending); Unknown, with the reason, when the folder is missing (its disk may be
    // away), is a link or cannot be read, when the entry is a link or not a file, or when looking
    // fails any other way. Reads the folder: off the main thread.
    struct DiskPresence {
        enum class State { Present, Absent, Unknown };
        State state = State::Unknown;
        std::string reason; // empty unless Unknown
    };
    DiskPresence diskPresenceOfKey(const std::string& key);
    // Where the key's file is (whether or not it exists): the cache folder (for a downloaded
    // picture its Downloaded/ folder) / the key's digest.
    std::filesystem::path diskPathForKey(const std::string& key);
    // The folder of the disk store: the app home's Library/Caches/ImageCache.
    std::filesystem::path diskDirectory() const;
    // The folder of the downloaded pictures' files, inside the store's: the bounded part.
    std::filesystem::path downloadsDirectory() const;
    // Whether the key is a downloaded picture's (an http or https address): its file is bounded.
    static bool isDownloadKey(std::string_view key);

    // The downloads' bound and age; a new one applies at the next sweep (sweepDisk for at once).
    DiskLimits diskLimits();
    void setDiskLimits(DiskLimits limits);
    // The addresses whose downloaded files stay whatever the bound and age (the user's
    // favourites), asked afresh on the writer thread at each sweep, so the answer must be safe to
    // work out there. Neither counted in the total nor removed by a sweep. When it answers none
    // (they cannot be read) that sweep removes nothing: a kept file is never removed on a guess.
    using KeptAddresses = std::function<std::optional<std::vector<std::string>>()>;
    void setKeptAddresses(KeptAddresses kept);
    // Every key the home's own lists name (its made, picked, recent and favourite pictures: their
    // keys and the addresses they came from), asked on the writer thread while an earlier store
    // is still to be sorted (see above), so it must be safe to work out there. None when a list
    // cannot be read: then nothing is moved. Without one, an earlier store is never sorted.
    using ListedKeys = std::function<std::optional<std::vector<std::string>>()>;
    void setListedKeys(ListedKeys listed);
    // The earlier store's pass stops after this many moves, leaving its record pending, as a
    // process killed half way leaves it (nothing: no stop).
    void stopEarlierMovesAfterForTesting(std::optional<std::size_t> moves);
    // Lists the downloads' folder on the writer thread, in order with the writes: removes what
    // the bound and the age no longer allow and counts the rest (the start of the app calls it,
    // so what earlier runs left is counted and an expired file goes).
    void sweepDisk();
    // The downloaded files' total as this process counts it (after the pending writes).
    std::uint64_t downloadedBytesForTesting();
    // How many times a sweep has listed the downloads' folder (benchmarks and tests read this).
    static long diskSweepCount();
    // The time writes and reads give a downloaded file, and the sweep measures ages by; the
    // system clock by default (null puts it back).
    void setDiskClockForTesting(std::function<std::chrono::system_clock::time_point()> clock);

    // Drops the key's picture from memory, and the pictures read reduced for views; its disk
    // file stays.
    void removeImageFromMemory(const std::string& key);
    // Drops from memory what one view's load kept there: the key's whole picture and the picture
    // read reduced for a view of `viewPixels` (pictureFromMemory). Those read for other views'
    // sizes stay; its disk file stays.
    void removeFromMemory(const std::string& key, const std::optional<Size>& viewPixels);
    // Drops the key from memory and deletes its disk file (after any pending write of it).
    void removeImage(const std::string& key);
    void clearMemory();
    // Deletes every file of the disk store (after the pending writes).
    void clearDisk();

    std::size_t memoryLimitBytes() const;
    // A new bound applies at once: pictures are evicted until the store fits.
    void setMemoryLimitBytes(std::size_t bytes);
    // Decoded bytes held in memory now, and the number of pictures (reduced ones included).
    std::size_t memoryCostBytes() const;
    std::size_t memoryCount() const;
    // What a picture counts against the bound: the pixel bytes of all its frames.
    static std::size_t costOf(const Image& image);
    // How many disk files this process has decoded into pictures (a list must decode only the
    // rows it shows; tests and benchmarks read this).
    static long diskDecodeCount();
    // How many times a disk file was read on the main thread (none should be: a read can take a
    // frame on a slow disk; tests read this).
    static long mainThreadDiskReadCount();

    // Blocks until every disk write stored so far has reached its file.
    void waitForDiskWritesForTesting();
    // Between tests: waits for the writes, empties memory, restores the default bounds, clock,
    // kept addresses and listed keys, forgets the downloads' count and what it knew of an earlier
    // store, and listens for memory warnings again (the tests reset the notification centre).
    void resetForTesting();

    ImageCache();
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

private:
    struct MemoryEntry {
        ImagePtr image;
        std::size_t cost = 0;
        std::list<std::string>::iterator position;
    };
    // What a write puts on disk: the bytes, or the file that holds them.
    struct Pending {
        SharedBytes bytes;
        std::filesystem::path source;
    };
    struct DiskJob {
        enum class Kind { Write, Remove, Clear, Sweep } kind;
        std::string key;
        std::filesystem::path path;
        std::filesystem::path directory;
        std::shared_ptr<const Pending> bytes;
        std::function<void(bool written)> written;
    };
    // What the writer thread knows of the downloads' folder: each file's size, by name, and their
    // total; only the writer thread touches it.
    struct DownloadIndex {
        std::filesystem::path directory; // empty until the folder has been listed
        std::unordered_map<std::string, std::uint64_t> sizes;
        std::uint64_t total = 0;
        std::chrono::system_clock::time_point lastSweep {};
    };

    void putInMemory(const std::string& key, ImagePtr image);
    std::optional<std::vector<std::uint8_t>> bytesAtPath(const std::filesystem::path& path);
    void evictLocked();
    void enqueue(DiskJob job);
    void enqueueWrite(const std::string& key, std::shared_ptr<const Pending> pending, std::function<void(bool written)> written);
    void writerLoop();
    void writeJob(DiskJob& job);
    // The writer's bookkeeping of a download's file after a write or a removal, then a sweep when
    // the bound or the hour asks for one.
    void countDownload(const std::filesystem::path& path, std::optional<std::uint64_t> size);
    void sweepDownloads(const std::filesystem::path& directory);
    // Kept addresses' files left in the store's own folder by a home from before the downloads'
    // folder, moved into it.
    void moveEarlierKeptDownloads(const std::filesystem::path& directory, const std::vector<std::string>& addresses);
    // The once-per-home sorting of an earlier store (the class comment), under the sweep's lock.
    void moveEarlierDownloads(const std::filesystem::path& directory, const std::optional<std::vector<std::string>>& kept, const ListedKeys& listed);
    // Before this store's first write in its own folder: fixes which files there are an earlier
    // store's, if no record says so yet.
    void fenceEarlierStore(const std::filesystem::path& store);
    std::chrono::system_clock::time_point diskNow();
    // Whether the file is a download's (in the downloads' folder).
    static bool isDownloadPath(const std::filesystem::path& path);
    // Marks a downloaded file used now (its modification time), after a read of it.
    void touchDownload(const std::filesystem::path& path);
    void observeMemoryWarnings();

    mutable std::mutex m_memoryMutex;
    std::unordered_map<std::string, MemoryEntry> m_memory;
    std::list<std::string> m_recency; // most recent first
    std::size_t m_memoryCost = 0;
    std::size_t m_memoryLimit = defaultMemoryLimitBytes;

    std::mutex m_diskMutex;
    std::condition_variable m_diskCv;
    std::condition_variable m_diskIdleCv;
    std::deque<DiskJob> m_diskJobs;
    bool m_diskBusy = false;
    bool m_stopping = false;
    // Bytes stored but not yet on disk, by path: a look-up sees them before the writer is done.
    std::map<std::filesystem::path, std::shared_ptr<const Pending>> m_pending;
    DiskLimits m_diskLimits;
    KeptAddresses m_keptAddresses;
    ListedKeys m_listedKeys;
    std::optional<std::size_t> m_earlierMovesForTesting;
    std::function<std::chrono::system_clock::time_point()> m_diskClock;
    bool m_forgetIndex = false; // set by resetForTesting, for the writer
    DownloadIndex m_index;       // the writer thread's
    // The store folder whose earlier files are fixed in a record, and the one whose record says
    // they are sorted: the writer thread's, so a process reads the record once.
    std::filesystem::path m_earlierFenced;
    std::filesystem::path m_earlierMoved;
    std::uint64_t m_countedDownloads = 0; // m_index.total, for a reader under m_diskMutex
    std::thread m_writer;
    Subscription m_memoryWarning;
};

} // namespace kit
