#pragma once

#include <expected>
#include <filesystem>
#include <functional>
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

// A value that has to stay the same once made (an identifier, a token), kept in the file at
// `path` among whatever else the file holds. `kept` reads it from the file's text (nullopt when
// the file is missing or holds none usable); otherwise `make` makes one and the file is
// rewritten, mode 0600, with the text `withValue` gives from the old text and the new value.
// When the file cannot be written the value made is still answered, and kept by `path` and
// `name` for the rest of the process, so it is at least stable while the app runs. Calls are
// serialised with each other.
struct StableValueFormat {
    std::function<std::optional<std::string>(const std::optional<std::string>& text)> kept;
    std::function<std::string(const std::optional<std::string>& text, const std::string& value)> withValue;
};
std::string stableFileValue(const std::filesystem::path& path, const std::string& name, const StableValueFormat& format,
    const std::function<std::string()>& make);

} // namespace kit
