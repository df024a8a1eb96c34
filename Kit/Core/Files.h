#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace kit {

// True for a single path component that stays in its folder: not empty, not "." or "..",
// and without "/" or NUL. Names from callers and servers go through this before touching disk.
bool isSafeFileName(std::string_view name);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& path);

// Replaces the sync of the atomic writes (nullptr puts the real one back), so tests can see a
// disk that fails at the last moment.
void setFsyncForTesting(int (*fsyncFunction)(int));

// Makes the folder and any missing folder above it, each new one private to the user (0700)
// whatever the umask. Folders that exist are left as they are. An error when a component is
// not a folder or cannot be made.
std::error_code createPrivateDirectories(const std::filesystem::path& path);

// Writes to a temporary file in the same folder, syncs it and renames it over the target, so
// a reader sees the old file or the new one, never a partial one. `mode` sets the permission
// bits of the new file before any byte is written, whatever the umask: private by default,
// since everything the app keeps in its home is the user's own. A missing folder is made
// private too.
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
    std::filesystem::perms mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

// Whether the app can keep files in the folder: it is made (private) when missing, and a small
// file is written, synced and removed again. The reason when not (no right to write, a
// read-only or full disk, a file where the folder should be).
std::expected<void, std::string> checkWritableFolder(const std::filesystem::path& folder);

// Says on standard error that `what` could not be stored and why, and counts it: a run in which
// the app lost a setting or its session must not end as if all went well.
void reportStorageFailure(std::string_view what, std::string_view why);
int storageFailureCount();

// Moves a file that could not be read as what it should hold out of the way, to
// "<name>.damaged-<UTC time>" next to it, so nothing writes over it and it can be looked at or
// mended by hand; says so on standard error, naming `what` the file is, `why` it was refused and
// what the app does instead (`outcome`). Gives the new path, or nothing when the file could not
// be moved (the message says that too).
std::optional<std::filesystem::path> moveDamagedFileAside(const std::filesystem::path& path, std::string_view what, std::string_view why,
    std::string_view outcome);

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
