#pragma once

#include "Kit/UI/Hosts/ApplicationHost.h"
#include "Kit/UI/Hosts/LaunchArguments.h"

#include <filesystem>
#include <vector>

namespace kit {

// Runs the app without a display: lets the main loop work until the app's first pages have
// loaded (the delegate is ready, no request is under way, nothing moves and nothing is set to
// happen once before the wait ends, for a moment) or the wait runs out, writes each of the delegate's snapshot screens to a PNG file, says where, and
// ends the app. With --exit-after-first-frame it draws one frame right after launch and ends.
class HeadlessHost : public ApplicationHost {
public:
    explicit HeadlessHost(LaunchArguments arguments);
    int run(Application& app) override;

    const std::vector<std::filesystem::path>& writtenFiles() const { return m_written; }

    // Runs the main loop until the app is quiet for a short while or `seconds` have passed;
    // true when it became quiet.
    static bool waitUntilQuiet(Application& app, double seconds);

private:
    LaunchArguments m_arguments;
    std::vector<std::filesystem::path> m_written;
};

} // namespace kit
