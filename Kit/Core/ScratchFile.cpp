/*
 * Opens a scratch file that has no name on disk, then moves bytes in and out of it at explicit
 * offsets through one descriptor. Creation settles the descriptor and the optional room check; the
 * object then owns it, hands it on by move and closes it when destroyed. Reads and writes loop
 * until the whole request is done, since the system may transfer less than asked. They use
 * positioned calls, so none depends on where an earlier one left off.
 */
#include "Kit/Core/ScratchFile.h"

#include "Kit/Core/Paths.h"
#include "Kit/Core/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace kit {

namespace fs = std::filesystem;

namespace {

std::string failure(const std::string& what, int error) { return what + ": " + std::strerror(error); }

} // namespace

std::expected<ScratchFile, std::string> ScratchFile::create(const fs::path& folder, std::uint64_t room)
{
    // Not the system's temporary folder: on many systems that is a file system in memory, where
    // hundreds of megabytes set aside would take memory nobody counts.
    const fs::path in = folder.empty() ? Paths::caches() : folder;
    // O_TMPFILE takes the folder itself as the path. O_CLOEXEC keeps the descriptor out of
    // programs this process starts, where it would hold the disk space.
    int fd = ::open(in.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only the errors that can mean "no O_TMPFILE here" lead to the named way; a full disk or a
    // refused permission is reported as it is.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a name of the kind the start-up sweep knows,
        // gone again before a byte is written.
        const fs::path named = temporaryPathFor(in / "scratch");
        // O_EXCL makes a name already taken an error, so an existing file is never opened and then
        // unlinked.
        fd = ::open(named.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 && ::unlink(named.c_str()) != 0) {
            // Kept before close, which may set errno itself.
            const int error = errno;
            ::close(fd);
            return std::unexpected(failure("cannot make a scratch file in " + in.string(), error));
        }
    }
    if (fd < 0)
        return std::unexpected(failure("cannot make a scratch file in " + in.string(), errno));
    // Owns the descriptor from here, so the early return below closes it too.
    ScratchFile file(fd);
    struct statvfs disk {};
    // A look at the free space, not a reservation: writes can still run out. When the file system
    // cannot be asked, the file is made anyway. The message rounds up to whole megabytes:
    // 1,572,864 bytes are given as 2 MB.
    if (room > 0 && ::fstatvfs(fd, &disk) == 0 && static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < room)
        return std::unexpected("not enough room in " + in.string() + " for " + std::to_string((room + (1 << 20) - 1) >> 20)
            + " MB of scratch data");
    return file;
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept
{
    // Without this test, assigning an object to itself would close the descriptor it goes on
    // holding.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

ScratchFile::~ScratchFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::expected<void, std::string> ScratchFile::write(std::uint64_t offset, const void* bytes, std::size_t size)
{
    const auto* from = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::pwrite(m_fd, from, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno and would repeat forever, so it ends as a full disk.
        if (n <= 0)
            return std::unexpected(failure("cannot write scratch data", n < 0 ? errno : ENOSPC));
        from += n, offset += static_cast<std::uint64_t>(n), size -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, std::string> ScratchFile::read(std::uint64_t offset, void* bytes, std::size_t size) const
{
    auto* to = static_cast<char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::pread(m_fd, to, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(failure("cannot read scratch data back", errno));
        if (n == 0) { // past the end: never written
            std::memset(to, 0, size);
            return {};
        }
        to += n, offset += static_cast<std::uint64_t>(n), size -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, std::string> ScratchFile::read(std::uint64_t offset, std::span<const iovec> pieces) const
{
    // pieces[i] is read up to `done` of its bytes.
    std::size_t i = 0, done = 0;
    while (i < pieces.size()) {
        // Passes over empty pieces: a call asking for no bytes returns 0, which would be taken for
        // the end of the file.
        if (done == pieces[i].iov_len) {
            ++i, done = 0;
            continue;
        }
        auto* to = static_cast<char*>(pieces[i].iov_base) + done;
        // A piece a short read left part-filled is finished alone; whole ones go many at a call.
        const ssize_t n = done > 0 ? ::pread(m_fd, to, pieces[i].iov_len - done, static_cast<off_t>(offset))
                                   : ::preadv(m_fd, &pieces[i], static_cast<int>(std::min<std::size_t>(pieces.size() - i, IOV_MAX)), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(failure("cannot read scratch data back", errno));
        if (n == 0) { // past the end: never written
            std::memset(to, 0, pieces[i].iov_len - done);
            for (++i; i < pieces.size(); ++i)
                std::memset(pieces[i].iov_base, 0, pieces[i].iov_len);
            return {};
        }
        offset += static_cast<std::uint64_t>(n);
        // Shares the bytes out over the pieces. With pieces of 4, 0 and 6 bytes and 7 read, the
        // first takes 4, the empty one none and the last 3; `done` is then 3, and the next call
        // reads the last 3 bytes alone.
        for (auto left = static_cast<std::size_t>(n); left > 0;) {
            const std::size_t taken = std::min(left, pieces[i].iov_len - done);
            done += taken, left -= taken;
            if (done == pieces[i].iov_len)
                ++i, done = 0;
        }
    }
    return {};
}

} // namespace kit
