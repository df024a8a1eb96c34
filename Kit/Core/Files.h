#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// True for a single path component that stays in its folder: not empty, not "." or "..",
// and without "/" or NUL. Names from callers and servers go through this before touching disk.
bool isSafeFileName(std::string_view name);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Writes to a temporary file in the same folder, syncs it and renames it over the target, so
// a reader sees the old file or the new one, never a partial one. `mode` sets the permission
// bits of the new file before any byte is written.
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
    std::filesystem::perms mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write
        | std::filesystem::perms::group_read | std::filesystem::perms::others_read);

} // namespace kit
