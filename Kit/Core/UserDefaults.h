#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kit {

// Plain settings kept as one JSON object in Library/Preferences/defaults.json under the app's
// home. Values change in memory at once; synchronize writes the file atomically. Secrets do not
// belong here: they go to the Keychain.
class UserDefaults {
public:
    static UserDefaults& standard();

    // A value that JSON cannot hold (text that is not valid UTF-8) is refused: the key keeps
    // what it had, and the answer is false.
    bool setObject(const std::string& key, Json value);
    bool setBool(const std::string& key, bool value);
    bool setInteger(const std::string& key, std::int64_t value);
    bool setString(const std::string& key, const std::string& value);
    void removeObject(const std::string& key);

    // Null when absent.
    Json objectForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const;
    // The platform's readings: a missing key or another kind reads as NO / 0 / none.
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;

    bool synchronize();
    // Drops what is in memory and reads the file of the current home again.
    void reload();
    std::string filePath() const;

private:
    UserDefaults();
    void ensureLoaded() const;
    mutable Json m_values;
    mutable bool m_loaded = false;
    mutable std::string m_loadedFrom;
};

} // namespace kit
