#pragma once

#include <optional>
#include <string>

namespace kit {

// The secure credential store: a JSON file of its own in the app's home, mode 0600, rewritten
// atomically on every change. Its values are never logged; there is deliberately no way to
// dump them.
class Keychain {
public:
    static bool set(const std::string& key, const std::string& value);
    static std::optional<std::string> get(const std::string& key);
    static bool remove(const std::string& key);
    static std::string filePath();
};

} // namespace kit
