#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <sys/uio.h>

namespace kit {

// A file for scratch bytes, work too large for memory to hold: made private (0600) in a folder
// with no name at all where the file system allows (O_TMPFILE), else under a temporaryPathFor
// name removed at once, so no other process finds it and it goes with its last descriptor,
// however the process ends. Written and read back at offsets; bytes never written read as zeros.
// Errors say what failed and where.
class ScratchFile {
public:
    // `folder` empty: the home's caches folder (Paths::caches), on disk beside the image store.
    // An error when the file cannot be made there,
    // or when the folder's disk has fewer than `room` bytes free for it.
    static std::expected<ScratchFile, std::string> create(const std::filesystem::path& folder, std::uint64_t room = 0);
    ScratchFile(ScratchFile&& other) noexcept;
    ScratchFile& operator=(ScratchFile&& other) noexcept;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    std::expected<void, std::string> write(std::uint64_t offset, const void* bytes, std::size_t size);
    std::expected<void, std::string> read(std::uint64_t offset, void* bytes, std::size_t size) const;
    // The bytes from `offset` on, into `pieces` one after another, as a read into one buffer of
    // their sizes added up would have them: runs that lie together in the file but apart in
    // memory (a rectangle's rows into wider rows) in one call, or few, whatever their number.
    std::expected<void, std::string> read(std::uint64_t offset, std::span<const iovec> pieces) const;

private:
    explicit ScratchFile(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace kit
