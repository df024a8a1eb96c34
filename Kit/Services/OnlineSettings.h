#pragma once

#include "Kit/Core/Json.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kit {

// The analytics service's remote settings ("online parameters"). Here the service's answer is
// the file online_settings.json in the app's home: a JSON object of names to texts (whole
// numbers are read as their text). Every update reads the file again; what was read last
// stays in force while the file is missing or unreadable, as a failed fetch would leave it.
class OnlineSettings {
public:
    // Posted on the main loop after an update changed the values; userInfo holds them all.
    static constexpr const char* didChangeNotification = "OnlineSettingsDidChangeNotification";

    static OnlineSettings& shared();
    static std::filesystem::path filePath();

    // Fetches the settings for the app key. An empty key fetches nothing (the service would not
    // answer an app it does not know). Answers whether new values were read.
    bool update(const std::string& appKey);

    // The value of one setting as last fetched, or nothing.
    std::optional<std::string> value(const std::string& key) const;
    Json values() const;

    void resetForTesting();

private:
    Json m_values = Json::object();
};

} // namespace kit
