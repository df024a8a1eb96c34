#include "Kit/Core/FileLock.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/KeptFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kit {

namespace fs = std::filesystem;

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
        if (auto aside = renameAsideAsDamaged(path)) {
            std::fprintf(stderr, "kit: the lock file %s cannot be used (%s); it was moved to %s and a fresh lock is made\n", path.c_str(),
                whyNotAFile(st.st_mode), aside->c_str());
        } else {
            std::fprintf(stderr, "kit: the lock file %s cannot be used (%s) and cannot be moved aside: %s; %s is not written\n", path.c_str(),
                whyNotAFile(st.st_mode), std::strerror(aside.error()), file.c_str());
            refused = "cannot lock " + file.string() + ": " + whyNotAFile(st.st_mode) + " at " + path.string();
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

} // namespace kit
