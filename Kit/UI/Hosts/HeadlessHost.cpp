/*
 * Drives a launched app with no window, turning the main loop by hand and drawing its screens into
 * PNG files. The run waits for quiet once for the first pages and again after bringing a further
 * screen forward, then renders, encodes and writes that screen. The app may end itself during a
 * wait, so its terminated state is looked at again before work goes on. A folder that can't be
 * made stops the run, while a failed picture costs just that picture and turns the exit status to
 * 1.
 */
#include "Kit/UI/Hosts/HeadlessHost.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/HttpClient.h"
#include "Kit/UI/Hosts/Application.h"
#include "Kit/UI/Hosts/ApplicationMain.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/ViewAnimation.h"

#include <chrono>
#include <cstdio>

namespace kit {

namespace {

// How long everything must stay still before the screen counts as loaded: long enough for a
// reply's completion to start the next request or picture it leads to.
constexpr double kQuietSeconds = 0.25;
// After bringing a further screen forward, the longest wait for it.
constexpr double kScreenWaitSeconds = 2.0;

// Steady time, so a change of the wall clock can't stretch or cut a wait. The number has meaning
// only as a difference between two calls.
double realNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The index keeps screens with equal names apart and the files in order: index 2 with the name
// "list" gives "2-list.png". A name that isSafeFileName refuses becomes "2-screen.png", so it
// can't lead out of the folder.
std::string fileNameFor(std::size_t index, const std::string& name)
{
    std::string stem = isSafeFileName(name) ? name : "screen";
    return std::to_string(index) + "-" + stem + ".png";
}

} // namespace

HeadlessHost::HeadlessHost(LaunchArguments arguments)
    : m_arguments(std::move(arguments))
{
}

bool HeadlessHost::waitUntilQuiet(Application& app, double seconds)
{
    double deadline = realNow() + seconds;
    double quietSince = -1;
    auto& loop = RunLoop::main();
    for (;;) {
        // The loop turns before the first test, so work already queued gets a chance to run even
        // when `seconds` is 0. Short turns of 0.02 s keep the quiet test frequent.
        loop.waitAndRun(0.02);
        if (app.isTerminated())
            return false;
        double now = realNow();
        auto delegate = app.delegate();
        // Work set to happen once before the wait ends (a page shown after a moment) is waited
        // for; a repeating timer's rounds never end, so they are not.
        bool quiet = HttpClient::shared().activeCount() == 0 && !ViewAnimation::hasActiveAnimations()
            && (!delegate || delegate->isReadyForSnapshot(app)) && loop.secondsUntilNextTimer() > 0
            && loop.secondsUntilNextOneShotTimer() > deadline - now;
        // Busy work resets the mark, so the 0.25 s must pass unbroken: quiet at 1.00 s, a request
        // at 1.10 s and quiet again from 1.40 s gives true at about 1.65 s.
        if (!quiet)
            quietSince = -1;
        else if (quietSince < 0)
            quietSince = now;
        else if (now - quietSince >= kQuietSeconds)
            return true;
        if (now >= deadline)
            return false;
    }
}

int HeadlessHost::run(Application& app)
{
    if (m_arguments.exitAfterFirstFrame) {
        Renderer renderer;
        renderer.renderScreen();
        std::printf("%s: first frame after %.1f ms\n", m_arguments.program.c_str(), secondsSinceProcessStart() * 1000);
        std::fflush(stdout);
        app.terminate();
        return 0;
    }

    // A false answer also comes from an app that ended during the wait, which is not worth a
    // message.
    if (!waitUntilQuiet(app, m_arguments.waitSeconds) && !app.isTerminated())
        std::printf("%s: still busy after %g s; the screens show what had arrived by then\n", m_arguments.program.c_str(),
            m_arguments.waitSeconds);
    if (app.isTerminated())
        return 0;

    auto folder = m_arguments.snapshotFolder();
    std::error_code ec = createPrivateDirectories(folder);
    if (ec) {
        std::fprintf(stderr, "%s: cannot make the folder %s: %s\n", m_arguments.program.c_str(), folder.c_str(), ec.message().c_str());
        app.terminate();
        return 1;
    }

    int status = 0;
    auto delegate = app.delegate();
    std::vector<SnapshotScreen> screens = delegate ? delegate->screensToSnapshot(app) : std::vector<SnapshotScreen>{};
    Renderer renderer;
    for (std::size_t i = 0; i < screens.size() && !app.isTerminated(); ++i) {
        if (screens[i].show) {
            screens[i].show();
            // The answer is not used: a screen still busy after its wait is drawn as it stands.
            waitUntilQuiet(app, kScreenWaitSeconds);
        }
        auto png = PngCodec::encode(renderer.renderScreen());
        auto path = folder / fileNameFor(i + 1, screens[i].name);
        // An encoding error is passed on as a write error, so both end in the same report below,
        // and the next screen still gets its turn.
        auto written = png ? writeFileAtomically(path, *png) : std::unexpected(png.error());
        if (!written) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", m_arguments.program.c_str(), path.c_str(), written.error().c_str());
            status = 1;
            continue;
        }
        m_written.push_back(path);
    }
    app.terminate();

    if (m_written.empty() && screens.empty())
        std::printf("%s: headless: the app named no screens to write\n", m_arguments.program.c_str());
    else
        std::printf("%s: headless: wrote %zu screen%s to %s\n", m_arguments.program.c_str(), m_written.size(),
            m_written.size() == 1 ? "" : "s", folder.c_str());
    for (const auto& path : m_written)
        std::printf("  %s\n", path.filename().c_str());
    std::fflush(stdout);
    return status;
}

} // namespace kit
