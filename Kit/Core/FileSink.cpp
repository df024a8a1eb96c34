/*
 * Writes a new file in pieces and keeps it only once finish() has synced and closed it without
 * error. While m_fd is zero or above, the file is unfinished and belongs to this object.
 * Destruction, assignment over it and a failed append() go through abandon(), which closes and
 * removes it; after that m_fd is -1 and later writes report a closed file.
 */
#include "Kit/Core/FileSink.h"

#include "Kit/Core/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kit {

namespace fs = std::filesystem;

std::expected<FileSink, std::string> FileSink::create(const fs::path& path)
{
    if (path.has_parent_path()) {
        // Other folder errors are left to open(), which then fails with its own reason.
        if (auto error = createPrivateDirectories(path.parent_path()); error && error.value() == ELOOP)
            return std::unexpected("cannot write " + path.string() + ": a folder on the way is a symbolic link");
    }
    // O_EXCL refuses an existing path, so a file that was already there is neither truncated nor
    // removed later.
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
    auto written = writeAllTo(m_fd, bytes);
    if (!written)
        abandon();
    return written;
}

std::expected<void, std::string> FileSink::finish()
{
    if (m_fd < 0)
        return std::unexpected(std::string("the file is closed"));
    int synced = syncFile(m_fd);
    // Saved at once, because close() may overwrite errno.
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

} // namespace kit
