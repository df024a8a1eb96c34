#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kit {

// True for a single path component that stays in its folder: not empty, not "." or "..",
// and without "/" or NUL. Names from callers and servers go through this before touching disk.
bool isSafeFileName(std::string_view name);

// Reads a whole file; nullopt when it cannot be read. A file in the app's home is read only when
// neither it nor a folder between it and the home is a symbolic link (a link there would let
// whoever made it choose what the app reads: it is refused, and said on standard error).
std::optional<std::string> readFile(const std::filesystem::path& path);
// The same into a byte buffer (a picture's bytes), with no second copy on the way.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path);

// The first file or folder on the way from the app's home (Paths::home) down to `path`, the path
// itself included, that is a symbolic link; nothing when there is none or the path is not in the
// home. The home itself may be a link: the user chose it.
std::optional<std::filesystem::path> linkInHome(const std::filesystem::path& path);

// Replaces the sync of the atomic writes (nullptr puts the real one back), so tests can see a
// disk that fails at the last moment.
void setFsyncForTesting(int (*fsyncFunction)(int));

// Makes the folder and any missing folder above it, each new one private to the user (0700)
// whatever the umask. Folders that exist are left as they are. An error when a component is
// not a folder or cannot be made, or, in the app's home, is a symbolic link (ELOOP).
std::error_code createPrivateDirectories(const std::filesystem::path& path);

// Writes to a temporary file in the same folder, syncs it and renames it over the target, so
// a reader sees the old file or the new one, never a partial one. `mode` sets the permission
// bits of the new file before any byte is written, whatever the umask: private by default,
// since everything the app keeps in its home is the user's own. A missing folder is made
// private too. In the app's home, a folder on the way that is a symbolic link is refused (the
// write would land wherever it points); a link in the file's own place is replaced, not followed.
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
    std::filesystem::perms mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

// writeFileAtomically for bytes that are already in the file `source` (which stays): the target
// gets a second name for the same file when both are on one disk (files the app keeps are only
// ever replaced whole by a rename, never changed in place, so sharing one is safe), else a copy,
// synced; either way under a temporary name renamed over the target, so a reader sees the old
// file or the new one. The same refusals as writeFileAtomically.
std::expected<void, std::string> placeFileAtomically(const std::filesystem::path& source, const std::filesystem::path& path);

// A new private file (0600) written piece by piece, for a result too large to hold whole; it
// must not exist yet. finish() syncs and closes it; a file never finished is removed when the
// writer goes, so a failed job leaves nothing behind. Errors say what failed.
class FileSink {
public:
    static std::expected<FileSink, std::string> create(const std::filesystem::path& path);
    FileSink(FileSink&& other) noexcept;
    FileSink& operator=(FileSink&& other) noexcept;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;
    ~FileSink();

    std::expected<void, std::string> append(std::string_view bytes);
    std::expected<void, std::string> finish();
    const std::filesystem::path& path() const { return m_path; }

private:
    FileSink(std::filesystem::path path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    void abandon();
    std::filesystem::path m_path;
    int m_fd = -1;
};

// The name of a new temporary file beside `path`: "<name>.tmp-<pid>-<start>-<system>-<unique>",
// where <pid> and <start> name the process writing it (its id and its start time in the kernel's
// clock ticks after boot, which together name one run: an id alone is given again to a later
// process) and <system> where those mean something (a hash of this boot of this machine and its
// process-id namespace: a sandbox with its own /proc, or another machine sharing the home,
// numbers its processes apart). <pid> and <start> are decimal; <system> and <unique> (a random
// number) are 64-bit values written as exactly 16 lowercase hexadecimal digits. Every temporary
// file the app makes is named so, which lets the sweep below tell a write in flight, of this run
// or of another process on the same home, from a dead run's leftover by its writer rather than
// by file times.
std::filesystem::path temporaryPathFor(const std::filesystem::path& path);

// How much older than this process a temporary file whose writer cannot be looked up must have
// been last written before the sweep removes it (the older form "<name>.tmp-<digits>", which
// names no writer and only earlier builds made, and a writer of another system): far more than
// the few milliseconds by which file times lag the clock, and than a write still running on the
// same home takes.
inline constexpr std::chrono::seconds kUnnamedTemporaryFileMargin {60};

// Removes what a write leaves behind when its process is killed between creating its temporary
// file and renaming it, and nothing else: regular files under `folder` (links are neither
// followed nor removed) whose name is exactly one temporaryPathFor makes (every field present
// and written as it writes it: a process id within the kernel's largest range, the system and
// the unique part in 16 hexadecimal digits each, so "scan.tmp-2024-1-15-2" is the user's; or the
// previous build's form of the same fields, all four in decimal, the system and the unique part
// 16 to 20 digits each as whole 64-bit values are written) and
// whose writer's run has ended (no process has its id, or the one that has it started at another
// time). A file of this run or of another live process stays, however old it looks. A file whose
// writer ran on another system (another machine, a sandbox, an earlier boot), whose liveness
// /proc here cannot tell, goes only when last written kUnnamedTemporaryFileMargin or more before
// this process started. The older form "<name>.tmp-<digits>" goes, with the same margin, only
// beside one of `ownFiles` (the files the app keeps whole: its settings, keychain...), that is
// when "<name>" is one of those files in its own folder: anywhere else such a name may be the
// user's own. Without /proc, where no writer can be told alive, only those of the older form go.
// Gives how many were removed.
std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& ownFiles = {});

// An exclusive hold, shared by every process of the app on the same home, on a file that is read,
// changed and written back whole (the settings, the keychain): flock on "<name>.lock" beside it,
// made private when missing. A process changing the file holds it from reading the file as it
// stands until the new one is renamed into place, so no change another process made meanwhile is
// written over. Separate holds on one file exclude each other within a process too; one thread
// must not take a second hold on a file it holds. Waits until the hold is had. The lock file's
// place is kept as the file's own is: anything there that is not a regular file (a folder, a link
// whether or not it leads anywhere, a device) would refuse every write of the file for good, so
// it is moved aside as "<name>.lock.damaged-<UTC time>", said on standard error, and a fresh lock
// is made; a link is never followed. A regular file there is used as it is, whatever it holds: a
// process may be holding it. The reason when the lock cannot be had (a folder on the way that is
// a link, a lock file the app may not open, a read-only disk, something in the lock's place that
// cannot be moved); every caller then writes nothing and says so.
class FileLock {
public:
    static std::expected<FileLock, std::string> acquire(const std::filesystem::path& file);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    static std::filesystem::path lockPathFor(const std::filesystem::path& file);

private:
    explicit FileLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// Whether what stands at `path` may be taken for the file the app keeps there: nothing, a regular
// file or a link (links are refused where they are read). Anything else (a folder, a device, a
// pipe) is moved aside as "<name>.damaged-<UTC time>" and said, as a damaged file is, so a sound
// file can be made in its place; false, said too, when it could not be moved.
bool moveAsideUnlessFile(const std::filesystem::path& path, std::string_view what, std::string_view outcome);

// The text of a file the app keeps whole (its settings, keychain, identifier), or nothing when
// none is there. Whatever stands in its place and cannot be read as such a file (a folder, a
// link, a device, a file the app may not read) is moved aside as "<name>.damaged-<UTC time>" and
// said with `what` and `outcome`, as moveDamagedFileAside does, and reads as nothing, so the next
// write puts a sound file in its place; when it cannot be moved, that is said too, and the write
// after it fails and is reported. What the text holds is for the caller to judge.
std::optional<std::string> readKeptFile(const std::filesystem::path& path, std::string_view what, std::string_view outcome);

// Whether the app can keep files in the folder: it is made (private) when missing, and a small
// file is written, synced and removed again. The reason when not (no right to write, a
// read-only or full disk, a file where the folder should be).
std::expected<void, std::string> checkWritableFolder(const std::filesystem::path& folder);

// Says on standard error that `what` could not be stored and why, and counts it: a run in which
// the app lost a setting or its session must not end as if all went well.
void reportStorageFailure(std::string_view what, std::string_view why);
int storageFailureCount();

// Moves a file that could not be read as what it should hold out of the way, to
// "<name>.damaged-<UTC time>" next to it, so nothing writes over it and it can be looked at or
// mended by hand; says so on standard error, naming `what` the file is, `why` it was refused and
// what the app does instead (`outcome`). Gives the new path, or nothing when the file could not
// be moved (the message says that too).
std::optional<std::filesystem::path> moveDamagedFileAside(const std::filesystem::path& path, std::string_view what, std::string_view why,
    std::string_view outcome);

// A value that has to stay the same once made (an identifier, a token), kept in the file at
// `path` among whatever else the file holds. `kept` reads it from the file's text (nullopt when
// the file is missing or holds none usable); otherwise `make` makes one and the file is
// rewritten, mode 0600, with the text `withValue` gives from the old text and the new value.
// When the file cannot be written, or its lock cannot be had (then nothing is moved or written),
// the value made is still answered, kept by `path` and `name` for the rest of the process, so it
// is at least stable while the app runs, and the failure is reported (reportStorageFailure): the
// run must not end as if the value were kept. Calls are
// serialised with each other, and with those of other processes on the same file (FileLock), so
// two starts at once agree on one value and neither writes over the other's.
// Something in the file's place that is not a readable file (a folder) is moved aside and said,
// as readKeptFile does.
// When `damaged` is given and says the file's text is damaged (a file that holds the value alone
// and holds something else), the file is moved aside as "<name>.damaged-<UTC time>" with a
// message before a new value is made: losing a value that has to stay the same is said, and what
// was there can still be looked at.
struct StableValueFormat {
    std::function<std::optional<std::string>(const std::optional<std::string>& text)> kept;
    std::function<std::string(const std::optional<std::string>& text, const std::string& value)> withValue;
    std::function<bool(const std::string& text)> damaged = nullptr;
};
std::string stableFileValue(const std::filesystem::path& path, const std::string& name, const StableValueFormat& format,
    const std::function<std::string()>& make);

} // namespace kit
