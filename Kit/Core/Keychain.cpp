#include "Kit/Core/Keychain.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/Paths.h"

#include <mutex>

namespace kit {

namespace fs = std::filesystem;

namespace {
std::mutex g_keychainMutex;

Json load()
{
    if (auto text = readFile(Keychain::filePath())) {
        auto parsed = parseJson(*text);
        if (parsed && parsed->is_object())
            return *parsed;
    }
    return Json::object();
}

bool store(const Json& values)
{
    auto text = dumpJson(values);
    return text && writeFileAtomically(Keychain::filePath(), *text, fs::perms::owner_read | fs::perms::owner_write).has_value();
}
} // namespace

std::string Keychain::filePath()
{
    return (Paths::library() / "keychain.json").string();
}

bool Keychain::set(const std::string& key, const std::string& value)
{
    std::lock_guard lock(g_keychainMutex);
    Json values = load();
    values[key] = value;
    // Text that is not UTF-8 cannot be stored; the entry keeps what it had.
    return store(values);
}

std::optional<std::string> Keychain::get(const std::string& key)
{
    std::lock_guard lock(g_keychainMutex);
    Json values = load();
    return jsonString(values, key);
}

bool Keychain::remove(const std::string& key)
{
    std::lock_guard lock(g_keychainMutex);
    Json values = load();
    if (!values.contains(key))
        return true;
    values.erase(key);
    return store(values);
}

} // namespace kit
