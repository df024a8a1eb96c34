#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kit {

// Plain settings kept as one JSON object in Library/Preferences/defaults.json under the app's
// home. Values change in memory at once; synchronize writes the file atomically. Secrets do not
// belong here: they go to the Keychain.
// Several processes (two windows) may keep settings on one home: each process's changes survive.
// synchronize writes only the keys this object set or removed since it last wrote, into the file
// as it stands on disk, holding the file's lock (FileLock) from reading it to renaming the new
// one into place; the other keys keep what any other process last wrote, and afterwards this
// object reads what the file then holds.
class UserDefaults {
public:
    static UserDefaults& standard();
    // Another set of settings on the same file, as another process of the app has.
    UserDefaults();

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

    // False, said and counted (reportStorageFailure) when the file cannot be written; the
    // changes are then still in memory, and the next synchronize tries them again.
    bool synchronize();
    // Drops what is in memory, unwritten changes included, and reads the file of the current
    // home again.
    void reload();
    std::string filePath() const;

private:
    void ensureLoaded() const;
    void change(const std::string& key, Json value);
    mutable Json m_values;
    // The keys changed since the last write: their new values, null for one removed.
    mutable Json m_changed = Json::object();
    mutable bool m_loaded = false;
    mutable std::string m_loadedFrom;
};

} // namespace kit
