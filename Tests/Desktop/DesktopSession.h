#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Testing/Snapshot.h"
#include "Support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace kit::test {

// How much time a wait has given the programs it waits on: the wall clock, less the time their
// threads were ready to run but kept off a processor by other work (the kernel's run-queue delay
// of each thread, /proc/<pid>/task/<tid>/schedstat). On a loaded or sanitized machine a wait thus
// lasts as long as the programs need to get their turns; on an idle one it is the wall clock, so
// a screen that never comes still fails in its time. The delays of several threads are added
// (up to the interval between two readings), which errs on the side of waiting longer.
class ProgressClock {
public:
    // `processes` are the programs waited on; `withThisProcess` adds this process's other
    // threads (a server serving them), but not the calling thread, whose own work is the
    // waiting.
    explicit ProgressClock(std::vector<pid_t> processes, bool withThisProcess)
        : m_processes(std::move(processes))
        , m_self(withThisProcess ? ::getpid() : 0)
        , m_caller(static_cast<pid_t>(::syscall(SYS_gettid)))
        , m_start(std::chrono::steady_clock::now())
        , m_last(m_start)
    {
        heldBack();
    }

    // The programs' own time since the clock started, in seconds.
    double elapsed()
    {
        const auto now = std::chrono::steady_clock::now();
        const double interval = std::chrono::duration<double>(now - m_last).count();
        m_last = now;
        m_own += interval - std::min(interval, heldBack());
        return m_own;
    }

    double wallSeconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count(); }

    // True once the programs have had `seconds` of their own time, or once the wall clock has run
    // far past it (a machine so starved that they hardly ever run must not hold a test for ever).
    bool expired(double seconds) { return elapsed() >= seconds || wallSeconds() >= std::max(120.0, 10 * seconds); }

    std::string describe()
    {
        elapsed();
        std::ostringstream text;
        text.precision(3);
        text << m_own << " s of the programs' own time, " << wallSeconds() << " s on the clock";
        return text.str();
    }

private:
    // The run-queue delay the threads gained since the last reading, in seconds.
    double heldBack()
    {
        double gained = 0;
        auto add = [&](pid_t pid, bool skipCaller) {
            std::error_code error;
            for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end; !error && task != end;
                 task.increment(error)) {
                const auto tid = static_cast<pid_t>(std::atol(task->path().filename().c_str()));
                if (skipCaller && tid == m_caller)
                    continue;
                unsigned long long running = 0, waiting = 0;
                if (!(std::ifstream(task->path() / "schedstat") >> running >> waiting))
                    continue;
                auto& last = m_delays[{pid, tid}];
                if (waiting > last)
                    gained += static_cast<double>(waiting - last) / 1e9;
                last = waiting;
            }
        };
        for (pid_t pid : m_processes)
            if (pid > 0)
                add(pid, false);
        if (m_self)
            add(m_self, true);
        return gained;
    }

    std::vector<pid_t> m_processes;
    pid_t m_self;
    pid_t m_caller;
    std::map<std::pair<pid_t, pid_t>, unsigned long long> m_delays;
    std::chrono::steady_clock::time_point m_start, m_last;
    double m_own = 0;
};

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
        auto opening = progressClock();
        // Read in short steps, so that the app's own time is what runs out; a line already read
        // stays in the output, and an app that has ended gives nothing more.
        while (!(opened = app->waitForLine("in a ", 0.1)) && !app->wait(0) && !opening.expired(30)) {
        }
        if (!opened) {
            fail("the app did not open its window (" + opening.describe() + "): " + app->output());
            return;
        }

        auto appearing = progressClock();
        do {
            if (auto found = ChildProcess::capture({"xdotool", "search", "--name", "^Mirel$"}, env); found && !found->empty())
                windowId = found->substr(0, found->find('\n'));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (windowId.empty() && !appearing.expired(10));
        if (windowId.empty()) {
            fail("the window did not appear (" + appearing.describe() + ")");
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

    // A clock of the app's progress (see ProgressClock): the app, the X server that shows its
    // frames, and this process's threads other than the caller's (a sample server the app talks
    // to runs in them).
    ProgressClock progressClock() const { return ProgressClock({app ? app->pid() : 0, m_xvfb ? m_xvfb->pid() : 0}, true); }

    // Polls screenshots until the point shows a colour that `accept` takes, for up to `seconds`
    // of the app's own time (progressClock()): a loaded machine makes the wait longer, not fail.
    bool waitForColour(double x, double y, const std::function<bool(const Color&)>& accept, double seconds, std::optional<Color>* seen = nullptr)
    {
        auto clock = progressClock();
        std::optional<Color> last; // the last colour read, accepted or not, for the failure message
        bool accepted = false;
        do {
            if (auto read = colourAt(x, y)) {
                last = read;
                accepted = accept(*read);
            }
            if (!accepted)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (!accepted && !clock.expired(seconds));
        if (seen)
            *seen = last;
        lastWait = clock.describe();
        return accepted;
    }

    bool waitForColour(double x, double y, const Color& wanted, double seconds = 5)
    {
        std::optional<Color> seen;
        if (waitForColour(x, y, [&](const Color& c) { return near(c, wanted); }, seconds, &seen))
            return true;
        ADD_FAILURE() << "at " << x << "," << y << " wanted " << describe(wanted) << ", seen " << describe(seen) << " after " << lastWait
                      << ", " << describe(colourAt(x, y)) << " now; screenshot " << screenshot;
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
    std::string lastWait; // how long the last waitForColour waited, by the app's clock and the wall's

private:
    void fail(std::string why) { m_error = std::move(why); }

    std::unique_ptr<ChildProcess> m_xvfb;
    std::string m_error;
    bool m_noXServer = false;
};

} // namespace kit::test
