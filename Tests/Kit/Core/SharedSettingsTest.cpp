#include "Kit/Core/Files.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/UserDefaults.h"
#include "Support/ChildProcess.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>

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

namespace {
// Whether a process waits for a lock on the file with this inode: /proc/locks marks a waiter
// with "->" ahead of the lock it waits for, which names the file as "<major>:<minor>:<inode>".
bool someoneWaitsForTheLock(ino_t inode)
{
    std::ifstream locks("/proc/locks");
    const std::string file = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(file) != std::string::npos)
            return true;
    return false;
}
} // namespace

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        test::TemporaryHome home;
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
        while (!stored && !someoneWaitsForTheLock(lock.st_ino) && std::chrono::steady_clock::now() < giveUp)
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
