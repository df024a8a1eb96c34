#pragma once

#include "Kit/Core/Json.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// A button a push message can carry.
struct NotificationAction {
    enum class Activation { Foreground, Background };
    std::string identifier;
    std::string title;
    Activation activationMode = Activation::Foreground;
    bool authenticationRequired = false;
    bool destructive = false;
};

// A named set of actions, offered in the default context.
struct NotificationCategory {
    std::string identifier;
    std::vector<NotificationAction> actions;
};

// The analytics service's push part. The app starts it with its key, registers for push
// messages (with the kinds of alert and the action categories), hands it the device token and
// files the device under tags and an alias. There is no push network on the desktop: the
// stand-in keeps a device token of its own (made once, kept with the library's state) and gives
// it to the app after registration, as the platform would.
class AnalyticsPush {
public:
    enum Types { Badge = 1, Sound = 2, Alert = 4 };
    // Called once on the main loop: the service's answer, or an error text.
    using Completion = std::function<void(const Json& result, const std::optional<std::string>& error)>;

    static AnalyticsPush& shared();

    void startWithAppkey(const std::string& appKey, const Json& launchOptions);
    void registerRemoteNotificationSettings(int types, const std::vector<NotificationCategory>& categories);
    void registerDeviceToken(const std::string& token);
    void addTag(const std::string& tag, Completion completion);
    void addAlias(const std::string& alias, const std::string& type, Completion completion);
    void setBadgeClear(bool clears);
    // Console log of the push part: operation names only, never the token, tag values or alias.
    void setLogEnabled(bool enabled);

    // Where the device token goes after a registration: the app's "registered for remote
    // notifications" callback. The launch connects it.
    void setDeviceTokenHandler(std::function<void(const std::string& token)> handler);
    // The token this device answers with (hexadecimal).
    std::string deviceToken() const;

    bool isStarted() const { return !m_appKey.empty(); }
    const std::vector<std::string>& tags() const { return m_tags; }
    const std::vector<NotificationCategory>& categories() const { return m_categories; }
    bool badgeClear() const { return m_badgeClear; }

    void resetForTesting();

private:
    void log(const std::string& line) const;
    void complete(Completion completion, const std::optional<std::string>& error, Json result = Json::object());

    std::string m_appKey;
    bool m_logEnabled = false;
    bool m_badgeClear = true;
    std::vector<std::string> m_tags;
    std::vector<NotificationCategory> m_categories;
    std::optional<std::string> m_registeredToken;
    std::function<void(const std::string&)> m_tokenHandler;
};

} // namespace kit
