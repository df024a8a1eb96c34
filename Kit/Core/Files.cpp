#include "Kit/Core/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <unistd.h>

namespace kit {

namespace fs = std::filesystem;

bool isSafeFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\0')
            return false;
    return true;
}

std::optional<std::string> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return out.str();
}

std::expected<void, std::string> writeFileAtomically(const fs::path& path, std::string_view bytes, fs::perms mode)
{
    std::error_code ec;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), ec);
    thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(rng());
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
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string err = std::strerror(errno);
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

std::string stableFileValue(const fs::path& path, const std::string& name, const StableValueFormat& format,
    const std::function<std::string()>& make)
{
    static std::mutex mutex;
    // Values that could not be written, by file and name.
    static std::map<std::string, std::string> unsaved;
    std::lock_guard lock(mutex);
    std::optional<std::string> text = readFile(path);
    if (auto value = format.kept(text))
        return *value;
    std::string memoryKey = path.string() + "\n" + name;
    if (auto it = unsaved.find(memoryKey); it != unsaved.end())
        return it->second;
    std::string value = make();
    if (!writeFileAtomically(path, format.withValue(text, value), fs::perms::owner_read | fs::perms::owner_write))
        unsaved[memoryKey] = value;
    return value;
}

} // namespace kit
