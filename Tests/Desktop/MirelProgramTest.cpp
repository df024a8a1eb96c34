#include "Support/ChildProcess.h"
#include "Kit/Testing/Snapshot.h"
#include "Server/SampleServer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kit;
using kit::test::ChildProcess;

namespace {
// No display at all: the program must find out for itself that it runs headless.
const std::map<std::string, std::optional<std::string>> kNoDisplay = {
    {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
}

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
    ChildProcess mirel(command({"--snapshots", shots.string(), "--open-url", "wx1234://oauth?code=s3cret"}), kNoDisplay);
    ASSERT_TRUE(mirel.started());
    EXPECT_EQ(mirel.wait(60), 0) << mirel.output();
    const std::string& out = mirel.output();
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
    EXPECT_EQ(driver::pixelAt(*tab, {5, 660}), Color::white()) << "the tab bar's white strip";
    EXPECT_GT(driver::differenceRatio(*start, *tab), 0.5) << "the guide covers the shell at first";
    for (const char* name : {"2-guide.png", "4-tab1.png", "5-tab2.png", "6-tab3.png", "7-tab4.png"})
        EXPECT_TRUE(std::filesystem::exists(shots / name)) << name;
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
