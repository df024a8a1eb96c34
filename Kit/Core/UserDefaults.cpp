#include "Kit/Core/UserDefaults.h"

#include "Kit/Core/FileLock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/KeptFiles.h"
#include "Kit/Core/Paths.h"

#include <cstdio>
#include <filesystem>
#include <optional>

namespace kit {

namespace fs = std::filesystem;

UserDefaults::UserDefaults() = default;

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults;
    return defaults;
}

std::string UserDefaults::filePath() const
{
    return (Paths::preferences() / "defaults.json").string();
}

namespace {
// The settings object the file holds now; empty when there is none. Holding its lock (`held`), a
// file that is there but not a settings object is moved aside, never written over: the user's
// settings in it may still be mended by hand. Without the lock nothing is moved, since another
// process may be putting sound settings in its place meanwhile: what is there and cannot be read
// as settings answers nothing.
std::optional<Json> storedSettings(const fs::path& path, bool held)
{
    const char* outcome = "the app starts from empty settings";
    std::error_code error;
    if (!held && !fs::exists(fs::symlink_status(path, error)))
        return Json::object();
    auto text = held ? readKeptFile(path, "the settings file", outcome) : readFile(path);
    if (!text)
        return held ? std::optional(Json::object()) : std::nullopt;
    auto parsed = parseJson(*text);
    if (parsed && parsed->is_object())
        return std::move(*parsed);
    if (!held)
        return std::nullopt;
    moveDamagedFileAside(path, "the settings file", !parsed ? parsed.error() : "it does not hold an object", outcome);
    return Json::object();
}
} // namespace

void UserDefaults::ensureLoaded() const
{
    std::string path = filePath();
    if (m_loaded && m_loadedFrom == path)
        return;
    // A sound file is read as it stands (writes replace it whole). One that is not is judged
    // again holding the lock, so another process's sound settings, written meanwhile, are read
    // and never set aside as damaged; without the lock it reads as empty and stays (the write
    // after it says why).
    auto stored = storedSettings(path, false);
    if (!stored) {
        auto held = FileLock::acquire(path);
        stored = held ? storedSettings(path, true) : std::nullopt;
    }
    m_values = std::move(stored).value_or(Json::object());
    m_changed = Json::object();
    m_loaded = true;
    m_loadedFrom = path;
}

void UserDefaults::reload()
{
    m_loaded = false;
    ensureLoaded();
}

void UserDefaults::change(const std::string& key, Json value)
{
    if (value.is_null())
        m_values.erase(key);
    else
        m_values[key] = value;
    m_changed[key] = std::move(value);
}

bool UserDefaults::setObject(const std::string& key, Json value)
{
    ensureLoaded();
    // Checked here, so that one bad value cannot stop every later write of the file.
    if (!value.is_null() && !dumpJson(value)) {
        std::fprintf(stderr, "kit: the setting \"%s\" holds text that is not UTF-8; it keeps its old value\n", key.c_str());
        return false;
    }
    change(key, std::move(value));
    return true;
}

bool UserDefaults::setBool(const std::string& key, bool value) { return setObject(key, value); }
bool UserDefaults::setInteger(const std::string& key, std::int64_t value) { return setObject(key, value); }
bool UserDefaults::setString(const std::string& key, const std::string& value) { return setObject(key, value); }

void UserDefaults::removeObject(const std::string& key)
{
    ensureLoaded();
    change(key, nullptr);
}

Json UserDefaults::objectForKey(const std::string& key) const
{
    ensureLoaded();
    return jsonValue(m_values, key);
}

bool UserDefaults::hasKey(const std::string& key) const
{
    ensureLoaded();
    return m_values.contains(key);
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    ensureLoaded();
    const Json& v = jsonValue(m_values, key);
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    if (v.is_string()) {
        // The platform reads "YES"/"true" and non-zero numeric texts as YES.
        const auto& s = v.get_ref<const std::string&>();
        return s == "YES" || s == "yes" || s == "true" || (!s.empty() && std::atoll(s.c_str()) != 0);
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const
{
    ensureLoaded();
    if (auto v = jsonInt64(m_values, key))
        return *v;
    if (auto s = jsonString(m_values, key))
        return std::atoll(s->c_str());
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    ensureLoaded();
    const Json& v = jsonValue(m_values, key);
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number())
        return v.dump();
    return std::nullopt;
}

bool UserDefaults::synchronize()
{
    ensureLoaded();
    const std::string path = filePath();
    auto held = FileLock::acquire(path);
    if (!held) {
        reportStorageFailure("the settings", held.error());
        return false;
    }
    Json merged = storedSettings(path, true).value_or(Json::object());
    for (const auto& [key, value] : m_changed.items()) {
        if (value.is_null())
            merged.erase(key);
        else
            merged[key] = value;
    }
    auto text = dumpJson(merged, 2);
    if (!text)
        return false;
    if (auto written = writeFileAtomically(path, *text); !written) {
        reportStorageFailure("the settings", written.error());
        return false;
    }
    m_values = std::move(merged);
    m_changed = Json::object();
    return true;
}

} // namespace kit
