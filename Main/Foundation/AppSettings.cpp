/*
 * Routes every read and write by key: credential keys go to the keychain as text, the others to
 * the user defaults as JSON values. The typed setters all pass through setObject(), so the routing
 * and the removal on null are decided in one place. The keychain holds only text, so object() has
 * to undo the encoding that setObject() chose for the key.
 */
#include "Main/Foundation/AppSettings.h"

#include "Kit/Core/Keychain.h"
#include "Kit/Core/UserDefaults.h"
#include "Main/Foundation/Registry.h"

namespace mirel {

bool AppSettings::isCredentialKey(std::string_view key)
{
    // The key is a string_view, so this compares the characters and not the constants' pointers.
    return key == SettingsKeys::ticketStr || key == SettingsKeys::qq_data || key == SettingsKeys::weixin_data;
}

bool AppSettings::setObject(const std::string& key, const kit::Json& value)
{
    // Storing null deletes the key in whichever store it belongs to.
    if (value.is_null())
        return remove(key);
    if (isCredentialKey(key)) {
        // The ticket is kept as it is. The record keys keep their JSON text, texts included,
        // so a text that itself reads as JSON ("123", "{...}") comes back as the same text.
        if (key == SettingsKeys::ticketStr && value.is_string())
            return kit::Keychain::set(key, value.get<std::string>());
        auto text = kit::dumpJson(value);
        return text && kit::Keychain::set(key, *text);
    }
    auto& defaults = kit::UserDefaults::standard();
    // Synchronises only after the value was accepted; either step failing gives false.
    return defaults.setObject(key, value) && defaults.synchronize();
}

bool AppSettings::setString(const std::string& key, const std::string& value)
{
    return setObject(key, value);
}

bool AppSettings::setBool(const std::string& key, bool value)
{
    return setObject(key, value);
}

bool AppSettings::setInteger(const std::string& key, std::int64_t value)
{
    return setObject(key, value);
}

bool AppSettings::remove(const std::string& key)
{
    if (isCredentialKey(key))
        return kit::Keychain::remove(key);
    auto& defaults = kit::UserDefaults::standard();
    defaults.removeObject(key);
    return defaults.synchronize();
}

kit::Json AppSettings::object(const std::string& key)
{
    if (isCredentialKey(key)) {
        auto text = kit::Keychain::get(key);
        if (!text)
            return nullptr;
        // Returned unparsed, or a ticket "123" would come back as a number and string() would find
        // no text.
        if (key == SettingsKeys::ticketStr)
            return *text;
        auto parsed = kit::parseJson(*text);
        // Text that is not valid JSON is handed back as a plain string instead of being lost.
        return parsed ? *parsed : kit::Json(*text);
    }
    return kit::UserDefaults::standard().objectForKey(key);
}

std::optional<std::string> AppSettings::string(const std::string& key)
{
    if (!isCredentialKey(key))
        return kit::UserDefaults::standard().stringForKey(key);
    auto value = object(key);
    // A record stored as an object is not a text, so it reads as none here.
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

// Credentials are never flags or numbers; the plain keys read the way the platform reads them.
bool AppSettings::boolValue(const std::string& key)
{
    return !isCredentialKey(key) && kit::UserDefaults::standard().boolForKey(key);
}

std::int64_t AppSettings::integerValue(const std::string& key)
{
    return isCredentialKey(key) ? 0 : kit::UserDefaults::standard().integerForKey(key);
}

} // namespace mirel
