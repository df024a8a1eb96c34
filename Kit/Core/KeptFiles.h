#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace kit {

// Whether what stands at `path` may be taken for the file the app keeps there: nothing, a regular
// file or a link (links are refused where they are read). Anything else (a folder, a device, a
// pipe) is moved aside as "<name>.damaged-<UTC time>" and said, as a damaged file is, so a sound
// file can be made in its place; false, said too, when it could not be moved.
bool moveAsideUnlessFile(const std::filesystem::path& path, std::string_view what, std::string_view outcome);

// The text of a file the app keeps whole (its settings, keychain, identifier), or nothing when
// none is there. Whatever stands in its place and cannot be read as such a file (a folder, a
// link, a device, a file the app may not read) is moved aside as "<name>.damaged-<UTC time>" and
// said with `what` and `outcome`, as moveDamagedFileAside does, and reads as nothing, so the next
// write puts a sound file in its place; when it cannot be moved, that is said too, and the write
// after it fails and is reported. What the text holds is for the caller to judge.
std::optional<std::string> readKeptFile(const std::filesystem::path& path, std::string_view what, std::string_view outcome);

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
// When the file cannot be written, or its lock cannot be had (then nothing is moved or written),
// the value made is still answered, kept by `path` and `name` for the rest of the process, so it
// is at least stable while the app runs, and the failure is reported (reportStorageFailure): the
// run must not end as if the value were kept. Calls are
// serialised with each other, and with those of other processes on the same file (FileLock), so
// two starts at once agree on one value and neither writes over the other's.
// Something in the file's place that is not a readable file (a folder) is moved aside and said,
// as readKeptFile does.
// When `damaged` is given and says the file's text is damaged (a file that holds the value alone
// and holds something else), the file is moved aside as "<name>.damaged-<UTC time>" with a
// message before a new value is made: losing a value that has to stay the same is said, and what
// was there can still be looked at.
struct StableValueFormat {
    std::function<std::optional<std::string>(const std::optional<std::string>& text)> kept;
    std::function<std::string(const std::optional<std::string>& text, const std::string& value)> withValue;
    std::function<bool(const std::string& text)> damaged = nullptr;
};
std::string stableFileValue(const std::filesystem::path& path, const std::string& name, const StableValueFormat& format,
    const std::function<std::string()>& make);

// Renames what stands at `path` to "<name>.damaged-<UTC time>" beside it (a second one in the
// same second gets "-2" and on), saying nothing; the errno of the rename when it fails.
std::expected<std::filesystem::path, int> renameAsideAsDamaged(const std::filesystem::path& path);
// Why what stands in a file's place, of the mode `mode` (from lstat), is not taken for the file.
const char* whyNotAFile(mode_t mode);

} // namespace kit
