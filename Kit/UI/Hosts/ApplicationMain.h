#pragma once

#include "Kit/UI/Hosts/Application.h"
#include "Kit/UI/Hosts/ApplicationHost.h"
#include "Kit/UI/Hosts/LaunchArguments.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace kit {

using DelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;

// What a program adds to the kit's start: its own configuration step, and a host that opens a
// window. Both may be left empty (tests run headless without either).
struct ApplicationEntry {
    // Runs after the home and the device profile are set and before the delegate is made;
    // an error ends the start with exit status 2.
    std::function<std::expected<void, std::string>(const LaunchArguments&)> configure;
    // Opens the window; answers none (and says why) when it cannot, and the app runs headless.
    std::function<std::unique_ptr<ApplicationHost>(const LaunchArguments&, std::string& whyNot)> makeWindowHost;
};

// The program's entry: reads the command line, sets the app's home and device profile, runs
// the configuration step, picks the host (a window when there is a display and it opens, else
// headless), makes the delegate, launches it (a --open-url URL goes along) and runs the host
// until the app ends. Returns the exit status: 0, 1 when the run failed, 2 for bad arguments or
// configuration.
int applicationMain(int argc, char** argv, DelegateFactory makeDelegate, const ApplicationEntry& entry = {});
int applicationMain(const LaunchArguments& arguments, DelegateFactory makeDelegate, const ApplicationEntry& entry = {});

// True when the environment names a display (DISPLAY, WAYLAND_DISPLAY, or an SDL video driver).
bool environmentHasDisplay();

// Seconds since this process started (for start-up timing lines).
double secondsSinceProcessStart();

} // namespace kit
