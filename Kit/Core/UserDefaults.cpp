#include "Kit/Core/UserDefaults.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"

#include <cstdio>
#include <filesystem>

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

void UserDefaults::ensureLoaded() const
{
    std::string path = filePath();
    if (m_loaded && m_loadedFrom == path)
        return;
    m_values = Json::object();
    std::error_code ec;
    if (fs::exists(path, ec)) {
        // A file that is there but not a settings object is moved aside, never written over:
        // the user's settings in it may still be mended by hand.
        auto text = readFile(path);
        std::expected<Json, std::string> parsed = std::unexpected(std::string("it cannot be opened"));
        if (text)
            parsed = parseJson(*text);
        if (parsed && parsed->is_object())
            m_values = std::move(*parsed);
        else
            moveDamagedFileAside(path, "the settings file", !parsed ? parsed.error() : "it does not hold an object",
                "the app starts from empty settings");
    }
    m_loaded = true;
    m_loadedFrom = path;
}

void UserDefaults::reload()
{
    m_loaded = false;
    ensureLoaded();
}

bool UserDefaults::setObject(const std::string& key, Json value)
{
    ensureLoaded();
    if (value.is_null()) {
        m_values.erase(key);
        return true;
    }
    // Checked here, so that one bad value cannot stop every later write of the file.
    if (!dumpJson(value)) {
        std::fprintf(stderr, "kit: the setting \"%s\" holds text that is not UTF-8; it keeps its old value\n", key.c_str());
        return false;
    }
    m_values[key] = std::move(value);
    return true;
}

bool UserDefaults::setBool(const std::string& key, bool value) { return setObject(key, value); }
bool UserDefaults::setInteger(const std::string& key, std::int64_t value) { return setObject(key, value); }
bool UserDefaults::setString(const std::string& key, const std::string& value) { return setObject(key, value); }

void UserDefaults::removeObject(const std::string& key)
{
    ensureLoaded();
    m_values.erase(key);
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
    auto text = dumpJson(m_values, 2);
    if (!text)
        return false;
    if (auto written = writeFileAtomically(filePath(), *text); !written) {
        reportStorageFailure("the settings", written.error());
        return false;
    }
    return true;
}

} // namespace kit
