#pragma once

#include "Kit/Core/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// The app's settings by key, each in its proper store: the credential keys ("ticketStr",
// "qq_data", "weixin_data") in the keychain file, every other key in the plain user defaults,
// which are synchronised after each write. A missing key reads as none, NO or 0.
class AppSettings {
public:
    static bool isCredentialKey(std::string_view key);

    // Returns false when the value could not be stored.
    static bool setObject(const std::string& key, const kit::Json& value);
    static bool setString(const std::string& key, const std::string& value);
    static bool setBool(const std::string& key, bool value);
    static bool setInteger(const std::string& key, std::int64_t value);
    static bool remove(const std::string& key);

    // Null when absent.
    static kit::Json object(const std::string& key);
    static std::optional<std::string> string(const std::string& key);
    static bool boolValue(const std::string& key);
    static std::int64_t integerValue(const std::string& key);
};

} // namespace mirel
