#include "Kit/Net/ImageCache.h"

#include <atomic>

#include "Kit/Core/Check.h"
#include "Kit/Core/Digest.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageDownloader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

ImageCache& ImageCache::shared()
{
    // Lives as long as the process: the writer thread may still be busy at exit.
    static ImageCache* cache = [] {
        auto* c = new ImageCache();
        c->observeMemoryWarnings();
        return c;
    }();
    return *cache;
}

ImageCache::ImageCache()
{
    m_writer = std::thread([this] { writerLoop(); });
}

ImageCache::~ImageCache()
{
    {
        std::lock_guard lock(m_diskMutex);
        m_stopping = true;
    }
    m_diskCv.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

void ImageCache::observeMemoryWarnings()
{
    // Assigning ends the earlier observation, so a reset never observes twice.
    m_memoryWarning = NotificationCenter::defaultCenter().subscribe(memoryWarningNotification, [this](const Notification&) { clearMemory(); });
}

std::string ImageCache::keyForUrl(std::string_view url)
{
    return std::string(url);
}

std::size_t ImageCache::costOf(const Image& image)
{
    std::size_t cost = 0;
    for (const auto& frame : image.frames())
        cost += frame.pixels.size();
    return cost;
}

// ---- memory ----

void ImageCache::putInMemory(const std::string& key, ImagePtr image)
{
    std::size_t cost = costOf(*image);
    std::lock_guard lock(m_memoryMutex);
    if (auto it = m_memory.find(key); it != m_memory.end()) {
        m_memoryCost -= it->second.cost;
        m_recency.erase(it->second.position);
        m_memory.erase(it);
    }
    // A picture that alone exceeds the bound would push everything else out and still not fit.
    if (cost > m_memoryLimit)
        return;
    m_recency.push_front(key);
    m_memory.emplace(key, MemoryEntry {std::move(image), cost, m_recency.begin()});
    m_memoryCost += cost;
    evictLocked();
}

void ImageCache::evictLocked()
{
    while (m_memoryCost > m_memoryLimit && !m_recency.empty()) {
        auto it = m_memory.find(m_recency.back());
        m_memoryCost -= it->second.cost;
        m_memory.erase(it);
        m_recency.pop_back();
    }
}

ImagePtr ImageCache::imageFromMemory(const std::string& key)
{
    std::lock_guard lock(m_memoryMutex);
    auto it = m_memory.find(key);
    if (it == m_memory.end())
        return nullptr;
    m_recency.splice(m_recency.begin(), m_recency, it->second.position);
    return it->second.image;
}

namespace {
// Reduced pictures are kept under the key, a separator no key holds (an address has no control
// characters, a made picture's key is a digest) and the side they were read for.
constexpr char kReducedSeparator = '\x1f';

std::string reducedMemoryKey(const std::string& key, const Size& box)
{
    return key + kReducedSeparator + std::to_string(static_cast<long long>(box.width)) + "x" + std::to_string(static_cast<long long>(box.height));
}
} // namespace

Size ImageCache::readBoxForView(const Size& viewPixels)
{
    return Size {std::ceil(std::max(viewPixels.width, 1.0)), std::ceil(std::max(viewPixels.height, 1.0))};
}

ImageCache::MemoryPicture ImageCache::pictureFromMemory(const std::string& key, const std::optional<Size>& viewPixels)
{
    if (auto whole = imageFromMemory(key))
        return {std::move(whole), false};
    if (!viewPixels)
        return {};
    std::lock_guard lock(m_memoryMutex);
    auto it = m_memory.find(reducedMemoryKey(key, readBoxForView(*viewPixels)));
    if (it == m_memory.end())
        return {};
    m_recency.splice(m_recency.begin(), m_recency, it->second.position);
    return {it->second.image, true};
}

void ImageCache::storeReducedInMemory(const std::string& key, const Size& box, ImagePtr image)
{
    if (image && box.width > 0 && box.height > 0)
        putInMemory(reducedMemoryKey(key, box), std::move(image));
}

void ImageCache::removeImageFromMemory(const std::string& key)
{
    std::lock_guard lock(m_memoryMutex);
    const std::string reducedPrefix = key + kReducedSeparator;
    for (auto it = m_memory.begin(); it != m_memory.end();) {
        if (it->first == key || it->first.starts_with(reducedPrefix)) {
            m_memoryCost -= it->second.cost;
            m_recency.erase(it->second.position);
            it = m_memory.erase(it);
        } else {
            ++it;
        }
    }
}

void ImageCache::removeFromMemory(const std::string& key, const std::optional<Size>& viewPixels)
{
    std::lock_guard lock(m_memoryMutex);
    auto drop = [this](const std::string& entry) {
        auto it = m_memory.find(entry);
        if (it == m_memory.end())
            return;
        m_memoryCost -= it->second.cost;
        m_recency.erase(it->second.position);
        m_memory.erase(it);
    };
    drop(key);
    if (viewPixels)
        drop(reducedMemoryKey(key, readBoxForView(*viewPixels)));
}

void ImageCache::clearMemory()
{
    std::lock_guard lock(m_memoryMutex);
    m_memory.clear();
    m_recency.clear();
    m_memoryCost = 0;
}

std::size_t ImageCache::memoryLimitBytes() const
{
    std::lock_guard lock(m_memoryMutex);
    return m_memoryLimit;
}

void ImageCache::setMemoryLimitBytes(std::size_t bytes)
{
    std::lock_guard lock(m_memoryMutex);
    m_memoryLimit = bytes;
    evictLocked();
}

std::size_t ImageCache::memoryCostBytes() const
{
    std::lock_guard lock(m_memoryMutex);
    return m_memoryCost;
}

std::size_t ImageCache::memoryCount() const
{
    std::lock_guard lock(m_memoryMutex);
    return m_memory.size();
}

// ---- disk ----

std::filesystem::path ImageCache::diskDirectory() const
{
    return Paths::caches() / "ImageCache";
}

namespace {
// The downloads' folder inside the store's: a name no digest has, so it never stands for a key.
constexpr const char* kDownloadedFolder = "Downloaded";
} // namespace

bool ImageCache::isDownloadPath(const std::filesystem::path& path)
{
    return path.parent_path().filename() == kDownloadedFolder;
}

std::filesystem::path ImageCache::downloadsDirectory() const
{
    return diskDirectory() / kDownloadedFolder;
}

bool ImageCache::isDownloadKey(std::string_view key)
{
    return ImageDownloader::isDownloadableUrl(key);
}

std::filesystem::path ImageCache::diskPathForKey(const std::string& key)
{
    // The digest alone names the file: no part of the key's text reaches the file system.
    return (isDownloadKey(key) ? downloadsDirectory() : diskDirectory()) / md5Hex(key, false);
}

void ImageCache::storeImage(ImagePtr image, std::vector<std::uint8_t> bytes, const std::string& key, std::function<void(bool written)> written)
{
    storeSharedBytes(std::move(image), bytes.empty() ? nullptr : std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), key, std::move(written));
}

void ImageCache::storeSharedBytes(ImagePtr image, SharedBytes bytes, const std::string& key, std::function<void(bool written)> written)
{
    if (image)
        putInMemory(key, std::move(image));
    if (!bytes || bytes->empty()) {
        if (written)
            dispatchMainAsync([written = std::move(written)] { written(false); });
        return;
    }
    enqueueWrite(key, std::make_shared<const Pending>(Pending {std::move(bytes), {}}), std::move(written));
}

void ImageCache::storeImageFile(ImagePtr image, std::filesystem::path source, const std::string& key, std::function<void(bool written)> written)
{
    if (image)
        putInMemory(key, std::move(image));
    if (source.empty()) {
        if (written)
            dispatchMainAsync([written = std::move(written)] { written(false); });
        return;
    }
    enqueueWrite(key, std::make_shared<const Pending>(Pending {{}, std::move(source)}), std::move(written));
}

void ImageCache::enqueueWrite(const std::string& key, std::shared_ptr<const Pending> pending, std::function<void(bool written)> written)
{
    DiskJob job;
    job.kind = DiskJob::Kind::Write;
    job.key = key;
    job.path = diskPathForKey(key);
    job.directory = job.path.parent_path();
    job.bytes = std::move(pending);
    job.written = std::move(written);
    {
        std::lock_guard lock(m_diskMutex);
        m_pending[job.path] = job.bytes;
    }
    enqueue(std::move(job));
}

namespace {
std::atomic<long> g_diskDecodes {0};
std::atomic<long> g_mainThreadDiskReads {0};
} // namespace

std::optional<std::vector<std::uint8_t>> ImageCache::bytesFromDisk(const std::string& key)
{
    return bytesAtPath(diskPathForKey(key));
}

std::optional<std::vector<std::uint8_t>> ImageCache::bytesAtPath(const std::filesystem::path& path)
{
    std::filesystem::path source;
    {
        std::lock_guard lock(m_diskMutex);
        if (auto it = m_pending.find(path); it != m_pending.end()) {
            if (!it->second)
                return std::nullopt; // removed; the file goes once the writer gets there
            if (it->second->source.empty())
                return *it->second->bytes;
            source = it->second->source;
        }
    }
    if (onMainThread())
        ++g_mainThreadDiskReads;
    // Read straight into the buffer handed on: a large picture is never held twice.
    std::optional<std::vector<std::uint8_t>> bytes;
    if (!source.empty())
        bytes = readFileBytes(source);
    if (!bytes) { // no source, or one already removed once its file was written
        bytes = readFileBytes(path);
        if (bytes && isDownloadPath(path))
            touchDownload(path);
    }
    return bytes;
}

void ImageCache::bytesFromDiskAsync(const std::string& key, std::function<void(std::optional<std::vector<std::uint8_t>> bytes)> done)
{
    // The path is worked out here: the home folder is the main thread's to change.
    auto path = diskPathForKey(key);
    dispatchGlobalAsync(QueuePriority::High, [this, path, done = std::move(done)]() mutable {
        auto bytes = bytesAtPath(path);
        dispatchMainAsync([done = std::move(done), bytes = std::move(bytes)]() mutable { done(std::move(bytes)); });
    });
}

bool ImageCache::diskHasKey(const std::string& key)
{
    auto path = diskPathForKey(key);
    {
        std::lock_guard lock(m_diskMutex);
        if (auto it = m_pending.find(path); it != m_pending.end())
            return it->second != nullptr;
    }
    std::error_code ec;
    // A link in an entry's place is not an entry: reading it is refused.
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

ImageCache::DiskPresence ImageCache::diskPresenceOfKey(const std::string& key)
{
    using State = DiskPresence::State;
    // diskPathForKey's path, with nothing made on the way: a folder that is missing or a link is
    // an answer here, and making it would hide the one and complain of the other for every key.
    const auto store = Paths::homePath() / "Library/Caches" / "ImageCache";
    const auto folder = isDownloadKey(key) ? store / kDownloadedFolder : store;
    const auto path = folder / md5Hex(key, false);
    {
        std::lock_guard lock(m_diskMutex);
        if (auto it = m_pending.find(path); it != m_pending.end())
            return {it->second ? State::Present : State::Absent, {}};
    }
    if (onMainThread())
        ++g_mainThreadDiskReads;
    if (auto link = linkInHome(path)) {
        if (*link == path)
            return {State::Unknown, "the entry " + path.filename().string() + " is a symbolic link"};
        return {State::Unknown, "the cache folder " + folder.string() + " is reached through the symbolic link " + link->string()};
    }
    // The folder opened (which needs the right to read it), then the entry looked at inside it,
    // never through a link in either place.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        const int error = errno;
        if (error == ENOENT)
            return {State::Unknown, "the cache folder " + folder.string() + " is missing (its disk may be away)"};
        return {State::Unknown, "the cache folder " + folder.string() + " cannot be read: " + std::strerror(error)};
    }
    struct stat st {};
    const int found = ::fstatat(dir, path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW);
    const int error = errno;
    ::close(dir);
    if (found != 0) {
        if (error == ENOENT)
            return {State::Absent, {}};
        return {State::Unknown, "the entry " + path.filename().string() + " cannot be looked at: " + std::strerror(error)};
    }
    if (S_ISREG(st.st_mode))
        return {State::Present, {}};
    if (S_ISLNK(st.st_mode))
        return {State::Unknown, "the entry " + path.filename().string() + " is a symbolic link"};
    return {State::Unknown, "the entry " + path.filename().string() + " is not a file"};
}

long ImageCache::diskDecodeCount() { return g_diskDecodes.load(); }
long ImageCache::mainThreadDiskReadCount() { return g_mainThreadDiskReads.load(); }

bool ImageCache::keepsReduced(std::string_view bytes, const Image& image)
{
    // A GIF's first frame is only where its view starts playing the file: a view given it from
    // memory would show it still.
    return !image.isAnimated() && ImageDecoder::formatOf(bytes) != ImageFormat::Gif;
}

ImagePtr ImageCache::imageFromCache(const std::string& key)
{
    if (auto image = imageFromMemory(key))
        return image;
    auto bytes = bytesFromDisk(key);
    if (!bytes || bytes->empty())
        return nullptr;
    DecodeOptions options = ImageDownloader::shared().decodeOptions(key, std::nullopt);
    ++g_diskDecodes;
    auto decoded = ImageDecoder::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), options);
    if (!decoded)
        return nullptr;
    putInMemory(key, *decoded);
    return *decoded;
}

void ImageCache::imageFromDiskAsync(const std::string& key, std::function<void(DiskPicture read)> done, std::optional<Size> viewPixels,
    std::function<bool()> abandoned)
{
    // Worked out here: the home folder and the downloader's limits are the main thread's to change.
    const ImageDownloader& downloader = ImageDownloader::shared();
    DecodeOptions options = downloader.decodeOptions(key, viewPixels);
    DecodeLimits full = downloader.decodeLimits();
    auto path = diskPathForKey(key);
    options.abandoned = std::move(abandoned);
    ImageDownloader::dispatchDecode([this, key, path, options, full, done = std::move(done)]() mutable {
        DiskPicture read;
        if (options.abandoned && options.abandoned()) {
            read.abandoned = true;
            read.error = std::string(abandonedDecodeError);
            dispatchMainAsync([done = std::move(done), read = std::move(read)]() mutable { done(std::move(read)); });
            return;
        }
        if (auto bytes = bytesAtPath(path); bytes && !bytes->empty())
            read.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
        if (read.bytes) {
            ++g_diskDecodes;
            // A file that cannot be decoded is still said to be there: fetching it again would
            // bring the same bytes.
            if (auto decoded = ImageDownloader::decodePicture(bytesView(read.bytes), options, full)) {
                read.image = decoded->image;
                read.reduced = decoded->reduced;
                if (!read.reduced)
                    putInMemory(key, read.image);
                else if (keepsReduced(bytesView(read.bytes), *read.image))
                    storeReducedInMemory(key, Size {static_cast<double>(options.coverWidth), static_cast<double>(options.coverHeight)}, read.image);
            } else if (options.abandoned && options.abandoned()) {
                // Stopped between passes: nothing was made, and the bytes go with it.
                read = DiskPicture {};
                read.abandoned = true;
                read.error = std::string(abandonedDecodeError);
            } else {
                read.error = "the picture could not be read: " + decoded.error();
            }
        } else {
            read.error = "not in the image cache";
        }
        dispatchMainAsync([done = std::move(done), read = std::move(read)]() mutable { done(std::move(read)); });
    });
}

void ImageCache::removeImage(const std::string& key)
{
    removeImageFromMemory(key);
    DiskJob job;
    job.kind = DiskJob::Kind::Remove;
    job.key = key;
    job.path = diskPathForKey(key);
    {
        std::lock_guard lock(m_diskMutex);
        // Marks the key absent at once: a look-up made before the writer deletes the file must
        // not find it.
        m_pending[job.path] = nullptr;
    }
    enqueue(std::move(job));
}

void ImageCache::clearDisk()
{
    DiskJob job;
    job.kind = DiskJob::Kind::Clear;
    job.directory = diskDirectory();
    {
        std::lock_guard lock(m_diskMutex);
        m_pending.clear();
    }
    enqueue(std::move(job));
}

void ImageCache::enqueue(DiskJob job)
{
    {
        std::lock_guard lock(m_diskMutex);
        m_diskJobs.push_back(std::move(job));
    }
    m_diskCv.notify_one();
}

void ImageCache::writerLoop()
{
    for (;;) {
        DiskJob job;
        bool forgetIndex = false;
        {
            std::unique_lock lock(m_diskMutex);
            m_diskCv.wait(lock, [this] { return m_stopping || !m_diskJobs.empty(); });
            if (m_diskJobs.empty())
                return;
            job = std::move(m_diskJobs.front());
            m_diskJobs.pop_front();
            m_diskBusy = true;
            forgetIndex = std::exchange(m_forgetIndex, false);
        }
        if (forgetIndex) {
            m_index = {};
            m_earlierFenced.clear();
            m_earlierMoved.clear();
        }
        writeJob(job);
        {
            std::lock_guard lock(m_diskMutex);
            // A later store of the same key keeps its own pending bytes.
            if (job.kind == DiskJob::Kind::Write || job.kind == DiskJob::Kind::Remove) {
                if (auto it = m_pending.find(job.path); it != m_pending.end() && it->second == job.bytes)
                    m_pending.erase(it);
            }
            // The bytes are let go before the writer says it is idle: once the file is written,
            // the disk store holds no copy of them in memory.
            job.bytes.reset();
            m_diskBusy = false;
        }
        m_diskIdleCv.notify_all();
    }
}

void ImageCache::writeJob(DiskJob& job)
{
    std::error_code ec;
    switch (job.kind) {
    case DiskJob::Kind::Write: {
        const bool download = isDownloadPath(job.path);
        if (download) {
            const std::uint64_t size = job.bytes->source.empty() ? job.bytes->bytes->size() : std::filesystem::file_size(job.bytes->source, ec);
            if (size > diskLimits().maxBytes) {
                // It would push every other download out and still not fit; an older copy goes
                // too, as it is no longer what the address gives.
                std::filesystem::remove(job.path, ec);
                countDownload(job.path, std::nullopt);
                if (job.written)
                    dispatchMainAsync([done = std::move(job.written)] { done(false); });
                return;
            }
        }
        // An earlier store's files are fixed before this store adds any of its own beside them.
        if (!download)
            fenceEarlierStore(job.directory);
        // Private whatever the umask, like every folder of the home (a link there is refused).
        createPrivateDirectories(job.directory);
        // A link in an entry's place was never read (see diskHasKey); the write replaces the
        // link itself, never what it points at, and says so.
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(job.path, ec)))
            std::fprintf(stderr, "image cache: %s was a symbolic link; it is replaced by the picture, not followed\n", job.path.filename().c_str());
        auto written = job.bytes->source.empty()
            ? writeFileAtomically(job.path, std::string_view(reinterpret_cast<const char*>(job.bytes->bytes->data()), job.bytes->bytes->size()))
            : placeFileAtomically(job.bytes->source, job.path);
        if (!written)
            std::fprintf(stderr, "image cache: could not write %s: %s\n", job.path.filename().c_str(), written.error().c_str());
        if (download && written) {
            touchDownload(job.path);
            countDownload(job.path, std::filesystem::file_size(job.path, ec));
        }
        if (job.written)
            dispatchMainAsync([done = std::move(job.written), ok = written.has_value()] { done(ok); });
        break;
    }
    case DiskJob::Kind::Remove:
        std::filesystem::remove(job.path, ec);
        if (isDownloadPath(job.path))
            countDownload(job.path, std::nullopt);
        break;
    case DiskJob::Kind::Clear:
        std::filesystem::remove_all(job.directory, ec);
        m_index = {};
        break;
    case DiskJob::Kind::Sweep:
        sweepDownloads(job.directory);
        break;
    }
}

void ImageCache::waitForDiskWritesForTesting()
{
    std::unique_lock lock(m_diskMutex);
    m_diskIdleCv.wait(lock, [this] { return m_diskJobs.empty() && !m_diskBusy; });
}

void ImageCache::resetForTesting()
{
    waitForDiskWritesForTesting();
    {
        std::lock_guard lock(m_diskMutex);
        m_pending.clear();
        m_diskLimits = {};
        m_keptAddresses = {};
        m_listedKeys = {};
        m_earlierMovesForTesting.reset();
        m_diskClock = {};
        m_forgetIndex = true;
        m_countedDownloads = 0;
    }
    clearMemory();
    setMemoryLimitBytes(defaultMemoryLimitBytes);
    observeMemoryWarnings();
}

} // namespace kit
