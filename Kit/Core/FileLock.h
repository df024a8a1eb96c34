#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace kit {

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

} // namespace kit
