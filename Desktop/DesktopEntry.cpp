/*
 * Builds the two start-up callbacks: one loads the configuration into the shared AppConfig, the
 * other opens the SDL window, and both hand a failure back as text.
 */
#include "Desktop/DesktopEntry.h"

#include "Desktop/SdlHost.h"
#include "Kit/Core/Paths.h"
#include "Main/Foundation/AppConfig.h"

#include <cstdio>

namespace mirel::desktop {

kit::ApplicationEntry desktopEntry()
{
    kit::ApplicationEntry entry;
    entry.configure = [](const kit::LaunchArguments& arguments) -> std::expected<void, std::string> {
        auto config = AppConfig::load(kit::Paths::home(), arguments.configFile, arguments.apiUrl);
        if (!config)
            return std::unexpected(config.error());
        // Copied only past the error check, as a failed load holds no configuration to
        // dereference.
        AppConfig::shared() = *config;
        std::printf("%s: home %s, server %s\n", arguments.program.c_str(), kit::Paths::home().c_str(), config->apiBase.c_str());
        // Piped output is usually block-buffered, so without this the line could appear late.
        std::fflush(stdout);
        return {};
    };
    entry.makeWindowHost = [](const kit::LaunchArguments& arguments, std::string& whyNot) -> std::unique_ptr<kit::ApplicationHost> {
        return SdlHost::create(arguments, whyNot);
    };
    return entry;
}

} // namespace mirel::desktop
