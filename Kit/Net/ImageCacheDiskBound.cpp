#include "Kit/Net/ImageCache.h"

#include "Kit/Core/Digest.h"
#include "Kit/Core/FileLock.h"
#include "Kit/Core/Files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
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
    {
        std::lock_guard lock(m_diskMutex);
        limits = m_diskLimits;
        keptAddresses = m_keptAddresses;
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
    if (addresses && !linked)
        moveEarlierKeptDownloads(directory, *addresses);
    // A fresh home, or one whose downloads were cleared: nothing to count, and nothing is made.
    // Nor is anything removed through a link on the way: what it leads to is not the store.
    int dir = linked ? -1 : ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        publish();
        return;
    }
    // Two processes' sweeps one after the other: at once they would each remove files for the
    // same excess. The lock ("ImageCache.lock") stands beside the store, never among its files.
    auto held = FileLock::acquire(directory.parent_path());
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
    std::error_code ec;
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
    std::error_code ec;
    for (const auto& address : addresses) {
        if (!isDownloadKey(address))
            continue;
        const std::string name = md5Hex(address, false);
        const auto earlier = directory.parent_path() / name;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(earlier, ec)))
            continue;
        createPrivateDirectories(directory);
        if (std::filesystem::exists(std::filesystem::symlink_status(directory / name, ec))) {
            std::filesystem::remove(earlier, ec); // downloaded again since: the newer file stays
            continue;
        }
        std::filesystem::rename(earlier, directory / name, ec);
        if (ec)
            std::fprintf(stderr, "image cache: a kept picture's earlier file could not be moved: %s\n", ec.message().c_str());
    }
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
