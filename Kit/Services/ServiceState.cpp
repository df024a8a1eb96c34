#include "Kit/Services/ServiceState.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/Paths.h"

#include <map>
#include <mutex>

namespace kit {

namespace fs = std::filesystem;

namespace {
std::mutex g_mutex;
// Values that could not be written, by file and key.
std::map<std::string, std::string> g_unsaved;
} // namespace

std::string ServiceState::filePath()
{
    return (Paths::library() / "service_state.json").string();
}

std::string ServiceState::stableValue(const std::string& key, const std::function<std::string()>& make)
{
    std::lock_guard lock(g_mutex);
    std::string path = filePath();
    Json values = Json::object();
    if (auto text = readFile(path)) {
        auto parsed = parseJson(*text);
        if (parsed && parsed->is_object())
            values = *parsed;
    }
    if (auto value = jsonString(values, key); value && !value->empty())
        return *value;
    std::string memoryKey = path + "\n" + key;
    if (auto it = g_unsaved.find(memoryKey); it != g_unsaved.end())
        return it->second;
    std::string value = make();
    values[key] = value;
    if (!writeFileAtomically(path, values.dump(), fs::perms::owner_read | fs::perms::owner_write))
        g_unsaved[memoryKey] = value;
    return value;
}

} // namespace kit
