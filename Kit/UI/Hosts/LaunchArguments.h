#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kit {

// The app program's command line. The kit reads every option; --config and --api are handed to
// the app's own configuration step as they stand.
struct LaunchArguments {
    std::string program = "mirel";
    std::optional<std::filesystem::path> home;      // --home DIR
    std::optional<std::string> device;              // --device NAME (a device profile)
    std::optional<std::filesystem::path> configFile; // --config FILE
    std::optional<std::string> apiUrl;              // --api URL
    std::optional<std::string> openUrl;             // --open-url URL, handed over after launch
    bool headless = false;                          // --headless
    std::optional<std::filesystem::path> snapshotDirectory; // --snapshots DIR (headless)
    double waitSeconds = 5;                         // --wait SECONDS (headless)
    bool exitAfterFirstFrame = false;               // --exit-after-first-frame
    bool help = false;                              // --help, -h

    // The folder headless runs write to: --snapshots, else <home>/Snapshots.
    std::filesystem::path snapshotFolder() const;
};

// Reads "--name value" and "--name=value". Unknown options, missing values, a device that is
// not a known profile, a URL that is not one and a wait outside 0-600 s are errors.
std::expected<LaunchArguments, std::string> parseLaunchArguments(int argc, const char* const* argv);
std::string launchUsage(const std::string& program);

} // namespace kit
