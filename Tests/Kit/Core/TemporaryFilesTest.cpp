#include "Kit/Core/Files.h"
#include "Kit/UI/Hosts/ApplicationMain.h"
#include "Support/ChildProcess.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace kit;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The temporary file `fd` is open on.
fs::path openedFile(int fd)
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
}

// A temporary name beside `path` as this run makes it, with the writer's start time changed:
// the name an earlier process with this process's id gave its file.
fs::path nameOfAnEarlierRunWithThisId(const fs::path& path)
{
    std::string name = temporaryPathFor(path).filename().string();
    const auto startAt = name.find('-', name.rfind(".tmp-") + 5) + 1;
    const auto startEnd = name.find('-', startAt);
    const auto start = std::stoull(name.substr(startAt, startEnd - startAt));
    return path.parent_path() / (name.substr(0, startAt) + std::to_string(start + 1) + name.substr(startEnd));
}

} // namespace

// The sweep at start: a dead run's leftovers go; a file of this run stays however old its time
// says it is; the older form that names no writer goes only when clearly older than this run;
// look-alikes, links and everything else stay.
TEST(TemporaryFilesTest, OnlyLeftoversOfEndedRunsAreRemoved)
{
    test::TemporaryHome home;
    const fs::path root = home.path();
    fs::create_directories(root / "Library/Caches/pictures");
    const auto now = fs::file_time_type::clock::now();
    const auto runStart = now - std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(secondsSinceProcessStart()));
    struct Case {
        fs::path path;
        fs::file_time_type written;
        bool removed;
    } cases[] = {
        {temporaryPathFor(root / "Library/Preferences/defaults.json"), runStart - 1h, false}, // this run's, in flight
        {nameOfAnEarlierRunWithThisId(root / "Library/Caches/pictures/AB12"), now, true},
        {root / "settings.json.tmp-123456", runStart - 2h, true},
        {root / "Library/Caches/pictures/CD34.tmp-987", runStart - 2h, true},
        {root / "Library/Caches/pictures/EF56.tmp-55", now, false},
        {root / "keychain.json.tmp-56", runStart - 30s, false}, // within the margin of the older form
        {root / "notes.tmp-draft", runStart - 2h, false},
        {root / ".tmp-1", runStart - 2h, false},
        {root / "a.json.tmp-1-2", runStart - 2h, false},
        {root / "b.json.tmp-1-2-x", runStart - 2h, false},
        {root / "picture.gif", runStart - 2h, false},
    };
    for (const Case& c : cases) {
        fs::create_directories(c.path.parent_path());
        std::ofstream(c.path) << "partial";
        fs::last_write_time(c.path, c.written);
    }
    // A folder elsewhere, reached only through links: never walked into.
    const fs::path elsewhere = root.string() + "-elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "kept.tmp-1") << "not ours";
    fs::last_write_time(elsewhere / "kept.tmp-1", runStart - 2h);
    fs::create_symlink(elsewhere / "kept.tmp-1", root / "link.tmp-2");
    fs::create_directory_symlink(elsewhere, root / "Library/linked");

    EXPECT_EQ(removeStaleTemporaryFiles(root), 3u);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root / "link.tmp-2")));
    EXPECT_TRUE(fs::exists(elsewhere / "kept.tmp-1"));
    fs::remove_all(elsewhere);
}

namespace {
fs::path g_sweptHome;
std::size_t g_removedWhileInFlight = 0;

// The sweep running while this run's write is between its bytes and its rename, with the file's
// time behind the run's start (file times lag the clock by some milliseconds).
int sweepWhileInFlight(int fd)
{
    std::error_code ec;
    fs::last_write_time(openedFile(fd), fs::file_time_type::clock::now() - 1h, ec);
    g_removedWhileInFlight = removeStaleTemporaryFiles(g_sweptHome);
    return ::fsync(fd);
}
} // namespace

TEST(TemporaryFilesTest, TheSweepLeavesThisRunsWriteInFlight)
{
    test::TemporaryHome home;
    g_sweptHome = home.path();
    g_removedWhileInFlight = 99;
    const fs::path settings = home.path() / "Library/Preferences/defaults.json";
    setFsyncForTesting(sweepWhileInFlight);
    auto written = writeFileAtomically(settings, R"({"isFirstLaunch": false})");
    setFsyncForTesting(nullptr);
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(g_removedWhileInFlight, 0u);
    EXPECT_EQ(readFile(settings), R"({"isFirstLaunch": false})");
}

// Two processes on one home: another process's write in flight stays through this one's sweep,
// however old its file looks, and finishes; the half-written file of a process killed mid-write
// goes, however new it is.
TEST(TemporaryFilesTest, AnotherLiveProcesssWriteStaysAndAKilledOnesLeftoverGoes)
{
    test::TemporaryHome home;
    auto writer = test::builtProgram("paused-write");
    ASSERT_TRUE(writer) << "paused-write is built with this test program";
    const fs::path preferences = home.path() / "Library/Preferences";
    auto startWrite = [&](const std::string& file, const std::string& text) {
        auto child = std::make_unique<test::ChildProcess>(std::vector<std::string> {writer->string(), home.path().string(), (preferences / file).string(), text});
        auto line = child->waitForLine("in flight ", 30);
        EXPECT_TRUE(line) << child->output();
        return std::make_pair(std::move(child), fs::path(line ? line->substr(line->find(' ', 3) + 1) : ""));
    };

    auto [live, liveFile] = startWrite("defaults.json", R"({"nickname": "live"})");
    ASSERT_TRUE(fs::exists(liveFile)) << liveFile;
    fs::last_write_time(liveFile, fs::file_time_type::clock::now() - 1h);
    auto [killed, killedFile] = startWrite("keychain.json", R"({"ticket": "t"})");
    ASSERT_TRUE(fs::exists(killedFile)) << killedFile;
    killed->signal(SIGKILL);
    ASSERT_EQ(killed->wait(30), -SIGKILL);

    EXPECT_EQ(removeStaleTemporaryFiles(home.path()), 1u);
    EXPECT_TRUE(fs::exists(liveFile));
    EXPECT_FALSE(fs::exists(killedFile));

    live->signal(SIGUSR1);
    EXPECT_EQ(live->wait(30), 0) << live->output();
    EXPECT_EQ(readFile(preferences / "defaults.json"), R"({"nickname": "live"})");
}

// A process in a sandbox with its own process ids and /proc (or on another machine sharing the
// home) names itself by ids that mean something else here: its write in flight stays through the
// sweep, as a file that names no writer would; a leftover of such a writer goes once it is
// clearly older than this run.
TEST(TemporaryFilesTest, AWriterOfAnotherPidNamespaceIsJudgedByItsFileTime)
{
    if (std::system("unshare -Urp --kill-child --mount-proc true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "this machine lets no unprivileged process have pid and mount namespaces of its own";
    test::TemporaryHome home;
    auto writer = test::builtProgram("paused-write");
    ASSERT_TRUE(writer) << "paused-write is built with this test program";
    const fs::path preferences = home.path() / "Library/Preferences";
    auto startWrite = [&](const std::string& file, const std::string& text) {
        auto child = std::make_unique<test::ChildProcess>(std::vector<std::string> {
            "unshare", "-Urp", "--kill-child", "--mount-proc", writer->string(), home.path().string(), (preferences / file).string(), text});
        auto line = child->waitForLine("in flight ", 30);
        EXPECT_TRUE(line) << child->output();
        return std::make_pair(std::move(child), preferences / fs::path(line ? line->substr(line->find(' ', 3) + 1) : "").filename());
    };

    auto [live, liveFile] = startWrite("defaults.json", R"({"nickname": "sandboxed"})");
    ASSERT_TRUE(fs::exists(liveFile)) << liveFile;
    auto [killed, killedFile] = startWrite("keychain.json", R"({"ticket": "t"})");
    ASSERT_TRUE(fs::exists(killedFile)) << killedFile;
    killed->signal(SIGKILL);
    ASSERT_NE(killed->wait(30), 0);
    fs::last_write_time(killedFile, fs::file_time_type::clock::now() - 1h);

    EXPECT_EQ(removeStaleTemporaryFiles(home.path()), 1u);
    EXPECT_TRUE(fs::exists(liveFile));
    EXPECT_FALSE(fs::exists(killedFile));

    // unshare passes no signal on: the writer is its one child.
    std::ifstream children("/proc/" + std::to_string(live->pid()) + "/task/" + std::to_string(live->pid()) + "/children");
    pid_t sandboxed = 0;
    ASSERT_TRUE(children >> sandboxed);
    ASSERT_EQ(::kill(sandboxed, SIGUSR1), 0);
    EXPECT_EQ(live->wait(30), 0) << live->output();
    EXPECT_EQ(readFile(preferences / "defaults.json"), R"({"nickname": "sandboxed"})");
}
