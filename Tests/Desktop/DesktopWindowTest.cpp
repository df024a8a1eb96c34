#include "Support/ChildProcess.h"
#include "Kit/Testing/Snapshot.h"
#include "Server/SampleServer.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <cstdlib>
#include <regex>
#include <thread>

using namespace kit;
using kit::test::ChildProcess;

namespace {

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Geometry> parseGeometry(const std::string& text)
{
    std::smatch position, size;
    static const std::regex positionRe(R"(Position: (-?\d+),(-?\d+))"), sizeRe(R"(Geometry: (\d+)x(\d+))");
    if (!std::regex_search(text, position, positionRe) || !std::regex_search(text, size, sizeRe))
        return std::nullopt;
    return Geometry {std::stoi(position[1]), std::stoi(position[2]), std::stoi(size[1]), std::stoi(size[2])};
}

bool near(const Color& a, const Color& b, int tolerance = 6)
{
    return std::abs(a.red255() - b.red255()) <= tolerance && std::abs(a.green255() - b.green255()) <= tolerance
        && std::abs(a.blue255() - b.blue255()) <= tolerance;
}

} // namespace

// The real window on a virtual X display: it opens scaled to fit the display, a click of the
// X pointer on the tab bar switches the tab, and a screenshot shows the new page.
TEST(DesktopWindowTest, ClickOnATabSwitchesThePageOnScreen)
{
    for (const char* tool : {"Xvfb", "xdotool", "import"})
        if (!ChildProcess::which(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
    auto program = kit::test::builtProgram("mirel");
    if (!program)
        GTEST_SKIP() << "the mirel program is not built (SDL2 missing?)";

    test::TemporaryHome home;
    mirel::server::SampleServer server;
    ASSERT_GT(server.start(0), 0);

    // Xvfb picks a free display and writes its number to its output. The display is smaller
    // than the phone's 750 × 1334 pixels, so the window has to shrink to fit.
    ChildProcess xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.started());
    auto number = xvfb.waitForLine("", 20);
    ASSERT_TRUE(number && !number->empty()) << "Xvfb did not start";
    std::string display = ":" + *number;
    const std::map<std::string, std::optional<std::string>> env = {
        {"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"}};

    // A user who has been through the first-launch guide: the tabs take the clicks.
    std::filesystem::create_directories(home.path() / "Library/Preferences");
    std::ofstream(home.path() / "Library/Preferences/defaults.json") << R"({"isFirstLaunch": true})";

    ChildProcess mirel({program->string(), "--home", home.path().string(), "--api", server.apiBase()}, env);
    auto opened = mirel.waitForLine("in a ", 30);
    ASSERT_TRUE(opened) << mirel.output();
    EXPECT_NE(opened->find("(53%)"), std::string::npos) << *opened;

    std::optional<std::string> id;
    for (int i = 0; i < 100 && !id; ++i) {
        if (auto found = ChildProcess::capture({"xdotool", "search", "--name", "^Mirel$"}, env); found && !found->empty())
            id = found->substr(0, found->find('\n'));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(id) << "the window did not appear";
    auto geometryText = ChildProcess::capture({"xdotool", "getwindowgeometry", *id}, env);
    ASSERT_TRUE(geometryText);
    auto geometry = parseGeometry(*geometryText);
    ASSERT_TRUE(geometry) << *geometryText;
    EXPECT_LT(geometry->height, 768);
    EXPECT_NEAR(static_cast<double>(geometry->width) / geometry->height, 375.0 / 667.0, 0.01);

    // The colour of one screen point (in the phone's points) as the display shows it.
    double scale = geometry->width / 375.0;
    auto shot = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots" / "desktop-window-tab.png";
    std::filesystem::create_directories(shot.parent_path());
    auto colourAt = [&](double x, double y) -> std::optional<Color> {
        if (!ChildProcess::capture({"import", "-window", "root", shot.string()}, env))
            return std::nullopt;
        auto image = driver::readPng(shot);
        if (!image)
            return std::nullopt;
        return driver::pixelAt(*image, {geometry->x + x * scale, geometry->y + y * scale});
    };
    auto waitForColour = [&](double x, double y, const Color& wanted) {
        std::optional<Color> seen;
        for (int attempt = 0; attempt < 50; ++attempt) {
            seen = colourAt(x, y);
            if (seen && near(*seen, wanted))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "at " << x << "," << y << " seen "
                      << (seen ? std::to_string(seen->red255()) + "," + std::to_string(seen->green255()) + "," + std::to_string(seen->blue255())
                               : std::string("nothing"))
                      << "; screenshot " << shot;
        return false;
    };

    // The first tab, the duel square: its empty list area under the green bar. The about
    // page's icon will stand where this grey is.
    const Color listGrey = Color::rgb255(245, 245, 245), green = Color::rgb255(65, 190, 115);
    EXPECT_TRUE(waitForColour(187.5, 200, listGrey));
    EXPECT_TRUE(waitForColour(5, 40, green)) << "the navigation bar";

    // A click on "关于", the fifth item of the tab bar, shows the about page.
    int clickX = static_cast<int>(4.5 * 75 * scale), clickY = static_cast<int>((667 - 30) * scale);
    ASSERT_TRUE(ChildProcess::capture({"xdotool", "mousemove", "--window", *id, std::to_string(clickX), std::to_string(clickY), "click", "1"}, env));
    EXPECT_TRUE(waitForColour(187.5, 200, green)) << "the about page's icon";
    std::printf("screenshot: %s\n", shot.c_str());

    // Asked to stop, the app ends its life cycle and exits cleanly.
    mirel.signal(SIGTERM);
    EXPECT_EQ(mirel.wait(20), 0) << mirel.output();
    xvfb.signal(SIGTERM);
    xvfb.wait(10);
}
