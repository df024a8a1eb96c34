#include "Kit/Core/FileLock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/KeptFiles.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Core/Uuid.h"
#include "Kit/Device/AdvertisingIdentifier.h"
#include "Kit/Services/ServiceState.h"
#include "Support/ChildProcess.h"
#include "Support/KeptFilePlaces.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace kit;
namespace fs = std::filesystem;

// Promise: when several writers keep settings on one home, every key ends as the last write of it
// (set or removal) that any writer made and synchronised; no writer's synchronize puts back an
// older value of a key it did not change.

TEST(SharedSettingsTest, TwoWindowsEachKeepTheKeyTheyStored)
{
    test::TemporaryHome home;
    UserDefaults a, b;
    a.setString("nickname", "old");
    ASSERT_TRUE(a.synchronize());
    EXPECT_EQ(b.stringForKey("nickname"), "old");

    // Both windows have read the file; B stores one list's place, then A another's.
    b.setInteger("last_fid", 7);
    ASSERT_TRUE(b.synchronize());
    a.setInteger("last_rid", 3);
    a.removeObject("nickname");
    ASSERT_TRUE(a.synchronize());

    UserDefaults fresh;
    EXPECT_EQ(fresh.integerForKey("last_fid"), 7);
    EXPECT_EQ(fresh.integerForKey("last_rid"), 3);
    EXPECT_FALSE(fresh.hasKey("nickname"));
    // A reads what the file holds once it has written.
    EXPECT_EQ(a.integerForKey("last_fid"), 7);
    // B's synchronize writes only what B changed: A's removal stands.
    b.setBool("isCheck", true);
    ASSERT_TRUE(b.synchronize());
    EXPECT_FALSE(b.hasKey("nickname"));
    EXPECT_EQ(b.integerForKey("last_rid"), 3);
}

TEST(SharedSettingsTest, EveryKeysLastWriteSurvivesAnyInterleaving)
{
    const std::array<std::string, 4> keys {"last_fid", "last_rid", "nickname", "isCheck"};
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::TemporaryHome home;
        std::mt19937 random(seed);
        std::array<UserDefaults, 2> writers;
        // What the file must hold, and each writer's changes not yet synchronised.
        std::map<std::string, std::int64_t> onDisk;
        std::array<std::map<std::string, std::optional<std::int64_t>>, 2> pending;
        std::int64_t next = 1;
        auto sync = [&](std::size_t w) {
            ASSERT_TRUE(writers[w].synchronize());
            for (auto& [key, value] : pending[w]) {
                if (value)
                    onDisk[key] = *value;
                else
                    onDisk.erase(key);
            }
            pending[w].clear();
            for (const auto& key : keys) {
                auto it = onDisk.find(key);
                ASSERT_EQ(writers[w].hasKey(key), it != onDisk.end()) << key;
                if (it != onDisk.end()) {
                    ASSERT_EQ(writers[w].integerForKey(key), it->second) << key;
                }
            }
        };
        for (int step = 0; step < 40; ++step) {
            const std::size_t w = random() % 2;
            const std::string& key = keys[random() % keys.size()];
            switch (random() % 4) {
            case 0:
            case 1:
                writers[w].setInteger(key, next);
                pending[w][key] = next++;
                break;
            case 2:
                writers[w].removeObject(key);
                pending[w][key] = std::nullopt;
                break;
            default:
                sync(w);
            }
            if (HasFatalFailure())
                return;
        }
        sync(0);
        sync(1);
        if (HasFatalFailure())
            return;
        UserDefaults reader;
        for (const auto& key : keys)
            EXPECT_EQ(reader.hasKey(key) ? std::optional(reader.integerForKey(key)) : std::nullopt,
                onDisk.contains(key) ? std::optional(onDisk[key]) : std::nullopt)
                << key;
    }
}

// Two processes storing at once: another process is in the middle of writing the settings (or
// the keychain) back, with a value of its own; this one's store waits for it, then adds to what
// it wrote, and neither key is lost.
TEST(SharedSettingsTest, AStoreWaitsForAnotherProcesssWriteAndKeepsItsKey)
{
    auto writer = test::builtProgram("paused-write");
    ASSERT_TRUE(writer) << "paused-write is built with this test program";
    struct Case {
        const char* mode;
        std::function<std::string()> file;
        std::function<bool(const std::string&, const std::string&)> store;
        std::function<std::optional<std::string>(const std::string&)> read;
    } cases[] = {
        {"--setting", [] { return UserDefaults::standard().filePath(); },
            [](const std::string& key, const std::string& value) {
                UserDefaults defaults;
                defaults.setString(key, value);
                return defaults.synchronize();
            },
            [](const std::string& key) { return UserDefaults().stringForKey(key); }},
        {"--keychain", [] { return Keychain::filePath(); }, [](const std::string& key, const std::string& value) { return Keychain::set(key, value); },
            [](const std::string& key) { return Keychain::get(key); }},
    };
    // The lock's place as the app leaves it, and with a folder in it that the first process to
    // come sets aside.
    for (const Case& c : cases)
    for (const bool folderInTheLocksPlace : {false, true}) {
        SCOPED_TRACE(std::string(c.mode) + (folderInTheLocksPlace ? ", a folder in the lock's place" : ""));
        test::TemporaryHome home;
        if (folderInTheLocksPlace)
            test::putInPlace(test::NotAFile::Folder, FileLock::lockPathFor(c.file()));
        test::ChildProcess other({writer->string(), home.path().string(), c.mode, "last_fid", "精华"});
        ASSERT_TRUE(other.waitForLine("in flight ", 30)) << other.output();

        std::atomic<bool> stored {false}, storedWell {false};
        std::thread mine([&] {
            storedWell = c.store("last_rid", "掌门推荐");
            stored = true;
        });
        struct stat lock {};
        ASSERT_EQ(::stat(FileLock::lockPathFor(c.file()).c_str(), &lock), 0);
        // Until this store has either gone through or stands waiting for the lock; the bound
        // only keeps a broken build from hanging here.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!stored && !test::someoneWaitsForTheLock(lock.st_ino) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(stored) << "a store went through while another process was writing the file back";

        other.signal(SIGUSR1);
        EXPECT_EQ(other.wait(30), 0) << other.output();
        mine.join();
        EXPECT_TRUE(storedWell);
        EXPECT_EQ(c.read("last_fid"), "精华");
        EXPECT_EQ(c.read("last_rid"), "掌门推荐");
    }
}

namespace {
// A file the app keeps whole, its lock taken by FileLock: how to store something in it and how to
// see that it was stored.
struct KeptFile {
    const char* name;
    std::function<std::string()> file;
    std::function<bool()> store;
    std::function<bool()> stored;
};

std::vector<KeptFile> keptFiles()
{
    return {
        {"the settings", [] { return UserDefaults::standard().filePath(); },
            [] {
                UserDefaults defaults;
                defaults.setString("nickname", "猫");
                return defaults.synchronize();
            },
            [] { return UserDefaults().stringForKey("nickname") == "猫"; }},
        {"the keychain", [] { return Keychain::filePath(); }, [] { return Keychain::set("ticketStr", "T"); },
            [] { return Keychain::get("ticketStr") == "T"; }},
        {"the identifier", [] { return AdvertisingIdentifier::filePath(); }, [] { return isUuid(AdvertisingIdentifier::identifier()); },
            [] { return readFile(AdvertisingIdentifier::filePath()) == AdvertisingIdentifier::identifier() + "\n"; }},
        {"the service state", [] { return ServiceState::filePath(); },
            [] { return ServiceState::stableValue("device", [] { return std::string("D1"); }) == "D1"; },
            [] { return readFile(ServiceState::filePath()).value_or("").find("D1") != std::string::npos; }},
    };
}
} // namespace

// Promise: a kept file's lock is kept as the file is. A folder or a link in the lock's place
// (whether or not the link leads anywhere) is set aside whole and said, a fresh lock is taken,
// and the write lands: nothing stays refused at every start.
TEST(SharedSettingsTest, AFolderOrLinkInALocksPlaceIsSetAsideAndTheWriteLands)
{
    for (const KeptFile& kept : keptFiles())
        for (test::NotAFile kind : test::kNotAFiles) {
            SCOPED_TRACE(std::string(kept.name) + ", " + test::describe(kind) + " in its lock's place");
            test::TemporaryHome home;
            const fs::path lock = FileLock::lockPathFor(kept.file());
            test::putInPlace(kind, lock);
            const int failures = storageFailureCount();
            ::testing::internal::CaptureStderr();
            const bool stored = kept.store();
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_TRUE(stored) << said;
            EXPECT_TRUE(kept.stored());
            EXPECT_EQ(storageFailureCount(), failures) << said;
            test::expectSetAside(kind, lock, said);
            // From then on the lock is an ordinary one: nothing more is set aside or said.
            ::testing::internal::CaptureStderr();
            EXPECT_TRUE(kept.store());
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        }
}

// Promise: a damaged settings file is set aside only by a process holding its lock. One that
// starts reading while another process holds the lock to put sound settings in its place waits
// for them, and never sets them aside as damaged.
TEST(SharedSettingsTest, AReaderWaitsForTheWriterInsteadOfSettingItsFileAside)
{
    test::TemporaryHome home;
    const fs::path path = UserDefaults().filePath();
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(writeFileAtomically(path, "{\"nickname\": \"ol"));
    auto acquired = FileLock::acquire(path);
    ASSERT_TRUE(acquired) << acquired.error();
    std::optional<FileLock> writer(std::move(*acquired));

    ::testing::internal::CaptureStderr();
    auto reading = std::async(std::launch::async, [] { return UserDefaults().stringForKey("nickname"); });
    // The reader's chance to run before the writer mends the file: a reader that does not wait
    // for the lock sets the damaged file aside now.
    reading.wait_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(writeFileAtomically(path, R"({"nickname": "new"})"));
    writer.reset();
    EXPECT_EQ(reading.get(), "new");
    const std::string said = ::testing::internal::GetCapturedStderr();
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path() << "\n" << said;
    EXPECT_EQ(readFile(path), R"({"nickname": "new"})");
}

// Several writers meeting a folder in the lock's place at once: one of them sets it aside, and the
// lock file it then makes is the one lock they all take in turn (none sets that file aside
// again, which would give two writers a lock each). Every change of every writer is kept, round
// after round.
TEST(SharedSettingsTest, WritersMeetingAFolderInTheLocksPlaceTogetherShareOneLock)
{
    test::TemporaryHome home;
    constexpr int writers = 4;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const fs::path file = home.path() / "Library" / ("count-" + std::to_string(round));
        test::putInPlace(test::NotAFile::Folder, FileLock::lockPathFor(file));
        std::atomic<int> ready {0};
        std::atomic<int> refused {0};
        std::vector<std::thread> threads;
        ::testing::internal::CaptureStderr();
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&] {
                ++ready;
                while (ready < writers)
                    std::this_thread::yield();
                auto held = FileLock::acquire(file);
                if (!held) {
                    ++refused;
                    return;
                }
                const int count = std::stoi(readFile(file).value_or("0"));
                if (!writeFileAtomically(file, std::to_string(count + 1)))
                    ++refused;
            });
        for (auto& thread : threads)
            thread.join();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused, 0) << said;
        EXPECT_EQ(readFile(file), std::to_string(writers));
        test::expectSetAside(test::NotAFile::Folder, FileLock::lockPathFor(file), said);
        if (HasFailure())
            return;
    }
}

// Promise: no process writes a kept file without holding its lock. When the lock cannot be had
// (here a lock file the process may not open, which is used as it is since another process may
// hold it), the write is refused and said, and the file stays as it was: nothing is moved aside
// or written from what the process read without the lock.
TEST(SharedSettingsTest, WithoutItsLockAKeptFileIsNeitherWrittenNorMoved)
{
    auto writer = test::builtProgram("paused-write");
    ASSERT_TRUE(writer) << "paused-write is built with this test program";
    struct Case {
        std::vector<std::string> args;
        std::function<std::string()> file;
        std::string before;
    } cases[] = {
        {{"--setting", "nickname", "猫"}, [] { return UserDefaults::standard().filePath(); }, R"({"nickname": "old"})"},
        {{"--keychain", "ticketStr", "T"}, [] { return Keychain::filePath(); }, R"({"ticketStr": "old"})"},
        {{"--identifier"}, [] { return AdvertisingIdentifier::filePath(); }, "not an identifier\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        test::TemporaryHome home;
        const fs::path file = c.file();
        ASSERT_TRUE(writeFileAtomically(file, c.before));
        std::ofstream(FileLock::lockPathFor(file)).flush();
        test::openToEveryone(home.path());
        fs::permissions(FileLock::lockPathFor(file), fs::perms::none);
        std::vector<std::string> argv {writer->string(), home.path().string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto command = test::withoutPrivileges(argv);
        if (!command)
            GTEST_SKIP() << "root cannot run a process without its rights here (no setpriv)";

        test::ChildProcess other(*command);
        EXPECT_EQ(other.wait(30), 1) << other.output();
        EXPECT_NE(other.output().find("cannot lock " + file.string()), std::string::npos) << other.output();
        EXPECT_EQ(readFile(file), c.before);
        std::size_t inFolder = 0;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            inFolder += entry.path().filename().string().starts_with(file.filename().string());
        EXPECT_EQ(inFolder, 2u) << "the file and its lock, nothing set aside";
    }
}
