#include "Kit/Core/Files.h"

#include "Kit/Core/Paths.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kit {

namespace fs = std::filesystem;

namespace {
int (*g_fsync)(int) = ::fsync;
}

void setFsyncForTesting(int (*fsyncFunction)(int))
{
    g_fsync = fsyncFunction ? fsyncFunction : ::fsync;
}

bool isSafeFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\0')
            return false;
    return true;
}

std::optional<fs::path> linkInHome(const fs::path& path)
{
    std::error_code ec;
    fs::path home = fs::absolute(Paths::homePath(), ec).lexically_normal();
    fs::path target = fs::absolute(path, ec).lexically_normal();
    if (home.has_relative_path() && home.filename().empty())
        home = home.parent_path();
    fs::path relative = target.lexically_relative(home);
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    fs::path at = home;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".")
            continue;
        at /= part;
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0)
            return std::nullopt; // the rest does not exist yet
        if (S_ISLNK(st.st_mode))
            return at;
    }
    return std::nullopt;
}

namespace {

// The file's bytes into a new buffer of the caller's kind, sized once from the file's length.
template <class Buffer>
std::optional<Buffer> readWhole(const fs::path& path)
{
    int flags = O_RDONLY | O_CLOEXEC;
    if (auto link = linkInHome(path)) {
        std::fprintf(stderr, "kit: %s is reached through the symbolic link %s; it is not read\n", path.c_str(), link->c_str());
        return std::nullopt;
    }
    int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return std::nullopt;
    Buffer out;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.insert(out.end(), buffer, buffer + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        break;
    }
    ::close(fd);
    return out;
}

} // namespace

std::optional<std::string> readFile(const fs::path& path) { return readWhole<std::string>(path); }

std::optional<std::vector<std::uint8_t>> readFileBytes(const fs::path& path) { return readWhole<std::vector<std::uint8_t>>(path); }

std::error_code createPrivateDirectories(const fs::path& path)
{
    std::error_code ec;
    fs::path folder = path.lexically_normal();
    if (folder.has_relative_path() && folder.filename().empty())
        folder = folder.parent_path(); // "a/b/" names "a/b"
    if (auto link = linkInHome(folder)) {
        std::fprintf(stderr, "kit: the folder %s is a symbolic link; nothing is kept in it\n", link->c_str());
        return std::error_code(ELOOP, std::generic_category());
    }
    if (folder.empty() || fs::is_directory(folder, ec))
        return {};
    fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto error = createPrivateDirectories(parent))
            return error;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        int error = errno;
        if (error == EEXIST && fs::is_directory(folder, ec))
            return {};
        return std::error_code(error == EEXIST ? ENOTDIR : error, std::generic_category());
    }
    // The umask may have taken the owner's own bits away.
    ::chmod(folder.c_str(), 0700);
    return {};
}

namespace {

// When a process started, in the kernel's clock ticks after boot (the 22nd field of
// /proc/<pid>/stat): with the process id it names one run, where an id alone is reused.
// ENOENT when there is no such process; another error when /proc cannot tell.
std::expected<unsigned long long, int> processStartTicks(pid_t pid)
{
    const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
    int fd = ::open(statPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno == ESRCH ? ENOENT : errno);
    char buffer[1024];
    ssize_t n;
    do
        n = ::read(fd, buffer, sizeof buffer - 1);
    while (n < 0 && errno == EINTR);
    int readError = errno;
    ::close(fd);
    if (n < 0)
        return std::unexpected(readError == ESRCH ? ENOENT : readError);
    // The command name in parentheses may hold spaces and parentheses of its own: the fields
    // are counted from the last closing one, which is followed by the third field.
    std::string_view text(buffer, static_cast<std::size_t>(n));
    const auto close = text.rfind(')');
    if (close == std::string_view::npos)
        return std::unexpected(EINVAL);
    std::istringstream fields {std::string(text.substr(close + 1))};
    std::string field;
    for (int number = 3; number <= 22; ++number)
        if (!(fields >> field))
            return std::unexpected(EINVAL);
    if (field.empty() || !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::unexpected(EINVAL);
    return std::stoull(field);
}

// The system a process id means something on: this boot of this machine (another machine
// sharing the home, or an earlier boot, has ids and clock ticks of its own) and the pid namespace
// (a sandbox with its own /proc numbers its processes from 1). A hash of the kernel's boot id
// and the namespace's inode; 0 when either cannot be read.
std::uint64_t processSystem()
{
    auto readText = [](const char* path) {
        std::ifstream in(path);
        std::string text;
        std::getline(in, text);
        return text;
    };
    const std::string boot = readText("/proc/sys/kernel/random/boot_id");
    std::error_code ec;
    const std::string space = fs::read_symlink("/proc/self/ns/pid", ec).string();
    if (boot.empty() || ec || space.empty())
        return 0;
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a: the same in every build
    for (char c : boot + "/" + space) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash == 0 ? 1 : hash;
}

struct WriterRun {
    pid_t pid = 0;
    unsigned long long startTicks = 0;
    // processSystem() of the writer, 0 when it could not be read.
    std::optional<std::uint64_t> system;
};

// This process's run, read once per process (a forked child reads its own).
std::optional<WriterRun> currentRun()
{
    static std::mutex mutex;
    static pid_t readFor = 0;
    static std::optional<WriterRun> run;
    std::lock_guard lock(mutex);
    const pid_t pid = ::getpid();
    if (readFor != pid) {
        readFor = pid;
        auto ticks = processStartTicks(pid);
        run = ticks ? std::optional<WriterRun>(WriterRun {pid, *ticks, processSystem()}) : std::nullopt;
    }
    return run;
}

} // namespace

fs::path temporaryPathFor(const fs::path& path)
{
    thread_local std::mt19937_64 rng {std::random_device {}()};
    // Without /proc the writer cannot be named; a start of 0 matches no running process, and
    // the sweep of such a system keeps every file so named (it cannot tell who is alive either).
    const WriterRun run = currentRun().value_or(WriterRun {::getpid(), 0, 0});
    // The system and the unique part are 64-bit values written as 16 hexadecimal digits each,
    // zeros included: a width no name a person gives a file has by chance, so the sweep can tell
    // the app's own names from look-alikes by their form alone.
    char fields[96];
    std::snprintf(fields, sizeof fields, ".tmp-%lld-%llu-%016llx-%016llx", static_cast<long long>(run.pid), run.startTicks,
        static_cast<unsigned long long>(run.system.value_or(0)), static_cast<unsigned long long>(rng()));
    fs::path tmp = path;
    tmp += fields;
    return tmp;
}

std::expected<void, std::string> writeFileAtomically(const fs::path& path, std::string_view bytes, fs::perms mode)
{
    std::error_code ec;
    if (path.has_parent_path()) {
        if (auto error = createPrivateDirectories(path.parent_path()); error && error.value() == ELOOP)
            return std::unexpected("cannot write " + path.string() + ": a folder on the way is a symbolic link");
    }
    const fs::path tmp = temporaryPathFor(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return std::unexpected(std::string("cannot create ") + tmp.string() + ": " + std::strerror(errno));
    // The umask may have taken bits away; set exactly what was asked before writing.
    ::fchmod(fd, static_cast<mode_t>(mode));
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::string err = std::strerror(errno);
            ::close(fd);
            fs::remove(tmp, ec);
            return std::unexpected("write failed: " + err);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The descriptor is closed whether or not the sync worked.
    int synced = g_fsync(fd);
    int syncError = errno;
    int closed = ::close(fd);
    if (synced != 0 || closed != 0) {
        std::string err = std::strerror(synced != 0 ? syncError : errno);
        fs::remove(tmp, ec);
        return std::unexpected("write failed: " + err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string err = std::strerror(errno);
        fs::remove(tmp, ec);
        return std::unexpected("rename failed: " + err);
    }
    return {};
}

namespace {

std::expected<void, std::string> writeAll(int fd, const char* p, size_t left)
{
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(std::string("write failed: ") + std::strerror(errno));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return {};
}

// A copy of `source` at `tmp` (a new file), synced.
std::expected<void, std::string> copyInto(const fs::path& source, const fs::path& tmp)
{
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return std::unexpected(std::string("cannot read ") + source.string() + ": " + std::strerror(errno));
    int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        std::string err = std::strerror(errno);
        ::close(in);
        return std::unexpected("cannot create " + tmp.string() + ": " + err);
    }
    ::fchmod(out, 0600);
    std::expected<void, std::string> result;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = std::unexpected(std::string("read failed: ") + std::strerror(errno));
            break;
        }
        if (n == 0)
            break;
        if (result = writeAll(out, buffer.data(), static_cast<size_t>(n)); !result)
            break;
    }
    ::close(in);
    if (result && g_fsync(out) != 0)
        result = std::unexpected(std::string("write failed: ") + std::strerror(errno));
    if (::close(out) != 0 && result)
        result = std::unexpected(std::string("write failed: ") + std::strerror(errno));
    if (!result) {
        std::error_code ec;
        fs::remove(tmp, ec);
    }
    return result;
}

} // namespace

std::expected<void, std::string> placeFileAtomically(const fs::path& source, const fs::path& path)
{
    std::error_code ec;
    if (path.has_parent_path()) {
        if (auto error = createPrivateDirectories(path.parent_path()); error && error.value() == ELOOP)
            return std::unexpected("cannot write " + path.string() + ": a folder on the way is a symbolic link");
    }
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::unexpected("cannot read " + source.string() + ": not a file");
    const fs::path tmp = temporaryPathFor(path);
    if (::link(source.c_str(), tmp.c_str()) != 0) {
        if (errno == EEXIST)
            return std::unexpected(std::string("cannot create ") + tmp.string() + ": " + std::strerror(errno));
        // Another disk, or one without links: the bytes are copied.
        if (auto copied = copyInto(source, tmp); !copied)
            return copied;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string err = std::strerror(errno);
        fs::remove(tmp, ec);
        return std::unexpected("rename failed: " + err);
    }
    return {};
}

std::expected<FileSink, std::string> FileSink::create(const fs::path& path)
{
    if (path.has_parent_path()) {
        if (auto error = createPrivateDirectories(path.parent_path()); error && error.value() == ELOOP)
            return std::unexpected("cannot write " + path.string() + ": a folder on the way is a symbolic link");
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(std::string("cannot create ") + path.string() + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    return FileSink(path, fd);
}

FileSink::FileSink(FileSink&& other) noexcept
    : m_path(std::move(other.m_path))
    , m_fd(std::exchange(other.m_fd, -1))
{
}

FileSink& FileSink::operator=(FileSink&& other) noexcept
{
    if (this != &other) {
        abandon();
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileSink::~FileSink() { abandon(); }

void FileSink::abandon()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    std::error_code ec;
    fs::remove(m_path, ec);
}

std::expected<void, std::string> FileSink::append(std::string_view bytes)
{
    if (m_fd < 0)
        return std::unexpected(std::string("the file is closed"));
    auto written = writeAll(m_fd, bytes.data(), bytes.size());
    if (!written)
        abandon();
    return written;
}

std::expected<void, std::string> FileSink::finish()
{
    if (m_fd < 0)
        return std::unexpected(std::string("the file is closed"));
    int synced = g_fsync(m_fd);
    int syncError = errno;
    int closed = ::close(m_fd);
    int closeError = errno;
    m_fd = -1;
    if (synced != 0 || closed != 0) {
        std::error_code ec;
        fs::remove(m_path, ec);
        return std::unexpected(std::string("write failed: ") + std::strerror(synced != 0 ? syncError : closeError));
    }
    return {};
}

namespace {
// When this process started, as the file system's clock tells it. Only a temporary file in the
// older form, which names no writer, is judged by this.
const fs::file_time_type g_processStart = fs::file_time_type::clock::now();

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number a decimal field holds when it is written exactly as std::to_string writes one:
// digits only, no sign, no leading zero, within 64 bits. "01" or "+1" is not a field the app wrote.
std::optional<std::uint64_t> writtenNumber(std::string_view field)
{
    if (!allDigits(field) || (field.size() > 1 && field[0] == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return value;
}

// The value of a 64-bit field written as temporaryPathFor writes one: exactly 16 lowercase
// hexadecimal digits.
std::optional<std::uint64_t> writtenHex64(std::string_view field)
{
    if (field.size() != 16 || !std::all_of(field.begin(), field.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    std::uint64_t value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value, 16);
    return value;
}

// The value of a 64-bit field as the previous build wrote its system and unique parts: in decimal
// as std::to_string writes it, and at least 16 digits long. Those were a hash and a random number,
// whole 64-bit values that have 16 digits or more but for one in some 18,000; a person's numbers
// in a name (a date, a version, a count) are far shorter. A leftover whose random part happened
// to be shorter stays, as a look-alike does.
std::optional<std::uint64_t> writtenWideDecimal64(std::string_view field)
{
    return field.size() >= 16 ? writtenNumber(field) : std::nullopt;
}

// Process ids are below this on every Linux system (the kernel's largest pid_max), whatever
// pid_max the writer's system had.
constexpr std::uint64_t kPidLimit = 4194304;

// Who wrote a temporary file, from its name: "<name>.tmp-<pid>-<start ticks>-<system>-<unique>",
// exactly as temporaryPathFor writes it (a process id of that system's range and a start in
// decimal, the system and the unique part in 16 hexadecimal digits each), names its writer's run
// and system; so does the previous build's form, the same four fields all in decimal (the system
// and the unique part as writtenWideDecimal64 reads them). "<name>.tmp-<digits>", the form of
// older builds, names none. Any other name is not a temporary file of the app's.
struct TemporaryName {
    std::string target; // <name>
    std::optional<WriterRun> writer;
};

std::optional<TemporaryName> parseTemporaryName(const std::string& name)
{
    const auto at = name.rfind(".tmp-");
    if (at == std::string::npos || at == 0)
        return std::nullopt;
    std::string_view rest = std::string_view(name).substr(at + 5);
    if (allDigits(rest))
        return TemporaryName {name.substr(0, at), std::nullopt};
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const auto dash = rest.find('-', from);
        fields.push_back(rest.substr(from, dash == std::string_view::npos ? dash : dash - from));
        if (dash == std::string_view::npos)
            break;
        from = dash + 1;
    }
    if (fields.size() != 4)
        return std::nullopt;
    const auto pid = writtenNumber(fields[0]);
    const auto start = writtenNumber(fields[1]);
    if (!pid || *pid == 0 || *pid >= kPidLimit || !start)
        return std::nullopt;
    // Both 64-bit fields in one form, this build's or the previous one's: a mix is no one's.
    for (auto read : {&writtenHex64, &writtenWideDecimal64}) {
        if (const auto system = read(fields[2]); system && read(fields[3]))
            return TemporaryName {name.substr(0, at), WriterRun {static_cast<pid_t>(*pid), *start, *system}};
    }
    return std::nullopt;
}

// Whether the run that named a temporary file has ended: its process is gone, or the process
// with its id started at another time (the id was given to a new process).
bool writerHasEnded(const WriterRun& writer)
{
    auto ticks = processStartTicks(writer.pid);
    if (ticks)
        return *ticks != writer.startTicks;
    return ticks.error() == ENOENT;
}
} // namespace

std::size_t removeStaleTemporaryFiles(const fs::path& folder, const std::vector<fs::path>& ownFiles)
{
    // Without /proc no writer can be told alive or not: files that name one are all kept.
    const std::optional<WriterRun> self = currentRun();
    const bool writersKnown = self.has_value();
    std::vector<fs::path> owned;
    for (const fs::path& file : ownFiles)
        owned.push_back(fs::absolute(file).lexically_normal());
    std::size_t removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code entryError;
        if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError))
            continue;
        auto name = parseTemporaryName(entry.path().filename().string());
        if (!name)
            continue;
        if (!name->writer) {
            // The older form names no writer and looks like many names people give files
            // ("report.tmp-2024"): only one beside a file the app keeps is taken for its own.
            const fs::path target = fs::absolute(entry.path().parent_path() / name->target).lexically_normal();
            if (std::find(owned.begin(), owned.end(), target) == owned.end())
                continue;
        }
        // A writer of another system (another machine on a shared home, a sandbox with its own
        // /proc, an earlier boot) has an id that means nothing here: its file is judged by its
        // time, as one that names no writer.
        bool byTime = !name->writer;
        if (name->writer) {
            if (!writersKnown)
                continue;
            const auto& system = name->writer->system;
            byTime = system && (!self->system || *self->system == 0 || *system != *self->system);
            if (!byTime && !writerHasEnded(*name->writer))
                continue;
        }
        if (byTime) {
            auto written = entry.last_write_time(entryError);
            if (entryError || written >= g_processStart - kUnnamedTemporaryFileMargin)
                continue;
        }
        if (fs::remove(entry.path(), entryError))
            ++removed;
    }
    return removed;
}

namespace {
// Renames what stands at `path` to "<name>.damaged-<UTC time>" beside it (a second one in the
// same second gets "-2" and on); the errno of the rename when it fails.
std::expected<fs::path, int> moveAside(const fs::path& path)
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
    if (::rename(path.c_str(), aside.c_str()) != 0)
        return std::unexpected(errno);
    return aside;
}

// Why what stands in a file's place, of the mode `mode`, is not taken for the file.
const char* notAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder stands in its place";
    if (S_ISLNK(mode))
        return "a symbolic link stands in its place";
    return "something that is not a file stands in its place";
}
} // namespace

namespace {
// Sets aside what stands in a lock file's place when it is not a regular file, and says so; the
// reason the lock cannot be had when it cannot be moved. Two processes may both have seen the
// folder there; after the first has set it aside, made the lock file and taken it, the second
// must not set that file aside in turn (each would hold a lock of its own): the look and the move
// are made holding the folder the lock file is in (flock on the folder itself, held by nothing
// else), and a regular file found then stays.
std::optional<std::string> setAsideFromLocksPlace(const fs::path& path, const fs::path& file)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int locked = -1;
    if (held >= 0) {
        do
            locked = ::flock(held, LOCK_EX);
        while (locked != 0 && errno == EINTR);
    }
    if (locked != 0) {
        std::string err = std::strerror(errno);
        if (held >= 0)
            ::close(held);
        std::fprintf(stderr, "kit: the lock file %s cannot be used and cannot be moved aside: %s: %s; %s is not written\n", path.c_str(), folder.c_str(),
            err.c_str(), file.c_str());
        return "cannot lock " + file.string() + ": " + folder.string() + ": " + err;
    }
    std::optional<std::string> refused;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (auto aside = moveAside(path)) {
            std::fprintf(stderr, "kit: the lock file %s cannot be used (%s); it was moved to %s and a fresh lock is made\n", path.c_str(),
                notAFile(st.st_mode), aside->c_str());
        } else {
            std::fprintf(stderr, "kit: the lock file %s cannot be used (%s) and cannot be moved aside: %s; %s is not written\n", path.c_str(),
                notAFile(st.st_mode), std::strerror(aside.error()), file.c_str());
            refused = "cannot lock " + file.string() + ": " + notAFile(st.st_mode) + " at " + path.string();
        }
    }
    ::close(held); // lets the folder go
    return refused;
}
} // namespace

fs::path FileLock::lockPathFor(const fs::path& file)
{
    fs::path lock = file;
    lock += ".lock";
    return lock;
}

std::expected<FileLock, std::string> FileLock::acquire(const fs::path& file)
{
    const fs::path path = lockPathFor(file);
    if (path.has_parent_path()) {
        if (auto error = createPrivateDirectories(path.parent_path()); error)
            return std::unexpected("cannot lock " + file.string() + ": " + (error.value() == ELOOP ? "a folder on the way is a symbolic link" : error.message()));
    }
    // Something may be put in the lock's place between a look and the open: each turn looks
    // again. The bound only stops a place that is filled again as fast as it is emptied.
    for (int turn = 0; turn < 8; ++turn) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            if (auto refused = setAsideFromLocksPlace(path, file))
                return std::unexpected(*refused);
            continue;
        }
        // Never through a link, nor into anything but a regular file: whatever was put there
        // since the look above is looked at again.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
                continue;
            return std::unexpected("cannot lock " + file.string() + ": " + path.string() + ": " + std::strerror(errno));
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        ::fchmod(fd, 0600);
        int locked;
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            std::string err = std::strerror(errno);
            ::close(fd);
            return std::unexpected("cannot lock " + file.string() + ": " + err);
        }
        return FileLock(fd);
    }
    return std::unexpected("cannot lock " + file.string() + ": " + path.string() + " keeps being replaced");
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

// Closing the descriptor lets the hold go.
FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool moveAsideUnlessFile(const fs::path& path, std::string_view what, std::string_view outcome)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return true;
    return moveDamagedFileAside(path, what, notAFile(st.st_mode), outcome).has_value();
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
    if (auto text = readFile(path))
        return text;
    moveDamagedFileAside(path, what, "it cannot be opened", outcome);
    return std::nullopt;
}

std::expected<void, std::string> checkWritableFolder(const fs::path& folder)
{
    if (auto error = createPrivateDirectories(folder))
        return std::unexpected("cannot make the folder " + folder.string() + ": " + error.message());
    fs::path probe = folder / (".write-check-" + std::to_string(::getpid()));
    auto written = writeFileAtomically(probe, std::string(4096, '\0'));
    std::error_code ec;
    fs::remove(probe, ec);
    if (!written)
        return std::unexpected("cannot write in " + folder.string() + ": " + written.error());
    return {};
}

namespace {
std::atomic<int> g_storageFailures {0};
}

void reportStorageFailure(std::string_view what, std::string_view why)
{
    ++g_storageFailures;
    std::fprintf(stderr, "kit: %.*s could not be stored: %.*s\n", int(what.size()), what.data(), int(why.size()), why.data());
}

int storageFailureCount()
{
    return g_storageFailures.load();
}


std::optional<fs::path> moveDamagedFileAside(const fs::path& path, std::string_view what, std::string_view why, std::string_view outcome)
{
    auto aside = moveAside(path);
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
    static std::mutex mutex;
    // Values that could not be written, by file and name.
    static std::map<std::string, std::string> unsaved;
    std::lock_guard lock(mutex);
    // Without the hold the file is only read: another process may be changing it, so nothing is
    // moved or written, and a value made is kept for this run only (and said).
    auto held = FileLock::acquire(path);
    std::string memoryKey = path.string() + "\n" + name;
    const bool madeBefore = unsaved.contains(memoryKey);
    std::optional<std::string> text = madeBefore || !held ? readFile(path) : readKeptFile(path, "the file of the " + name, "a new " + name + " is made");
    if (auto value = format.kept(text))
        return *value;
    if (madeBefore)
        return unsaved[memoryKey];
    if (held && text && format.damaged && format.damaged(*text)) {
        if (moveDamagedFileAside(path, "the file of the " + name, "it holds no usable " + name, "a new one is made"))
            text.reset();
    }
    std::string value = make();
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
