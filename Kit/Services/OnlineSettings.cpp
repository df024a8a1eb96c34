/*
 * Reads a local JSON file into a set of named texts and posts a notification when the set changes.
 * The new set is built apart from m_values and replaces it only after the file has passed its
 * checks, so an early return leaves the old settings in force.
 */
#include "Kit/Services/OnlineSettings.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Services/ServiceRecorder.h"

namespace kit {

namespace {
// A settings file is a handful of names; anything far larger is not one.
constexpr std::uintmax_t kMaxFileSize = 256 * 1024;
} // namespace

OnlineSettings& OnlineSettings::shared()
{
    static OnlineSettings settings;
    return settings;
}

std::filesystem::path OnlineSettings::filePath()
{
    return Paths::home() / "online_settings.json";
}

bool OnlineSettings::update(const std::string& appKey)
{
    ServiceRecorder::shared().record("analytics.onlineSettings", "update", {{"appKey", appKey}});
    if (appKey.empty())
        return false;
    std::error_code ec;
    // Checking the size first keeps an oversized file out of memory; the error_code form turns a
    // missing file into a plain false.
    auto size = std::filesystem::file_size(filePath(), ec);
    if (ec || size > kMaxFileSize)
        return false;
    auto text = readFile(filePath());
    if (!text)
        return false;
    auto parsed = parseJson(*text);
    if (!parsed || !parsed->is_object())
        return false;
    Json values = Json::object();
    for (const auto& [key, v] : parsed->items()) {
        // The number 5 becomes "5"; fractions, booleans, nulls and nested values are skipped
        // without rejecting the rest.
        if (v.is_string())
            values[key] = v;
        else if (v.is_number_integer())
            values[key] = v.dump();
    }
    if (values == m_values)
        return true;
    m_values = values;
    // The closure has its own copy, so observers get this update's values even if another follows
    // before the loop runs.
    dispatchMainAsync([values] { NotificationCenter::defaultCenter().post(didChangeNotification, {}, values); });
    return true;
}

std::optional<std::string> OnlineSettings::value(const std::string& key) const
{
    return jsonString(m_values, key);
}

Json OnlineSettings::values() const
{
    return m_values;
}

void OnlineSettings::resetForTesting()
{
    m_values = Json::object();
}

} // namespace kit
