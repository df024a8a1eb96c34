#include "Desktop/ChildProcess.h"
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

TEST_F(MirelProgramTest, WithoutADisplayItWritesTheFirstScreenAndSaysWhere)
{
    auto shots = home.path() / "shots";
    ChildProcess mirel(command({"--snapshots", shots.string(), "--open-url", "wx1234://oauth?code=s3cret"}), kNoDisplay);
    ASSERT_TRUE(mirel.started());
    EXPECT_EQ(mirel.wait(60), 0) << mirel.output();
    const std::string& out = mirel.output();
    EXPECT_NE(out.find("no display; running headless"), std::string::npos) << out;
    EXPECT_NE(out.find("server " + server.apiBase()), std::string::npos) << out;
    EXPECT_NE(out.find("wrote 1 screen to " + shots.string()), std::string::npos) << out;
    // The URL reached the app after launch; only its scheme is ever printed.
    EXPECT_NE(out.find("no handler for a wx1234: URL"), std::string::npos) << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos);

    auto image = driver::readPng(shots / "1-screen.png", 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 750);
    EXPECT_EQ(image->pixelHeight(), 1334);
    EXPECT_EQ(driver::pixelAt(*image, {5, 5}), Color::white());
    // The starting screen's touch check, untouched.
    EXPECT_EQ(driver::pixelAt(*image, {95, 376}), Color::rgb255(220, 220, 220));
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
