/*
 * Sets up places where something other than a regular file stands, and checks afterwards that it
 * was moved aside unharmed. putInPlace and expectSetAside are a pair: both take the same kind and
 * path, and agree on the contents written and on the target's name through targetOf. The remaining
 * helpers serve tests with a second process, by dropping root's rights, opening a folder tree to
 * such a process and seeing when one is blocked on a lock.
 */
#include "Support/KeptFilePlaces.h"

#include "Kit/Core/Files.h"
#include "Support/ChildProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace kit::test {

namespace fs = std::filesystem;

const char* describe(NotAFile kind)
{
    switch (kind) {
    case NotAFile::Folder:
        return "a folder";
    case NotAFile::Link:
        return "a link to a file";
    case NotAFile::DanglingLink:
        return "a link that leads nowhere";
    }
    return "?";
}

namespace {
fs::path targetOf(const fs::path& path)
{
    fs::path target = path;
    // Appends to the name itself, where /= would add a path component: "a/db" gives "a/db.target".
    target += ".target";
    return target;
}
} // namespace

void putInPlace(NotAFile kind, const fs::path& path)
{
    fs::create_directories(path.parent_path());
    switch (kind) {
    case NotAFile::Folder:
        fs::create_directory(path);
        std::ofstream(path / "inside") << "the user's";
        break;
    case NotAFile::Link:
        std::ofstream(targetOf(path)) << "not the app's";
        fs::create_symlink(targetOf(path), path);
        break;
    case NotAFile::DanglingLink:
        // The same target name as for a working link, but nothing is created there.
        fs::create_symlink(targetOf(path), path);
        break;
    }
}

void expectSetAside(NotAFile kind, const fs::path& path, const std::string& said)
{
    SCOPED_TRACE(std::string(describe(kind)) + " at " + path.string());
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().starts_with(path.filename().string() + ".damaged-"))
            aside.push_back(entry.path());
    // Exactly one: none means the thing was lost or left in place, two that it was set aside
    // twice.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
    // symlink_status does not follow links, so a link to a regular file still standing here fails
    // the check.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    switch (kind) {
    case NotAFile::Folder:
        EXPECT_EQ(readFile(aside[0] / "inside"), "the user's");
        break;
    case NotAFile::Link:
        EXPECT_EQ(fs::read_symlink(aside[0]), targetOf(path));
        EXPECT_EQ(readFile(targetOf(path)), "not the app's");
        break;
    case NotAFile::DanglingLink:
        EXPECT_EQ(fs::read_symlink(aside[0]), targetOf(path));
        EXPECT_FALSE(fs::exists(targetOf(path)));
        break;
    }
}

std::optional<std::vector<std::string>> withoutPrivileges(std::vector<std::string> argv)
{
    if (::geteuid() != 0)
        return argv;
    auto setpriv = ChildProcess::which("setpriv");
    if (!setpriv)
        return std::nullopt;
    // Goes ahead of the program, which setpriv then runs with its own arguments. The supplementary
    // groups are cleared too, as root's would otherwise still grant access.
    argv.insert(argv.begin(), {setpriv->string(), "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
}

void openToEveryone(const fs::path& top)
{
    fs::permissions(top, fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        // Changing permissions follows a link, so this would alter a target perhaps outside the
        // tree, or throw when the link leads nowhere.
        if (entry.is_symlink())
            continue;
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all
                                                           : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                    | fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    }
}

bool someoneWaitsForTheLock(ino_t inode)
{
    // /proc/locks marks a waiter with "->" ahead of the lock it waits for, which names the file as
    // "<major>:<minor>:<inode>".
    std::ifstream locks("/proc/locks");
    // The colon and the blank bound the number, so inode 12 matches neither 112 nor 123.
    const std::string file = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(file) != std::string::npos)
            return true;
    return false;
}

} // namespace kit::test
