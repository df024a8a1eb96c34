#include "Kit/Core/Files.h"
#include "Kit/Core/TemporaryFiles.h"
#include "Kit/UI/Hosts/ApplicationMain.h"
#include "Support/ChildProcess.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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

// The fields of a temporary name as this run makes it beside `path` (pid, start, system, unique),
// changed by `change`: the names an earlier or another writer gave, or ones that only look alike.
fs::path withFields(const fs::path& path, const std::function<void(std::vector<std::string>&)>& change)
{
    std::string name = temporaryPathFor(path).filename().string();
    const auto at = name.rfind(".tmp-") + 5;
    std::vector<std::string> fields;
    std::stringstream rest(name.substr(at));
    for (std::string field; std::getline(rest, field, '-');)
        fields.push_back(field);
    change(fields);
    std::string joined;
    for (const auto& field : fields)
        joined += (joined.empty() ? "" : "-") + field;
    return path.parent_path() / (name.substr(0, at) + joined);
}

// The name an earlier process with this process's id gave its file: another start time.
fs::path nameOfAnEarlierRunWithThisId(const fs::path& path)
{
    return withFields(path, [](auto& fields) { fields[1] = std::to_string(std::stoull(fields[1]) + 1); });
}

} // namespace

// The sweep at start removes what the app's own writes left, and nothing else: a dead run's
// leftover, named exactly as the app names temporary files, goes; a file of this run stays however
// old its time says it is; the older form that names no writer goes only beside the files the app
// keeps whole, and only when clearly older than this run; the user's own files that merely look
// alike (dates, versions, a field written otherwise than the app writes it), links and everything
// else stay.
TEST(TemporaryFilesTest, OnlyLeftoversOfTheAppsOwnEndedWritesAreRemoved)
{
    test::TemporaryHome home;
    const fs::path root = home.path();
    const fs::path album = root / "PhotoLibrary" / fs::path(u8"相机胶卷");
    const std::vector<fs::path> ownFiles {root / "Library/Preferences/defaults.json", root / "Library/keychain.json",
        root / "Library/advertising_identifier", root / "Documents/tandrel.sqlite"};
    const auto now = fs::file_time_type::clock::now();
    const auto runStart = now - std::chrono::duration_cast<fs::file_time_type::duration>(std::chrono::duration<double>(secondsSinceProcessStart()));
    const auto old = runStart - 2h;
    // This system as the previous build wrote it, in decimal.
    const std::string thisSystem = [&] {
        std::string system;
        withFields(root, [&](auto& f) { system = std::to_string(std::stoull(f[2], nullptr, 16)); });
        return system;
    }();
    struct Case {
        fs::path path;
        fs::file_time_type written;
        bool removed;
    } cases[] = {
        {temporaryPathFor(root / "Library/Preferences/defaults.json"), runStart - 1h, false}, // this run's, in flight
        {nameOfAnEarlierRunWithThisId(root / "Library/Caches/pictures/AB12"), now, true},
        {nameOfAnEarlierRunWithThisId(album / "IMG_0001.png"), now, true},
        // The older form, beside each of the app's own files, and elsewhere.
        {root / "Library/Preferences/defaults.json.tmp-123456", old, true},
        {root / "Library/advertising_identifier.tmp-9", old, true},
        {root / "Documents/tandrel.sqlite.tmp-77", old, true},
        {root / "Library/keychain.json.tmp-56", runStart - 30s, false}, // within the margin
        {root / "defaults.json.tmp-123456", old, false},                  // not the settings' folder
        {root / "Library/Caches/pictures/CD34.tmp-987", old, false},
        {album / "holiday.tmp-2023", old, false},
        // The user's names with digit fields, new and old.
        {album / "holiday.jpg.tmp-2024-01-15", now, false},
        {album / "trip.jpg.tmp-2024-01-15", old, false},
        {album / "scan.tmp-2024-01-15-2", old, false},
        {album / "scan.tmp-2024-1-15-2-8", old, false},
        // Four numbers after ".tmp-" are not the app's form: its system and unique fields are 16
        // hexadecimal digits each.
        {album / "scan.tmp-2024-1-15-2", old, false},
        {album / "IMG_2.gif.tmp-1-2-3-4", old, false},
        {album / "notes.tmp-12-34-56-78", old, false},
        {album / "backup.tmp-20240115-930-7-1", old, false},
        {withFields(album / "IMG_0003.png", [](auto& f) { f[1] = "1"; f[2] = std::to_string(std::stoull(f[2], nullptr, 16)); f[3] = "0123456789abcdef"; }), old, false},
        // The previous build's form, every field in decimal and the system and unique parts whole
        // 64-bit values: an ended run's goes, whatever its time, as does another system's old one;
        // this run's stays, and so does every name a field short, long or otherwise written.
        {withFields(album / "IMG_0013.png", [&](auto& f) { f[1] = std::to_string(std::stoull(f[1]) + 1); f[2] = thisSystem; f[3] = "12345678901234567890"; }), now, thisSystem.size() >= 16},
        {withFields(album / "IMG_0014.png", [&](auto& f) { f[2] = thisSystem; f[3] = "12345678901234567890"; }), old, false},
        {withFields(album / "IMG_0015.png", [](auto& f) { f[2] = "1234567890123456789"; f[3] = "9876543210987654"; }), old, true},
        {withFields(album / "IMG_0016.png", [](auto& f) { f[2] = "1234567890123456789"; f[3] = "9876543210987654"; }), now, false},
        {withFields(album / "IMG_0017.png", [](auto& f) { f[2] = "123456789012345"; f[3] = "9876543210987654321"; }), old, false},
        {withFields(album / "IMG_0018.png", [](auto& f) { f[2] = "1234567890123456789"; f[3] = "987654321098765"; }), old, false},
        {withFields(album / "IMG_0019.png", [](auto& f) { f[2] = "0234567890123456789"; f[3] = "9876543210987654321"; }), old, false},
        {withFields(album / "IMG_0020.png", [](auto& f) { f[2] = "1234567890123456789"; f[3] = "18446744073709551616"; }), old, false},
        {withFields(album / "IMG_0021.png", [](auto& f) { f[2] = "0123456789abcdef"; f[3] = "9876543210987654321"; }), old, false},
        {withFields(album / "IMG_0022.png", [](auto& f) { f[0] = "4194304"; f[2] = "1234567890123456789"; f[3] = "9876543210987654321"; }), old, false},
        {album / "backup.tmp-20240115-930-2024011509300000-1", old, false},
        {album / "IMG_9.gif.tmp-12-34-1234567890123456789", old, false},
        // A writer of another system, its fields as the app writes them, judged by the file's time;
        // and one field each, just otherwise than the app writes it.
        {withFields(album / "IMG_0004.png", [](auto& f) { f[2] = "0123456789abcdef"; }), old, true},
        {withFields(album / "IMG_0005.png", [](auto& f) { f[2] = "0123456789abcdef"; }), now, false},
        {withFields(album / "IMG_0006.png", [](auto& f) { f[0] = "4194303"; f[2] = "0123456789abcdef"; }), old, true},
        {withFields(album / "IMG_0007.png", [](auto& f) { f[0] = "4194304"; f[2] = "0123456789abcdef"; }), old, false},
        {withFields(album / "IMG_0008.png", [](auto& f) { f[2] = "0123456789ABCDEF"; }), old, false},
        {withFields(album / "IMG_0009.png", [](auto& f) { f[2] = "123456789abcdef"; }), old, false},
        {withFields(album / "IMG_0010.png", [](auto& f) { f[2] = "00123456789abcdef"; }), old, false},
        {withFields(album / "IMG_0011.png", [](auto& f) { f[2] = "0123456789abcdef"; f[3] = f[3].substr(1); }), old, false},
        {withFields(album / "IMG_0012.png", [](auto& f) { f[2] = "0123456789abcdef"; f[3] = "0x" + f[3].substr(2); }), old, false},
        // An ended run's name with a field written otherwise than the app writes it.
        {withFields(root / "Library/Caches/pictures/EF56", [](auto& f) { f[1] = "1"; f.erase(f.begin() + 2); }), old, false}, // no system
        {withFields(root / "Library/Caches/pictures/EF57", [](auto& f) { f[1] = std::to_string(std::stoull(f[1]) + 1); f[3] = "0" + f[3]; }), old, false},
        {withFields(root / "Library/Caches/pictures/EF58", [](auto& f) { f[0] = "0" + f[0]; f[1] = "1"; }), old, false},
        {withFields(root / "Library/Caches/pictures/EF59", [](auto& f) { f[0] = "0"; }), old, false},
        {withFields(root / "Library/Caches/pictures/EF60", [](auto& f) { f[0] = "99999999999"; }), old, false},
        {withFields(root / "Library/Caches/pictures/EF61", [](auto& f) { f[1] = "1"; f[2] = "+" + f[2]; }), old, false},
        {withFields(root / "Library/Caches/pictures/EF62", [](auto& f) { f[1] = "1"; f[3] = "18446744073709551616"; }), old, false},
        {root / "notes.tmp-draft", old, false},
        {root / ".tmp-1", old, false},
        {root / "picture.gif", old, false},
    };
    for (const Case& c : cases) {
        fs::create_directories(c.path.parent_path());
        std::ofstream(c.path) << "partial";
        fs::last_write_time(c.path, c.written);
    }
    // A folder elsewhere, reached only through links: never walked into.
    const fs::path elsewhere = root.string() + "-elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "defaults.json.tmp-1") << "not ours";
    fs::last_write_time(elsewhere / "defaults.json.tmp-1", old);
    fs::create_symlink(elsewhere / "defaults.json.tmp-1", root / "Library/Preferences/defaults.json.tmp-2");
    fs::create_directory_symlink(elsewhere, root / "Library/linked");

    EXPECT_EQ(removeStaleTemporaryFiles(root, ownFiles), static_cast<std::size_t>(std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.removed; })));
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(c.path), !c.removed) << c.path;
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root / "Library/Preferences/defaults.json.tmp-2")));
    EXPECT_TRUE(fs::exists(elsewhere / "defaults.json.tmp-1"));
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
