#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Testing/Snapshot.h"
#include "Support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>

namespace kit::test {

// The app program in its real window on a virtual X display (Xvfb), driven by the X pointer and
// keyboard (xdotool) and watched through screenshots (ImageMagick's import). Positions are in
// the phone's points; the window is scaled to fit the display.
class DesktopSession {
public:
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };

    // Why a window test cannot run here (a tool or the program is missing), or nothing.
    static std::optional<std::string> missingTool()
    {
        for (const char* tool : {"Xvfb", "xdotool", "import"})
            if (!ChildProcess::which(tool))
                return std::string(tool) + " is not installed (scripts/deps installs it)";
        if (!builtProgram("mirel"))
            return std::string("the mirel program is not built (SDL2 missing?)");
        return std::nullopt;
    }

    static std::optional<Geometry> parseGeometry(const std::string& text)
    {
        std::smatch position, size;
        static const std::regex positionRe(R"(Position: (-?\d+),(-?\d+))"), sizeRe(R"(Geometry: (\d+)x(\d+))");
        if (!std::regex_search(text, position, positionRe) || !std::regex_search(text, size, sizeRe))
            return std::nullopt;
        return Geometry {std::stoi(position[1]), std::stoi(position[2]), std::stoi(size[1]), std::stoi(size[2])};
    }

    static bool near(const Color& a, const Color& b, int tolerance = 6)
    {
        return std::abs(a.red255() - b.red255()) <= tolerance && std::abs(a.green255() - b.green255()) <= tolerance
            && std::abs(a.blue255() - b.blue255()) <= tolerance;
    }

    static std::string describe(const std::optional<Color>& c)
    {
        return c ? std::to_string(c->red255()) + "," + std::to_string(c->green255()) + "," + std::to_string(c->blue255()) : "nothing";
    }

    // Starts Xvfb (a display smaller than the phone's 750 × 1334 pixels, so the window has to
    // shrink to fit) and the app with `home` as its home, against the API at `apiBase`, as a
    // user who has been through the first-launch guide. `defaults` are the user defaults the app
    // starts with (a JSON object); `appEnvironment` is added to the app's environment only.
    // Check ok() before use.
    DesktopSession(const std::filesystem::path& home, const std::string& apiBase, const std::string& screenshotName,
        const std::string& defaults = R"({"isFirstLaunch": true})", const Environment& appEnvironment = {})
    {
        m_xvfb = std::make_unique<ChildProcess>(std::vector<std::string> {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!m_xvfb->started()) {
            fail("Xvfb did not start");
            m_noXServer = true;
            return;
        }
        auto number = m_xvfb->waitForLine("", 20);
        if (!number || number->empty()) {
            fail("Xvfb did not give its display: " + m_xvfb->output());
            m_noXServer = true;
            return;
        }
        env = {{"DISPLAY", ":" + *number}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"}};

        std::filesystem::create_directories(home / "Library/Preferences");
        std::ofstream(home / "Library/Preferences/defaults.json") << defaults;

        Environment forApp = env;
        for (const auto& [name, value] : appEnvironment)
            forApp[name] = value;
        app = std::make_unique<ChildProcess>(
            std::vector<std::string> {builtProgram("mirel")->string(), "--home", home.string(), "--api", apiBase}, forApp);
        opened = app->waitForLine("in a ", 30);
        if (!opened) {
            fail("the app did not open its window: " + app->output());
            return;
        }

        for (int i = 0; i < 100 && windowId.empty(); ++i) {
            if (auto found = ChildProcess::capture({"xdotool", "search", "--name", "^Mirel$"}, env); found && !found->empty())
                windowId = found->substr(0, found->find('\n'));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (windowId.empty()) {
            fail("the window did not appear");
            return;
        }
        auto text = ChildProcess::capture({"xdotool", "getwindowgeometry", windowId}, env);
        auto parsed = text ? parseGeometry(*text) : std::nullopt;
        if (!parsed) {
            fail("no window geometry: " + text.value_or(""));
            return;
        }
        geometry = *parsed;
        scale = geometry.width / 375.0;
        screenshot = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "screenshots" / screenshotName;
        std::filesystem::create_directories(screenshot.parent_path());
    }

    ~DesktopSession()
    {
        if (app)
            app->signal(SIGTERM), app->wait(20);
        if (m_xvfb)
            m_xvfb->signal(SIGTERM), m_xvfb->wait(10);
    }

    bool ok() const { return m_error.empty(); }
    // No X server could start here: a window test has nothing to run on.
    bool noXServer() const { return m_noXServer; }
    const std::string& error() const { return m_error; }

    // The colour of one point as the display shows it (a fresh screenshot).
    std::optional<Color> colourAt(double x, double y)
    {
        if (!ChildProcess::capture({"import", "-window", "root", screenshot.string()}, env))
            return std::nullopt;
        auto image = driver::readPng(screenshot);
        if (!image)
            return std::nullopt;
        return driver::pixelAt(*image, {geometry.x + x * scale, geometry.y + y * scale});
    }

    // Polls screenshots until the point shows a colour that `accept` takes, for up to `seconds`.
    bool waitForColour(double x, double y, const std::function<bool(const Color&)>& accept, double seconds, std::optional<Color>* seen = nullptr)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::optional<Color> last; // the last colour read, accepted or not, for the failure message
        bool accepted = false;
        do {
            if (auto read = colourAt(x, y)) {
                last = read;
                accepted = accept(*read);
            }
            if (!accepted)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (!accepted && std::chrono::steady_clock::now() < end);
        if (seen)
            *seen = last;
        return accepted;
    }

    bool waitForColour(double x, double y, const Color& wanted, double seconds = 5)
    {
        std::optional<Color> seen;
        if (waitForColour(x, y, [&](const Color& c) { return near(c, wanted); }, seconds, &seen))
            return true;
        ADD_FAILURE() << "at " << x << "," << y << " seen " << describe(colourAt(x, y)) << "; screenshot " << screenshot;
        return false;
    }

    // A click of the X pointer at a point.
    bool click(double x, double y)
    {
        const int px = static_cast<int>(x * scale), py = static_cast<int>(y * scale);
        return ChildProcess::capture({"xdotool", "mousemove", "--window", windowId, std::to_string(px), std::to_string(py), "click", "1"}, env)
            .has_value();
    }

    // Types text with the X keyboard into the focused window.
    bool type(const std::string& text)
    {
        return ChildProcess::capture({"xdotool", "type", "--window", windowId, "--delay", "40", text}, env, 30).has_value();
    }

    Environment env;
    std::unique_ptr<ChildProcess> app;
    std::optional<std::string> opened; // the app's line saying how it opened its window
    std::string windowId;
    Geometry geometry;
    double scale = 1;
    std::filesystem::path screenshot;

private:
    void fail(std::string why) { m_error = std::move(why); }

    std::unique_ptr<ChildProcess> m_xvfb;
    std::string m_error;
    bool m_noXServer = false;
};

} // namespace kit::test
