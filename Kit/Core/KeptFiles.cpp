/*
 * Keeps small files of the app usable: whatever cannot be read as the expected file is renamed out
 * of the way and reported on standard error, so a new file can take its place. Reading, checking
 * and judging functions all end in moveDamagedFileAside, which adds the message to the plain
 * rename of renameAsideAsDamaged. On top of these, stableFileValue reads a value or makes it once,
 * under a process-wide mutex and a file lock. Values it could not write live in a static map, and
 * each such failure raises the shared counter.
 */
#include "Kit/Core/KeptFiles.h"

#include "Kit/Core/FileLock.h"
#include "Kit/Core/Files.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <sys/stat.h>

namespace kit {

namespace fs = std::filesystem;

std::expected<fs::path, int> renameAsideAsDamaged(const fs::path& path)
{
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    fs::path aside = path;
    aside += std::string(".damaged-") + stamp;
    // Two damaged files in one second keep both (a link set aside first counts, wherever it leads).
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)) && n < 100; ++n) {
        aside = path;
        aside += std::string(".damaged-") + stamp + "-" + std::to_string(n);
    }
    // Renaming acts on a link itself, not on its target, and the new name is in the same folder,
    // so no contents are copied.
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return std::unexpected(errno);
    return aside;
}

const char* whyNotAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder stands in its place";
    if (S_ISLNK(mode))
        return "a symbolic link stands in its place";
    return "something that is not a file stands in its place";
}

bool moveAsideUnlessFile(const fs::path& path, std::string_view what, std::string_view outcome)
{
    struct stat st {};
    // lstat does not follow links, so a link is judged as a link. A failing lstat counts as
    // nothing being there.
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return true;
    return moveDamagedFileAside(path, what, whyNotAFile(st.st_mode), outcome).has_value();
}

std::optional<std::string> readKeptFile(const fs::path& path, std::string_view what, std::string_view outcome)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        moveAsideUnlessFile(path, what, outcome);
        return std::nullopt;
    }
    // Something stands at the path by now, so getting no text means it could not be read, not that
    // it is missing.
    if (auto text = readFile(path))
        return text;
    moveDamagedFileAside(path, what, "it cannot be opened", outcome);
    return std::nullopt;
}

namespace {
std::atomic<int> g_storageFailures {0};
}

void reportStorageFailure(std::string_view what, std::string_view why)
{
    ++g_storageFailures;
    // A string_view need not end in a zero byte, so its length is passed along with its pointer.
    std::fprintf(stderr, "kit: %.*s could not be stored: %.*s\n", int(what.size()), what.data(), int(why.size()), why.data());
}

int storageFailureCount()
{
    return g_storageFailures.load();
}

std::optional<fs::path> moveDamagedFileAside(const fs::path& path, std::string_view what, std::string_view why, std::string_view outcome)
{
    auto aside = renameAsideAsDamaged(path);
    if (!aside) {
        std::fprintf(stderr, "kit: %.*s %s cannot be read (%.*s) and cannot be moved aside: %s\n", int(what.size()), what.data(),
            path.c_str(), int(why.size()), why.data(), std::strerror(aside.error()));
        return std::nullopt;
    }
    std::fprintf(stderr, "kit: %.*s %s cannot be read (%.*s); it was moved to %s and %.*s\n", int(what.size()), what.data(),
        path.c_str(), int(why.size()), why.data(), aside->c_str(), int(outcome.size()), outcome.data());
    return *aside;
}

std::string stableFileValue(const fs::path& path, const std::string& name, const StableValueFormat& format,
    const std::function<std::string()>& make)
{
    // One mutex serves every path and stays locked while the callbacks run, so neither `make` nor
    // the format's functions may call stableFileValue: that would deadlock.
    static std::mutex mutex;
    // Values that could not be written, by file and name.
    static std::map<std::string, std::string> unsaved;
    std::lock_guard lock(mutex);
    // Without the hold the file is only read: another process may be changing it, so nothing is
    // moved or written, and a value made is kept for this run only (and said).
    auto held = FileLock::acquire(path);
    // The line break keeps path and name apart, so that "ab" with "c" and "a" with "bc" get
    // different keys.
    std::string memoryKey = path.string() + "\n" + name;
    const bool madeBefore = unsaved.contains(memoryKey);
    // After an earlier failed write the file is only read, not moved. A usable value found in it
    // still wins over the remembered one, which is answered just below.
    std::optional<std::string> text = madeBefore || !held ? readFile(path) : readKeptFile(path, "the file of the " + name, "a new " + name + " is made");
    if (auto value = format.kept(text))
        return *value;
    if (madeBefore)
        return unsaved[memoryKey];
    if (held && text && format.damaged && format.damaged(*text)) {
        // Once the damaged file is gone, `withValue` must start from no text instead of building
        // on the damaged one.
        if (moveDamagedFileAside(path, "the file of the " + name, "it holds no usable " + name, "a new one is made"))
            text.reset();
    }
    std::string value = make();
    // Starts out as a failure carrying the lock's error, so a missing lock and a failed write
    // share the handling below.
    std::expected<void, std::string> written = std::unexpected(held ? std::string() : held.error());
    if (held)
        written = writeFileAtomically(path, format.withValue(text, value), fs::perms::owner_read | fs::perms::owner_write);
    if (!written) {
        reportStorageFailure("the " + name + " (" + path.string() + ")", written.error() + "; it is kept for this run only");
        unsaved[memoryKey] = value;
    }
    return value;
}

} // namespace kit
