/*
 * Takes a program from its command line to its exit status. The order matters: the home folder is
 * settled and checked before the settings are reloaded, the screen and the program's own
 * configuration come before the host is chosen, and the delegate is launched before the host runs.
 * Setup errors return 2, a missing delegate returns 1, and otherwise the host's status counts
 * unless storing data failed.
 */
#include "Kit/UI/Hosts/ApplicationMain.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/KeptFiles.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/UI/Hosts/HeadlessHost.h"
#include "Kit/UI/Views/Screen.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kit {

namespace {

// Taken while the program's statics are made, before main() runs.
const auto g_processStart = std::chrono::steady_clock::now();

// A variable that is set but empty counts as not set.
bool named(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

} // namespace

// Uses the steady clock, so a change of the system time does not alter the result.
double secondsSinceProcessStart()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - g_processStart).count();
}

bool environmentHasDisplay() { return named("DISPLAY") || named("WAYLAND_DISPLAY") || named("SDL_VIDEODRIVER"); }

int applicationMain(int argc, char** argv, DelegateFactory makeDelegate, const ApplicationEntry& entry)
{
    auto arguments = parseLaunchArguments(argc, argv);
    if (!arguments) {
        // The parsed arguments are not available after an error, so the name comes from argv,
        // which may be empty.
        std::string program = argc > 0 && argv[0] ? std::filesystem::path(argv[0]).filename().string() : "mirel";
        std::fprintf(stderr, "%s: %s\n(%s --help lists the options)\n", program.c_str(), arguments.error().c_str(), program.c_str());
        return 2;
    }
    if (arguments->help) {
        std::fputs(launchUsage(arguments->program).c_str(), stdout);
        return 0;
    }
    return applicationMain(*arguments, std::move(makeDelegate), entry);
}

int applicationMain(const LaunchArguments& arguments, DelegateFactory makeDelegate, const ApplicationEntry& entry)
{
    const char* program = arguments.program.c_str();
    // Done first, before any code below that may rely on the main loop belonging to this thread.
    RunLoop::main().bindToCurrentThread();

    // The home must be a folder the app can write in, down to the folders that keep the settings
    // and the session; finding out later would lose the user's work (or run without a session).
    std::filesystem::path home = arguments.home ? *arguments.home : Paths::defaultHome();
    Paths::setHome(home);
    // Parents are listed before the folders inside them, and the first one that cannot be used
    // ends the start.
    for (const auto& folder : {home, home / "Library", home / "Library/Preferences", home / "Documents"}) {
        if (auto usable = checkWritableFolder(folder); !usable) {
            std::fprintf(stderr, "%s: cannot use %s as the app's home: %s\n", program, home.c_str(), usable.error().c_str());
            return 2;
        }
    }
    UserDefaults::standard().reload();

    if (arguments.device) {
        // A name without a profile leaves the screen as it was.
        if (auto profile = Screen::profileNamed(*arguments.device))
            Screen::main().setProfile(*profile);
    }

    if (entry.configure) {
        if (auto configured = entry.configure(arguments); !configured) {
            std::fprintf(stderr, "%s: %s\n", program, configured.error().c_str());
            return 2;
        }
    }

    std::unique_ptr<ApplicationHost> host;
    if (!arguments.headless) {
        std::string whyNot;
        if (!environmentHasDisplay())
            whyNot = "no display";
        else if (!entry.makeWindowHost)
            whyNot = "this program has no window";
        else
            host = entry.makeWindowHost(arguments, whyNot);
        // Having no window is not an error: the reason goes to standard output and the headless
        // host takes over. The window maker may fill in the reason; if it leaves it empty, a
        // general one is printed.
        if (!host) {
            std::printf("%s: %s; running headless\n", program, whyNot.empty() ? "cannot open a window" : whyNot.c_str());
            std::fflush(stdout);
        }
    }
    if (!host)
        host = std::make_unique<HeadlessHost>(arguments);

    auto delegate = makeDelegate ? makeDelegate() : nullptr;
    if (!delegate) {
        std::fprintf(stderr, "%s: the app has no delegate to launch\n", program);
        return 1;
    }

    Json options = Json::object();
    if (arguments.openUrl)
        options[Application::launchURLKey] = *arguments.openUrl;
    Application& app = Application::shared();
    // Before the launch these only store the flags, as settle does nothing yet. With both set this
    // way, a launch during which nothing else is reported ends in Active.
    app.setHostMinimised(false);
    app.setHostFocused(true);
    app.launch(std::move(delegate), options);
    // Runs whatever the launch callback answered; false only keeps the URL from the delegate.
    int status = host->run(app);
    // A host may return without having terminated the app, and the delegate must still hear
    // willTerminate.
    if (!app.isTerminated())
        app.terminate();
    // Checked after termination, so failures while the app saves in its last callbacks count too.
    // A status of 0 becomes 1, while a host's own error status is kept.
    if (status == 0 && storageFailureCount() > 0) {
        std::fprintf(stderr, "%s: settings or the session could not be stored during the run (see above)\n", program);
        return 1;
    }
    return status;
}

} // namespace kit
