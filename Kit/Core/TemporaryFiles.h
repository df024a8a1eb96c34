#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <vector>

namespace kit {

// The name of a new temporary file beside `path`: "<name>.tmp-<pid>-<start>-<system>-<unique>",
// where <pid> and <start> name the process writing it (its id and its start time in the kernel's
// clock ticks after boot, which together name one run: an id alone is given again to a later
// process) and <system> where those mean something (a hash of this boot of this machine and its
// process-id namespace: a sandbox with its own /proc, or another machine sharing the home,
// numbers its processes apart). <pid> and <start> are decimal; <system> and <unique> (a random
// number) are 64-bit values written as exactly 16 lowercase hexadecimal digits. Every temporary
// file the app makes is named so, which lets the sweep below tell a write in flight, of this run
// or of another process on the same home, from a dead run's leftover by its writer rather than
// by file times.
std::filesystem::path temporaryPathFor(const std::filesystem::path& path);

// How much older than this process a temporary file whose writer cannot be looked up must have
// been last written before the sweep removes it (the older form "<name>.tmp-<digits>", which
// names no writer and only earlier builds made, and a writer of another system): far more than
// the few milliseconds by which file times lag the clock, and than a write still running on the
// same home takes.
inline constexpr std::chrono::seconds kUnnamedTemporaryFileMargin {60};

// Removes what a write leaves behind when its process is killed between creating its temporary
// file and renaming it, and nothing else: regular files under `folder` (links are neither
// followed nor removed) whose name is exactly one temporaryPathFor makes (every field present
// and written as it writes it: a process id within the kernel's largest range, the system and
// the unique part in 16 hexadecimal digits each, so "scan.tmp-2024-1-15-2" is the user's; or the
// previous build's form of the same fields, all four in decimal, the system and the unique part
// 16 to 20 digits each as whole 64-bit values are written) and
// whose writer's run has ended (no process has its id, or the one that has it started at another
// time). A file of this run or of another live process stays, however old it looks. A file whose
// writer ran on another system (another machine, a sandbox, an earlier boot), whose liveness
// /proc here cannot tell, goes only when last written kUnnamedTemporaryFileMargin or more before
// this process started. The older form "<name>.tmp-<digits>" goes, with the same margin, only
// beside one of `ownFiles` (the files the app keeps whole: its settings, keychain...), that is
// when "<name>" is one of those files in its own folder: anywhere else such a name may be the
// user's own. Without /proc, where no writer can be told alive, only those of the older form go.
// Gives how many were removed.
std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& ownFiles = {});

} // namespace kit
