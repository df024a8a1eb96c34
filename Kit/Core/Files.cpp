/*
 * Reads files whole, makes private folders and replaces files by renaming a finished temporary
 * over them. Reads and folder creation first ask linkInHome() whether a symbolic link lies on the
 * way, and both ways of replacing a file reach that check through createPrivateDirectories(). New
 * bytes go through writeAllTo() and the shared g_fsync pointer before the rename, so a failure up
 * to that point leaves the old target untouched. Errors come back as values, with the text taken
 * from errno before cleanup can change it.
 */
#include "Kit/Core/Files.h"

#include "Kit/Core/Paths.h"
#include "Kit/Core/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kit {

namespace fs = std::filesystem;

namespace {
// The atomic write, the copy and syncFile() all call through this pointer, so a replacement
// reaches each of them.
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
    // A NUL would end the name early in a system call: "a", NUL, "b" would open "a". Dots inside a
    // longer name are fine, so "a..b" passes.
    for (char c : name)
        if (c == '/' || c == '\0')
            return false;
    return true;
}

std::optional<fs::path> linkInHome(const fs::path& path)
{
    std::error_code ec;
    // Normalised by text alone: resolving the paths on disk would replace the very links this
    // function looks for.
    fs::path home = fs::absolute(Paths::homePath(), ec).lexically_normal();
    fs::path target = fs::absolute(path, ec).lexically_normal();
    if (home.has_relative_path() && home.filename().empty())
        home = home.parent_path();
    fs::path relative = target.lexically_relative(home);
    // With home "/h/app", "/h/other/x" becomes "../other/x" and counts as outside. The home itself
    // becomes ".", which the loop skips, so the home is not tested.
    if (relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    fs::path at = home;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".")
            continue;
        at /= part;
        // lstat looks at the link itself, where stat would report what it points to. Going from
        // the home downwards makes the first link found the topmost one.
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
    // The size is only a hint for the reservation. The loop reads until end of file, so a file
    // that grows meanwhile, or reports size 0 yet has content, is still read to its end.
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
        // A failed read drops what was gathered, so a caller never takes part of a file for the
        // whole. A folder also ends here: it opens read-only, but reading it fails.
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
    // Must come before the is_directory test, which follows links and would accept a link to a
    // folder.
    if (auto link = linkInHome(folder)) {
        std::fprintf(stderr, "kit: the folder %s is a symbolic link; nothing is kept in it\n", link->c_str());
        return std::error_code(ELOOP, std::generic_category());
    }
    if (folder.empty() || fs::is_directory(folder, ec))
        return {};
    // Parents are made first, by recursion: for "a/b/c" with only "a" present, "b" is made, then
    // "c". The recursion ends at an existing folder, an empty path or the root, which is its own
    // parent.
    fs::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto error = createPrivateDirectories(parent))
            return error;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
        int error = errno;
        // Another process may have made the folder since the test above, which is as good as
        // making it here. Anything else in its place is reported as ENOTDIR.
        if (error == EEXIST && fs::is_directory(folder, ec))
            return {};
        return std::error_code(error == EEXIST ? ENOTDIR : error, std::generic_category());
    }
    // The umask may have taken the owner's own bits away.
    ::chmod(folder.c_str(), 0700);
    return {};
}

std::expected<void, std::string> writeAllTo(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than asked. If 4096 of 10000 are taken, the pointer moves
        // on by 4096 and the next turn offers the remaining 5904.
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

int syncFile(int fd) { return g_fsync(fd); }

std::expected<void, std::string> writeFileAtomically(const fs::path& path, std::string_view bytes, fs::perms mode)
{
    std::error_code ec;
    if (path.has_parent_path()) {
        // Only the link refusal stops here; after any other folder error the open below fails and
        // names the cause.
        if (auto error = createPrivateDirectories(path.parent_path()); error && error.value() == ELOOP)
            return std::unexpected("cannot write " + path.string() + ": a folder on the way is a symbolic link");
    }
    const fs::path tmp = temporaryPathFor(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return std::unexpected(std::string("cannot create ") + tmp.string() + ": " + std::strerror(errno));
    // The umask may have taken bits away; set exactly what was asked before writing.
    ::fchmod(fd, static_cast<mode_t>(mode));
    if (auto written = writeAllTo(fd, bytes); !written) {
        ::close(fd);
        fs::remove(tmp, ec);
        return written;
    }
    // The descriptor is closed whether or not the sync worked.
    int synced = g_fsync(fd);
    // Kept because close() may change errno. When both calls fail, the sync's reason is reported,
    // being the earlier one.
    int syncError = errno;
    int closed = ::close(fd);
    if (synced != 0 || closed != 0) {
        std::string err = std::strerror(synced != 0 ? syncError : errno);
        fs::remove(tmp, ec);
        return std::unexpected("write failed: " + err);
    }
    // The rename comes after the sync so that a crash cannot leave the target's name on a file
    // whose bytes never reached the disk.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string err = std::strerror(errno);
        fs::remove(tmp, ec);
        return std::unexpected("rename failed: " + err);
    }
    return {};
}

namespace {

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
    // Starts out as success and keeps the first failure: the sync is skipped after a failed copy,
    // and a failing close does not replace an earlier reason.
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
        if (result = writeAllTo(out, std::string_view(buffer.data(), static_cast<size_t>(n))); !result)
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
    // lstat makes a symbolic link as the source fail this test, along with folders and devices.
    if (::lstat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::unexpected("cannot read " + source.string() + ": not a file");
    const fs::path tmp = temporaryPathFor(path);
    if (::link(source.c_str(), tmp.c_str()) != 0) {
        // The temporary name is taken, and copyInto() would fail on it too, since it opens with
        // O_EXCL.
        if (errno == EEXIST)
            return std::unexpected(std::string("cannot create ") + tmp.string() + ": " + std::strerror(errno));
        // Another disk, or one without links: the bytes are copied.
        if (auto copied = copyInto(source, tmp); !copied)
            return copied;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string err = std::strerror(errno);
        // This removes only the temporary name; the source keeps its own name and its bytes even
        // when both are one file.
        fs::remove(tmp, ec);
        return std::unexpected("rename failed: " + err);
    }
    return {};
}

std::expected<void, std::string> checkWritableFolder(const fs::path& folder)
{
    if (auto error = createPrivateDirectories(folder))
        return std::unexpected("cannot make the folder " + folder.string() + ": " + error.message());
    // The process id keeps two processes checking the same folder from using one probe file.
    fs::path probe = folder / (".write-check-" + std::to_string(::getpid()));
    // Real bytes are written and synced because creating an empty file can succeed on a disk with
    // no room for data.
    auto written = writeFileAtomically(probe, std::string(4096, '\0'));
    std::error_code ec;
    // Removed before the result is looked at, so the probe is cleaned up on both outcomes; a
    // failed removal does not change the answer.
    fs::remove(probe, ec);
    if (!written)
        return std::unexpected("cannot write in " + folder.string() + ": " + written.error());
    return {};
}

} // namespace kit
