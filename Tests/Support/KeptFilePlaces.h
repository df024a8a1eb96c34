#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kit::test {

// What may stand where the app keeps a file, or the file's lock, other than a file: a folder
// holding a file of the user's, a link to a file, a link that leads nowhere.
enum class NotAFile { Folder, Link, DanglingLink };
inline constexpr NotAFile kNotAFiles[] = {NotAFile::Folder, NotAFile::Link, NotAFile::DanglingLink};
const char* describe(NotAFile kind);

// Puts `kind` at `path` (a link leads to "<path>.target", which holds "not the app's").
void putInPlace(NotAFile kind, const std::filesystem::path& path);

// Expects that what putInPlace put at `path` was set aside whole as "<name>.damaged-<time>"
// beside it (a link still leading where it led, its target untouched), that `said` names where,
// and that a regular file stands at `path` now.
void expectSetAside(NotAFile kind, const std::filesystem::path& path, const std::string& said);

// `argv` as a process that may do to the test's files only what their modes let anyone do: as it
// is for an ordinary user, through setpriv as "nobody" for root (whom no mode stops); nothing
// when root cannot drop its rights here.
std::optional<std::vector<std::string>> withoutPrivileges(std::vector<std::string> argv);

// Lets anyone change what is in `top` and the folders under it (mode 0777, not sticky) and read
// and write the files there (0666), so a process run withoutPrivileges meets only the refusals a
// test sets up.
void openToEveryone(const std::filesystem::path& top);

// Whether a process waits for a lock on the file with this inode.
bool someoneWaitsForTheLock(ino_t inode);

} // namespace kit::test
