/*
 * Runs the whole application entry point inside the test process, with made-up command lines, and
 * judges each run by its exit status, the delegate's log and the PNG files it leaves. The factory
 * hands the entry point the fixture's own delegate, so a test can prepare it before the run and
 * inspect it afterwards. Status 0 is a finished run, even one whose wait ran out; 2 is a start
 * that was refused before launch; 1 is a run that launched but could not write its pictures.
 */
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Hosts/ApplicationMain.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace kit;

namespace {

// Puts the program name before the given words, as argv has it, and returns the entry point's
// status once the run is over.
int runMain(std::vector<std::string> words, DelegateFactory factory, const ApplicationEntry& entry = {})
{
    // This must come before the pointers are gathered: inserting moves the strings and would leave
    // earlier pointers dangling. The vector then stays untouched until the entry point returns.
    words.insert(words.begin(), "mirel");
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    return applicationMain(static_cast<int>(argv.size()), argv.data(), std::move(factory), entry);
}

// One window filled with a colour; it can switch to a second colour, and can be slow to be ready.
class ColourDelegate : public ApplicationDelegate {
public:
    // Null until launch makes the window, so code that runs earlier must put off using it.
    std::shared_ptr<Window> main;
    // Collects the lifecycle calls in order, each followed by a space except "terminate", which is
    // expected last.
    std::string log;
    bool ready = true;
    bool twoScreens = false;

    bool didFinishLaunching(Application&, const Json&) override
    {
        log += "launch ";
        main = std::make_shared<Window>();
        main->setBackgroundColor(Color::rgb255(200, 30, 30));
        main->makeKeyAndVisible();
        return true;
    }
    void didBecomeActive(Application&) override { log += "active "; }
    void willResignActive(Application&) override { log += "resign "; }
    void didEnterBackground(Application&) override { log += "background "; }
    void willTerminate(Application&) override { log += "terminate"; }
    std::shared_ptr<Window> window() const override { return main; }
    bool isReadyForSnapshot(Application&) override { return ready; }
    std::vector<SnapshotScreen> screensToSnapshot(Application& app) override
    {
        if (!twoScreens)
            return ApplicationDelegate::screensToSnapshot(app);
        // "red" has an empty action and shows the window as it stands; "blue" recolours it first.
        // The action captures this delegate, which the fixture keeps alive past the run.
        return {{"red", {}}, {"blue", [this] {
                     log += "show-blue ";
                     main->setBackgroundColor(Color::rgb255(30, 30, 200));
                 }}};
    }
};

// A file that cannot be read gives the clear colour, so the caller's comparison fails instead of a
// null image being read. One pixel is enough because the window is a single flat colour.
Color colourOf(const std::filesystem::path& png)
{
    auto image = driver::readPng(png);
    return image ? driver::pixelAt(*image, {10, 10}) : Color::clear();
}

class HeadlessHostTest : public ::testing::Test {
protected:
    // Must stay above the snapshot folder, whose initial value is built from it; members are
    // initialised in the order of declaration.
    test::TemporaryHome home;
    std::filesystem::path shots = home.path() / "shots";
    std::shared_ptr<ColourDelegate> delegate = std::make_shared<ColourDelegate>();
    // Returns the same delegate at each call, so its log adds up when a test runs the program more
    // than once.
    DelegateFactory factory = [this] { return delegate; };
};

TEST_F(HeadlessHostTest, WritesTheScreenAfterLaunchAndEndsTheApp)
{
    int status = runMain({"--headless", "--home", home.path().string(), "--snapshots", shots.string(), "--device", "320x480"}, factory);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(delegate->log, "launch active resign background terminate");
    auto png = shots / "1-screen.png";
    auto image = driver::readPng(png);
    // Stops the test here if there is no picture, since the next line reads through it.
    ASSERT_TRUE(image) << png;
    // The profile is 320 points wide, and at two pixels to the point that makes 640.
    EXPECT_EQ(image->pixelWidth(), 640) << "the device profile's pixels";
    EXPECT_EQ(colourOf(png), Color::rgb255(200, 30, 30));
}

TEST_F(HeadlessHostTest, WaitsUntilTheAppIsReadyThenShowsEachScreenInTurn)
{
    delegate->twoScreens = true;
    delegate->ready = false;
    // The app gets ready a moment after launch, with its content changed.
    ApplicationEntry entry;
    // Runs before launch, when the delegate has no window yet; the work is put off by 0.3 seconds
    // so that the window exists by then.
    entry.configure = [this](const LaunchArguments&) -> std::expected<void, std::string> {
        dispatchAfter(0.3, [this] {
            delegate->main->setBackgroundColor(Color::rgb255(30, 200, 30));
            delegate->ready = true;
        });
        return {};
    };
    // Without --headless, a program with no window host runs headless all the same.
    int status = runMain({"--home", home.path().string(), "--snapshots", shots.string(), "--wait", "5"}, factory, entry);
    EXPECT_EQ(status, 0);
    // Launch paints the window red, so green here can come just from the delayed work. The file
    // name joins the screen's place in the list and its name.
    EXPECT_EQ(colourOf(shots / "1-red.png"), Color::rgb255(30, 200, 30)) << "written once the app was ready";
    EXPECT_EQ(colourOf(shots / "2-blue.png"), Color::rgb255(30, 30, 200));
    // "show-blue" stands before "resign": the screens are shown while the app is still active.
    EXPECT_EQ(delegate->log, "launch active show-blue resign background terminate");
}

// Work set to happen once (a page shown a moment after its reply) is waited for; a repeating
// timer's rounds never end and are not: the run ends by finding the app idle, not at its limit,
// with the page shown.
TEST_F(HeadlessHostTest, WaitsForWorkSetToHappenOnceButNotForARepeatingTimer)
{
    // Kept outside the closure so that the timer can be cancelled after the run; it sits on the
    // shared main run loop and would go on ticking into later tests.
    TimerId ticking = 0;
    ApplicationEntry entry;
    entry.configure = [&](const LaunchArguments&) -> std::expected<void, std::string> {
        dispatchAfter(0.6, [this] { delegate->main->setBackgroundColor(Color::rgb255(30, 200, 30)); });
        ticking = RunLoop::main().addTimer(0.1, 0.1, [] {});
        return {};
    };
    // The run tells of a wait cut short on standard output, so the output is captured to look for
    // that message.
    testing::internal::CaptureStdout();
    // The limit is far above the 0.6 seconds of delayed work, so a run that used it up would be
    // waiting for the repeating timer.
    int status = runMain({"--headless", "--home", home.path().string(), "--snapshots", shots.string(), "--wait", "60"}, factory, entry);
    const std::string out = testing::internal::GetCapturedStdout();
    RunLoop::main().cancelTimer(ticking);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.find("still busy"), std::string::npos) << out;
    EXPECT_EQ(colourOf(shots / "1-screen.png"), Color::rgb255(30, 200, 30)) << "written once the page was shown";
}

TEST_F(HeadlessHostTest, GivesUpWaitingAfterTheLimitAndStillWrites)
{
    // Nothing sets this back to true, so the 0.2 second limit is what ends the wait.
    delegate->ready = false;
    int status = runMain({"--headless", "--home", home.path().string(), "--snapshots", shots.string(), "--wait", "0.2"}, factory);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(std::filesystem::exists(shots / "1-screen.png"));
}

TEST_F(HeadlessHostTest, BadStartsEndWithAClearStatusAndLaunchNothing)
{
    auto file = home.path() / "a-file";
    // One plain file serves two failures: as the home folder itself, and further down as the
    // parent of a folder that then cannot be made.
    std::ofstream(file) << "x";
    EXPECT_EQ(runMain({"--headless", "--home", file.string()}, factory), 2) << "a home that is a file";
    EXPECT_EQ(runMain({"--headless", "--device", "tablet"}, factory), 2);
    ApplicationEntry refusing;
    refusing.configure = [](const LaunchArguments&) -> std::expected<void, std::string> { return std::unexpected("bad config"); };
    EXPECT_EQ(runMain({"--headless", "--home", home.path().string()}, factory, refusing), 2);
    // The log is shared by the three runs above, so an empty one shows that none of them reached
    // launch.
    EXPECT_EQ(delegate->log, "");
    // A folder for the pictures that cannot be made.
    EXPECT_EQ(runMain({"--headless", "--home", home.path().string(), "--snapshots", (file / "sub").string()}, factory), 1);
    // Exactly one run's worth of calls: the app went through its full life although its pictures
    // could not be written.
    EXPECT_EQ(delegate->log, "launch active resign background terminate");
}

TEST_F(HeadlessHostTest, WindowHostThatCannotOpenFallsBackToHeadless)
{
    ApplicationEntry entry;
    bool asked = false;
    // A null host means that no window can be opened, with the reason passed back through the
    // string. The flag proves that the host was asked for and not skipped.
    entry.makeWindowHost = [&](const LaunchArguments&, std::string& whyNot) -> std::unique_ptr<ApplicationHost> {
        asked = true;
        whyNot = "no video";
        return nullptr;
    };
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Leaves out --headless, as otherwise there would be no reason to try a window host at all.
    int status = runMain({"--home", home.path().string(), "--snapshots", shots.string()}, factory, entry);
    ::unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(std::filesystem::exists(shots / "1-screen.png"));
}

} // namespace
