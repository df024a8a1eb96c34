#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kit {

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

} // namespace kit
