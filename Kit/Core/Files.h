#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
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

// Whether the app can keep files in the folder: it is made (private) when missing, and a small
// file is written, synced and removed again. The reason when not (no right to write, a
// read-only or full disk, a file where the folder should be).
std::expected<void, std::string> checkWritableFolder(const std::filesystem::path& folder);

// For the kit's own writers: all of `bytes` written to `fd` (again after an interruption), or
// why not; and `fd` synced by the sync setFsyncForTesting chose (what fsync answers, errno set).
std::expected<void, std::string> writeAllTo(int fd, std::string_view bytes);
int syncFile(int fd);

} // namespace kit
