#include "Kit/Core/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace kit {

namespace fs = std::filesystem;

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

} // namespace kit
