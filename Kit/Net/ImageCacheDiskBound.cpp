#include "Kit/Net/ImageCache.h"

#include "Kit/Core/Digest.h"
#include "Kit/Core/FileLock.h"
#include "Kit/Core/Files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <sstream>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

// The image cache's bound on its downloaded files: the writer thread's count, the sweep and the
// marks of use (ImageCache.h states the promise).
namespace kit {

namespace {
// How often a process that keeps writing downloads lists them for their age.
constexpr std::chrono::hours kAgeSweepInterval {1};
std::atomic<long> g_diskSweeps {0};

// A name the store gives a file: 32 lower-case hexadecimal digits. Nothing else in the folder (a
// write in flight under its temporary name) is counted or removed.
bool isDigestName(std::string_view name)
{
    return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// An earlier store's file as it was when the record was made: a file written in its place since
// (a new inode, or a new time) is not the earlier one.
struct EarlierFile {
    std::string name;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
};

std::int64_t modifiedNs(const struct stat& st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// What the record beside the store says: "moved" once the earlier files are sorted, or "pending"
// and a line per earlier file ("<name> <inode> <modified ns>") until then.
struct EarlierRecord {
    enum class State { Missing, Pending, Moved } state = State::Missing;
    std::vector<EarlierFile> files;
};

constexpr std::string_view kEarlierPending = "pending\n";
constexpr std::string_view kEarlierMoved = "moved\n";

std::filesystem::path earlierRecordPath(const std::filesystem::path& store)
{
    return store.parent_path() / (store.filename().string() + ".earlier");
}

// The record, or why it cannot be trusted (then nothing is moved on its word).
std::expected<EarlierRecord, std::string> readEarlierRecord(const std::filesystem::path& store)
{
    const auto path = earlierRecordPath(store);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return EarlierRecord {};
        return std::unexpected(path.string() + ": " + std::strerror(errno));
    }
    auto text = S_ISREG(st.st_mode) ? readFile(path) : std::nullopt;
    if (!text)
        return std::unexpected(path.string() + " cannot be read");
    if (*text == kEarlierMoved)
        return EarlierRecord {EarlierRecord::State::Moved, {}};
    if (!text->starts_with(kEarlierPending))
        return std::unexpected(path.string() + " is not a record the app writes");
    EarlierRecord record {EarlierRecord::State::Pending, {}};
    std::istringstream lines(text->substr(kEarlierPending.size()));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        EarlierFile file;
        std::string rest;
        if (!(fields >> file.name >> file.inode >> file.modifiedNs) || (fields >> rest) || !isDigestName(file.name))
            return std::unexpected(path.string() + " is not a record the app writes");
        record.files.push_back(std::move(file));
    }
    return record;
}

// The store's digest-named files now (a missing folder has none); links, folders and other names
// are never an earlier store's file.
std::expected<std::vector<EarlierFile>, std::string> digestFilesIn(const std::filesystem::path& store)
{
    std::vector<EarlierFile> files;
    std::error_code ec;
    auto it = std::filesystem::directory_iterator(store, ec);
    if (ec == std::errc::no_such_file_or_directory)
        return files;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        struct stat st {};
        if (!isDigestName(name) || ::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back({std::move(name), static_cast<std::uint64_t>(st.st_ino), modifiedNs(st)});
    }
    if (ec)
        return std::unexpected(store.string() + " cannot be listed: " + ec.message());
    return files;
}

// The record as it stands, made first when there is none: the store's files now are the earlier
// ones, since this store writes in its folder only once a record exists. A folder with none says
// "moved" at once.
std::expected<EarlierRecord, std::string> settleEarlierRecord(const std::filesystem::path& store)
{
    auto record = readEarlierRecord(store);
    if (!record || record->state != EarlierRecord::State::Missing)
        return record;
    auto files = digestFilesIn(store);
    if (!files)
        return std::unexpected(files.error());
    std::string text(files->empty() ? kEarlierMoved : kEarlierPending);
    for (const auto& file : *files)
        text += file.name + " " + std::to_string(file.inode) + " " + std::to_string(file.modifiedNs) + "\n";
    if (auto written = writeFileAtomically(earlierRecordPath(store), text); !written)
        return std::unexpected(written.error());
    return EarlierRecord {files->empty() ? EarlierRecord::State::Moved : EarlierRecord::State::Pending, std::move(*files)};
}

// Moves the store's file `name` into the downloads' folder under the same name, its times kept.
// A file there already is a newer download of the same address: it stays, and the earlier copy
// goes. A file gone meanwhile (another process moved it) is not a failure.
std::expected<void, std::string> moveIntoDownloads(const std::filesystem::path& downloads, const std::string& name)
{
    const auto store = downloads.parent_path();
    if (auto error = createPrivateDirectories(downloads))
        return std::unexpected(downloads.string() + ": " + error.message());
    const auto from = store / name;
    const auto to = downloads / name;
    int moved = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A disk that cannot refuse to replace: the look and the rename are apart, but both run
        // under the sweep's lock, which every mover holds.
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(to, ec)))
            errno = EEXIST;
        else
            moved = ::rename(from.c_str(), to.c_str());
    }
    if (moved == 0 || errno == ENOENT)
        return {};
    if (errno == EEXIST) {
        if (::unlink(from.c_str()) == 0 || errno == ENOENT)
            return {};
    }
    return std::unexpected(from.filename().string() + ": " + std::strerror(errno));
}
} // namespace

ImageCache::DiskLimits ImageCache::diskLimits()
{
    std::lock_guard lock(m_diskMutex);
    return m_diskLimits;
}

void ImageCache::setDiskLimits(DiskLimits limits)
{
    std::lock_guard lock(m_diskMutex);
    m_diskLimits = limits;
}

void ImageCache::setKeptAddresses(KeptAddresses kept)
{
    std::lock_guard lock(m_diskMutex);
    m_keptAddresses = std::move(kept);
}

void ImageCache::setListedKeys(ListedKeys listed)
{
    std::lock_guard lock(m_diskMutex);
    m_listedKeys = std::move(listed);
}

void ImageCache::stopEarlierMovesAfterForTesting(std::optional<std::size_t> moves)
{
    std::lock_guard lock(m_diskMutex);
    m_earlierMovesForTesting = moves;
}

void ImageCache::setDiskClockForTesting(std::function<std::chrono::system_clock::time_point()> clock)
{
    std::lock_guard lock(m_diskMutex);
    m_diskClock = std::move(clock);
}

std::chrono::system_clock::time_point ImageCache::diskNow()
{
    std::function<std::chrono::system_clock::time_point()> clock;
    {
        std::lock_guard lock(m_diskMutex);
        clock = m_diskClock;
    }
    return clock ? clock() : std::chrono::system_clock::now();
}

void ImageCache::touchDownload(const std::filesystem::path& path)
{
    const auto since = diskNow().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds.count());
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    // A file another process's sweep removed meanwhile has nothing to mark: it is a miss.
    (void)::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

void ImageCache::countDownload(const std::filesystem::path& path, std::optional<std::uint64_t> size)
{
    const auto directory = path.parent_path();
    // The first write of a process lists the folder: what earlier runs left counts too.
    if (m_index.directory != directory) {
        sweepDownloads(directory);
        return;
    }
    const std::string name = path.filename().string();
    if (auto it = m_index.sizes.find(name); it != m_index.sizes.end()) {
        m_index.total -= it->second;
        m_index.sizes.erase(it);
    }
    if (size) {
        m_index.sizes.emplace(name, *size);
        m_index.total += *size;
    }
    {
        std::lock_guard lock(m_diskMutex);
        m_countedDownloads = m_index.total;
    }
    if (m_index.total > diskLimits().maxBytes || diskNow() - m_index.lastSweep >= kAgeSweepInterval)
        sweepDownloads(directory);
}

void ImageCache::sweepDownloads(const std::filesystem::path& directory)
{
    ++g_diskSweeps;
    DiskLimits limits;
    KeptAddresses keptAddresses;
    ListedKeys listedKeys;
    {
        std::lock_guard lock(m_diskMutex);
        limits = m_diskLimits;
        keptAddresses = m_keptAddresses;
        listedKeys = m_listedKeys;
    }
    const auto now = diskNow();
    m_index = {};
    m_index.directory = directory;
    m_index.lastSweep = now;
    auto publish = [this] {
        std::lock_guard lock(m_diskMutex);
        m_countedDownloads = m_index.total;
    };
    const bool linked = linkInHome(directory).has_value();
    const auto addresses = keptAddresses ? keptAddresses() : std::optional<std::vector<std::string>>(std::vector<std::string> {});
    const auto store = directory.parent_path();
    // Two processes' sweeps one after the other: at once they would each remove files for the
    // same excess, or move the same earlier files. The lock ("ImageCache.lock") stands beside the
    // store, never among its files. A fresh home (no store folder) gets nothing made.
    std::expected<FileLock, std::string> held = std::unexpected("no store folder");
    std::error_code ec;
    if (!linked && std::filesystem::is_directory(std::filesystem::symlink_status(store, ec))) {
        held = FileLock::acquire(store);
        if (held) {
            moveEarlierDownloads(directory, addresses, listedKeys);
            if (addresses)
                moveEarlierKeptDownloads(directory, *addresses);
        } else {
            std::fprintf(stderr, "image cache: nothing is moved between the store's folders this time: %s\n", held.error().c_str());
        }
    }
    // A fresh home, or one whose downloads were cleared: nothing to count, and nothing is made.
    // Nor is anything removed through a link on the way: what it leads to is not the store.
    int dir = linked ? -1 : ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        publish();
        return;
    }
    std::unordered_set<std::string> kept;
    bool mayRemove = true;
    if (addresses) {
        for (const auto& address : *addresses)
            if (isDownloadKey(address))
                kept.insert(md5Hex(address, false));
    } else {
        mayRemove = false;
        std::fprintf(stderr, "image cache: the kept pictures' addresses could not be read; no download is removed this time\n");
    }
    struct Entry {
        std::string name;
        std::uint64_t size;
        std::chrono::system_clock::time_point used;
    };
    std::vector<Entry> entries;
    auto remove = [dir](const std::string& name) { (void)::unlinkat(dir, name.c_str(), 0); };
    for (auto it = std::filesystem::directory_iterator(directory, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!isDigestName(name) || kept.contains(name))
            continue;
        struct stat st {};
        // A link in an entry's place is not the store's file: neither counted nor removed.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const auto used = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        if (mayRemove && now - used > limits.maxAge) {
            remove(name);
            continue;
        }
        entries.push_back({std::move(name), static_cast<std::uint64_t>(st.st_size), used});
    }
    std::uint64_t total = 0;
    for (const auto& entry : entries)
        total += entry.size;
    std::size_t first = 0;
    if (mayRemove && total > limits.maxBytes) {
        // Least recently used first; equal times in name order, so every process agrees.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used != b.used ? a.used < b.used : a.name < b.name; });
        const std::uint64_t lowWater = limits.maxBytes - limits.maxBytes / 8;
        while (total > lowWater && entries.size() - first > 1) {
            remove(entries[first].name);
            total -= entries[first].size;
            ++first;
        }
    }
    ::close(dir);
    for (std::size_t i = first; i < entries.size(); ++i)
        m_index.sizes.emplace(std::move(entries[i].name), entries[i].size);
    m_index.total = total;
    publish();
}

void ImageCache::moveEarlierKeptDownloads(const std::filesystem::path& directory, const std::vector<std::string>& addresses)
{
    // Before downloads had a folder of their own, a download's file lay in the store's folder
    // under the same digest. A kept address's file found there is moved in, so the picture the
    // user counts on as their own is found where its key is looked up, and kept by the bound.
    // The digest of an address names no made picture's file (their keys are not addresses).
    const auto store = directory.parent_path();
    std::error_code ec;
    for (const auto& address : addresses) {
        if (!isDownloadKey(address))
            continue;
        const std::string name = md5Hex(address, false);
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(store / name, ec)))
            continue;
        if (auto moved = moveIntoDownloads(directory, name); !moved)
            std::fprintf(stderr, "image cache: a kept picture's earlier file could not be moved: %s\n", moved.error().c_str());
    }
}

void ImageCache::fenceEarlierStore(const std::filesystem::path& store)
{
    if (m_earlierFenced == store || linkInHome(store))
        return;
    // Under the sweep's lock: another process's pass never reads a record half decided. Without
    // the lock the write goes on (a made picture is never held back for this); the lists then
    // still keep its file, once its row is written.
    auto held = FileLock::acquire(store);
    if (!held)
        return;
    if (settleEarlierRecord(store))
        m_earlierFenced = store;
}

void ImageCache::moveEarlierDownloads(const std::filesystem::path& directory, const std::optional<std::vector<std::string>>& kept, const ListedKeys& listed)
{
    const auto store = directory.parent_path();
    if (!listed || m_earlierMoved == store)
        return;
    auto record = settleEarlierRecord(store);
    if (!record) {
        std::fprintf(stderr, "image cache: the earlier store's files are left where they are this time: %s\n", record.error().c_str());
        return;
    }
    m_earlierFenced = store;
    if (record->state == EarlierRecord::State::Moved) {
        m_earlierMoved = store;
        return;
    }
    // Read once the earlier files are fixed: a name a list gains meanwhile only keeps more.
    const auto keys = listed();
    if (!keys || !kept) {
        std::fprintf(stderr, "image cache: the home's lists could not be read; no file of the earlier store is moved this time\n");
        return;
    }
    std::unordered_set<std::string> named;
    for (const auto* list : {&*keys, &*kept})
        for (const auto& key : *list)
            if (!key.empty())
                named.insert(md5Hex(key, false));
    std::optional<std::size_t> stopAfter;
    {
        std::lock_guard lock(m_diskMutex);
        stopAfter = m_earlierMovesForTesting;
    }
    std::size_t moved = 0;
    std::uint64_t movedBytes = 0;
    bool whole = true;
    for (const auto& file : record->files) {
        if (named.contains(file.name))
            continue;
        struct stat st {};
        if (::lstat((store / file.name).c_str(), &st) != 0) {
            whole = whole && errno == ENOENT; // gone: moved by an earlier pass, or removed
            continue;
        }
        // Only the very file the record names: one written in its place since is this store's.
        if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_ino) != file.inode || modifiedNs(st) != file.modifiedNs)
            continue;
        if (stopAfter && moved == *stopAfter)
            return;
        if (auto done = moveIntoDownloads(directory, file.name); !done) {
            std::fprintf(stderr, "image cache: an earlier download could not be moved: %s\n", done.error().c_str());
            whole = false;
            continue;
        }
        ++moved;
        movedBytes += static_cast<std::uint64_t>(st.st_size);
    }
    if (moved > 0)
        std::fprintf(stderr, "image cache: %zu earlier downloads (%llu bytes) moved into the downloads' folder, where the bound applies\n", moved,
            static_cast<unsigned long long>(movedBytes));
    if (!whole)
        return;
    if (auto written = writeFileAtomically(earlierRecordPath(store), kEarlierMoved); !written) {
        std::fprintf(stderr, "image cache: the earlier store is sorted, but that could not be recorded: %s\n", written.error().c_str());
        return;
    }
    m_earlierMoved = store;
}

void ImageCache::sweepDisk()
{
    DiskJob job;
    job.kind = DiskJob::Kind::Sweep;
    job.directory = downloadsDirectory();
    enqueue(std::move(job));
}

std::uint64_t ImageCache::downloadedBytesForTesting()
{
    waitForDiskWritesForTesting();
    std::lock_guard lock(m_diskMutex);
    return m_countedDownloads;
}

long ImageCache::diskSweepCount() { return g_diskSweeps.load(); }

} // namespace kit
