#include "Kit/Core/Files.h"
#include "Kit/Core/KeptFiles.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/Uuid.h"
#include "Kit/Device/AdvertisingIdentifier.h"
#include "Kit/Device/UrlOpener.h"
#include "Kit/Testing/RecordingUrlOpener.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

using namespace kit;

TEST(AdvertisingIdentifierTest, MadeOnceAndKeptInTheHome)
{
    test::TemporaryHome home;
    std::string id = AdvertisingIdentifier::identifier();
    EXPECT_TRUE(isUuid(id));
    EXPECT_EQ(AdvertisingIdentifier::identifier(), id);
    struct stat st {};
    ASSERT_EQ(::stat(AdvertisingIdentifier::filePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another home is another device; coming back to the first finds its identifier again.
    {
        test::TemporaryHome other;
        EXPECT_NE(AdvertisingIdentifier::identifier(), id);
    }
    Paths::setHome(home.path());
    EXPECT_EQ(AdvertisingIdentifier::identifier(), id);

    // A damaged file gets a fresh identifier, which is then kept; the damaged one is said and
    // kept aside, as it was.
    ASSERT_TRUE(writeFileAtomically(AdvertisingIdentifier::filePath(), "not-a-uuid"));
    ::testing::internal::CaptureStderr();
    std::string fresh = AdvertisingIdentifier::identifier();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(isUuid(fresh));
    EXPECT_NE(fresh, id);
    EXPECT_EQ(AdvertisingIdentifier::identifier(), fresh);
    std::vector<std::filesystem::path> aside;
    for (auto& e : std::filesystem::directory_iterator(Paths::library())) {
        if (e.path().filename().string().starts_with("advertising_identifier.damaged-"))
            aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), "not-a-uuid");
    EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
}

// A folder where the identifier's file should be: the device would sign in as someone new at
// every start. It is moved aside and said, and the new identifier is kept in its place.
TEST(AdvertisingIdentifierTest, AFolderInItsPlaceIsMovedAsideAndTheNewOneKept)
{
    test::TemporaryHome home;
    std::filesystem::create_directories(AdvertisingIdentifier::filePath());
    const int failures = storageFailureCount();
    ::testing::internal::CaptureStderr();
    std::string id = AdvertisingIdentifier::identifier();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(isUuid(id));
    EXPECT_EQ(readFile(AdvertisingIdentifier::filePath()), id + "\n");
    std::vector<std::filesystem::path> aside;
    for (auto& e : std::filesystem::directory_iterator(Paths::library())) {
        if (e.path().filename().string().starts_with("advertising_identifier.damaged-"))
            aside.push_back(e.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(aside[0]));
    EXPECT_NE(said.find(aside[0].string()), std::string::npos) << said;
    EXPECT_EQ(storageFailureCount(), failures);
}

namespace {
int failingSync(int)
{
    errno = EIO;
    return -1;
}
} // namespace

// An identifier that cannot be written stays the same while the app runs, and the run does not
// end as if it were kept: the failure is said and counted.
TEST(AdvertisingIdentifierTest, OneThatCannotBeStoredIsSaidAndStaysStableForTheRun)
{
    test::TemporaryHome home;
    const int failures = storageFailureCount();
    setFsyncForTesting(failingSync);
    ::testing::internal::CaptureStderr();
    std::string id = AdvertisingIdentifier::identifier();
    std::string again = AdvertisingIdentifier::identifier();
    std::string said = ::testing::internal::GetCapturedStderr();
    setFsyncForTesting(nullptr);
    EXPECT_TRUE(isUuid(id));
    EXPECT_EQ(again, id);
    EXPECT_EQ(storageFailureCount(), failures + 1);
    EXPECT_NE(said.find("could not be stored"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(AdvertisingIdentifier::filePath()));
}

TEST(UrlOpenerTest, OnlyWellFormedWebAddressesCountAsWeb)
{
    struct Case {
        const char* url;
        bool web;
    } cases[] = {
        {"http://example.org/", true},
        {"HTTPS://example.org/a?b=1&c=$(touch${IFS}x)", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"prefs:root=WIFI", false},
        {"http://exa mple.org/", false},
        {"http://example.org/\n", false},
        {"-http://example.org", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlOpener::isWebURL(c.url), c.web) << c.url;
    EXPECT_FALSE(UrlOpener::isWebURL("https://example.org/" + std::string(9000, 'a')));
}

TEST(UrlOpenerTest, TestsRecordInsteadOfOpening)
{
    test::TemporaryHome home;
    auto opener = std::make_shared<RecordingUrlOpener>(std::set<std::string>{"https", "prefs"});
    UrlOpener::setShared(opener);
    EXPECT_TRUE(UrlOpener::shared().canOpenURL("prefs:root=WIFI"));
    EXPECT_FALSE(UrlOpener::shared().canOpenURL("http://example.org"));
    EXPECT_TRUE(UrlOpener::shared().openURL("https://example.org"));
    EXPECT_FALSE(UrlOpener::shared().openURL("mailto:a@b.c"));
    EXPECT_EQ(opener->openedURLs(), (std::vector<std::string>{"https://example.org", "mailto:a@b.c"}));
}

// The desktop opener hands a web address to xdg-open as one argument, with no shell between.
// A stand-in xdg-open on the PATH writes down the arguments it was given.
TEST(UrlOpenerTest, DesktopOpenerPassesTheAddressAsOneArgument)
{
    test::TemporaryHome home;
    auto bin = home.path() / "bin";
    std::filesystem::create_directories(bin);
    auto script = bin / "xdg-open";
    auto out = home.path() / "args.txt";
    ASSERT_TRUE(writeFileAtomically(script, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + out.string() + ".tmp\"\nmv \"" + out.string() + ".tmp\" \"" + out.string() + "\"\n",
        std::filesystem::perms::owner_all));

    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* oldDisplay = std::getenv("DISPLAY");
    std::string savedDisplay = oldDisplay ? oldDisplay : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    ::setenv("DISPLAY", ":99", 1);

    UrlOpener::setShared(nullptr); // the desktop opener
    std::string url = "https://example.org/a?b=1;touch${IFS}" + (home.path() / "pwned").string() + "&c=$(touch${IFS}" + (home.path() / "pwned").string() + ")";
    EXPECT_FALSE(UrlOpener::shared().openURL("file:///etc/passwd"));
    EXPECT_TRUE(UrlOpener::shared().openURL(url));
    for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    ::setenv("PATH", oldPath.c_str(), 1);
    if (oldDisplay)
        ::setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(UrlOpener::shared().canOpenURL("https://example.org")); // no display, no browser
    UrlOpener::setShared(std::make_shared<RecordingUrlOpener>());

    EXPECT_EQ(readFile(out), "1|" + url + "|");
    EXPECT_FALSE(std::filesystem::exists(home.path() / "pwned"));
}
