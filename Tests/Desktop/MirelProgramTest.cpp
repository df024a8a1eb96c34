#include "Kit/Testing/Snapshot.h"
#include "Server/SampleServer.h"
#include "Support/ChildProcess.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kit;
using kit::test::ChildProcess;
using kit::test::kNoDisplay;

class MirelProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto found = kit::test::builtProgram("mirel");
        if (!found)
            GTEST_SKIP() << "the mirel program is not built (SDL2 missing?)";
        program = found->string();
        ASSERT_GT(server.start(0), 0);
    }
    std::vector<std::string> command(std::vector<std::string> extra)
    {
        std::vector<std::string> argv {program, "--home", home.path().string(), "--api", server.apiBase()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }
    test::TemporaryHome home;
    mirel::server::SampleServer server;
    std::string program;
};

TEST_F(MirelProgramTest, WithoutADisplayItWritesTheFirstScreensAndSaysWhere)
{
    auto shots = home.path() / "shots";
    // A wait far beyond what the first pages take: the run says it is still busy only if it
    // never found the app idle once they were in (nothing moving, no request under way).
    ChildProcess mirel(command({"--snapshots", shots.string(), "--wait", "60", "--open-url", "wx1234://oauth?code=s3cret"}), kNoDisplay);
    ASSERT_TRUE(mirel.started());
    EXPECT_EQ(mirel.wait(120), 0) << mirel.output();
    const std::string& out = mirel.output();
    EXPECT_EQ(out.find("still busy"), std::string::npos) << out;
    EXPECT_NE(out.find("no display; running headless"), std::string::npos) << out;
    EXPECT_NE(out.find("server " + server.apiBase()), std::string::npos) << out;
    // A newcomer: the start, the guide's last page, then each of the five tabs.
    EXPECT_NE(out.find("wrote 7 screens to " + shots.string()), std::string::npos) << out;
    // The URL reached the app after launch (nothing takes it); its secret is never printed.
    EXPECT_EQ(out.find("s3cret"), std::string::npos);

    auto start = driver::readPng(shots / "1-start.png", 2);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->pixelWidth(), 750);
    EXPECT_EQ(start->pixelHeight(), 1334);
    auto tab = driver::readPng(shots / "3-tab0.png", 2);
    ASSERT_TRUE(tab);
    EXPECT_EQ(driver::pixelAt(*tab, {5, 40}), Color::rgb255(65, 190, 115)) << "the green navigation bar";
    EXPECT_EQ(driver::pixelAt(*tab, {5, 100}), Color::white()) << "the square's first page (its pinned rows), not the empty list";
    EXPECT_EQ(driver::pixelAt(*tab, {5, 660}), Color::white()) << "the tab bar's white strip";
    EXPECT_GT(driver::differenceRatio(*start, *tab), 0.5) << "the guide covers the shell at first";
    for (const char* name : {"2-guide.png", "4-tab1.png", "5-tab2.png", "6-tab3.png", "7-tab4.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / name)) << name;
}

// With MIREL_SNAPSHOT_THREAD set, the run ends on a picture duel's thread opened from the square:
// one screen more, drawn after the thread's own requests.
TEST_F(MirelProgramTest, TheThreadSwitchAddsAPictureDuelsThread)
{
    server.recordRequests();
    auto shots = home.path() / "shots";
    auto environment = kNoDisplay;
    environment["MIREL_SNAPSHOT_THREAD"] = "1";
    ChildProcess mirel(command({"--snapshots", shots.string()}), environment);
    ASSERT_TRUE(mirel.started());
    EXPECT_EQ(mirel.wait(90), 0) << mirel.output();
    EXPECT_NE(mirel.output().find("wrote 8 screens to " + shots.string()), std::string::npos) << mirel.output();
    bool threadAsked = false;
    for (const auto& request : server.requests())
        threadAsked = threadAsked || request.path.find("/theme/topic/") != std::string::npos;
    EXPECT_TRUE(threadAsked) << "the thread's floors were asked for";
    auto square = driver::readPng(shots / "3-tab0.png", 2);
    auto thread = driver::readPng(shots / "8-thread.png", 2);
    ASSERT_TRUE(square && thread);
    EXPECT_GT(driver::differenceRatio(*square, *thread), 0.3) << "the thread, not the square";
}

TEST_F(MirelProgramTest, BadOptionsAndConfigurationStopTheStart)
{
    auto broken = home.path() / "broken.json";
    std::ofstream(broken) << "{\"api_base\": ";
    const std::vector<std::vector<std::string>> cases = {
        {program, "--api", "ftp://example"},
        {program, "--config", broken.string()},
        {program, "--config", (home.path() / "missing.json").string()},
        {program, "--device", "watch"},
        {program, "--no-such-option"},
    };
    for (auto argv : cases) {
        argv.insert(argv.begin() + 1, {"--home", home.path().string(), "--headless"});
        ChildProcess mirel(argv, kNoDisplay);
        EXPECT_EQ(mirel.wait(30), 2) << argv.back();
        EXPECT_EQ(mirel.output().find("wrote"), std::string::npos);
    }
    ChildProcess help({program, "--help"}, kNoDisplay);
    EXPECT_EQ(help.wait(30), 0);
    EXPECT_NE(help.output().find("--open-url URL"), std::string::npos);
}

TEST_F(MirelProgramTest, ExitAfterFirstFrameSaysWhenTheFrameWasDrawn)
{
    ChildProcess mirel(command({"--headless", "--exit-after-first-frame"}), kNoDisplay);
    EXPECT_TRUE(mirel.waitForLine("first frame after", 60)) << mirel.output();
    EXPECT_EQ(mirel.wait(30), 0);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Snapshots")) << "no screens are written";
}

// Under a file size limit (a shell's ulimit -f, a service's) a write past it fails, said as any
// failed write is, and the app goes on to its end: it is not ended by the signal the kernel
// sends for it (a turned camera photo's key sets hundreds of megabytes aside in a scratch file).
TEST_F(MirelProgramTest, AFileSizeLimitFailsTheWriteNotTheApp)
{
    auto shots = home.path() / "shots";
    ChildProcess mirel({"/bin/sh", "-c", "ulimit -f 8 && exec \"$1\" --home \"$2\" --api \"$3\" --headless --wait 0 --snapshots \"$4\" 2>&1", "sh",
                           program, home.path().string(), server.apiBase(), shots.string()},
        kNoDisplay);
    const auto status = mirel.wait(120);
    ASSERT_TRUE(status) << mirel.output();
    EXPECT_EQ(*status, 1) << "a failed run, not one ended by a signal: " << mirel.output();
    EXPECT_NE(mirel.output().find("cannot write " + (shots / "1-start.png").string() + ": write failed: File too large"), std::string::npos)
        << mirel.output();
}

// A home the app cannot keep its files in stops the start with a message and status 2, instead
// of a run that stores neither settings nor session: a file where a folder should be, and, where
// the machine lets a test mount a disk of its own, a read-only disk and a full one.
TEST_F(MirelProgramTest, AHomeItCannotWriteInStopsTheStart)
{
    auto run = [&](const std::string& shellLine, const std::filesystem::path& appHome, bool ownMounts = false) {
        // The shell line gets the program as $1 and the home as $2; standard error is read too.
        auto environment = kNoDisplay;
        if (ownMounts)
            environment["ASAN_OPTIONS"] = "detect_leaks=0"; // the leak checker cannot stop threads inside the namespace
        ChildProcess mirel({"/bin/sh", "-c", shellLine + " 2>&1", "sh", program, appHome.string(), server.apiBase()}, environment);
        auto status = mirel.wait(60);
        return std::make_pair(status, mirel.output());
    };
    const std::string start = "exec \"$1\" --home \"$2\" --api \"$3\" --headless --wait 0";

    auto blocked = home.path() / "blocked";
    std::filesystem::create_directories(blocked);
    std::ofstream(blocked / "Library") << "not a folder";
    auto [status, said] = run(start, blocked);
    EXPECT_EQ(status, 2) << said;
    EXPECT_NE(said.find("cannot use " + blocked.string() + " as the app's home"), std::string::npos) << said;
    EXPECT_EQ(said.find("wrote"), std::string::npos);

    if (!ChildProcess::capture({"unshare", "-rm", "sh", "-c", "mount -t tmpfs tmpfs /tmp && echo mounted"}).value_or("").starts_with("mounted"))
        GTEST_SKIP() << "this machine lets no test mount a disk of its own";
    auto disk = home.path() / "disk";
    std::filesystem::create_directories(disk);
    struct Case {
        const char* name;
        std::string mount;
        const char* reason;
    } cases[] = {
        {"read-only", "mount -t tmpfs -o ro,size=1m tmpfs \"$2\"", "Read-only file system"},
        {"full", "mount -t tmpfs -o size=64k tmpfs \"$2\" && mkdir \"$2/Library\" && (dd if=/dev/zero of=\"$2/fill\" bs=4k 2>/dev/null; true)",
            "No space left on device"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [status, said] = run("unshare -rm sh -c '" + c.mount + " && " + start + "' sh \"$1\" \"$2\" \"$3\"", disk, true);
        EXPECT_EQ(status, 2) << said;
        EXPECT_NE(said.find("as the app's home"), std::string::npos) << said;
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    }
}
