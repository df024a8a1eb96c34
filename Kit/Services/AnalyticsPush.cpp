/*
 * Keeps the state of a push client in memory and writes its calls to ServiceRecorder, with no
 * server behind them. Answers return through dispatchMainAsync, so callbacks run later on the main
 * loop. Tags need a non-empty app key, and an alias also needs a registered token, so the working
 * order is startWithAppkey, registration, registerDeviceToken, then addTag and addAlias. The token
 * handler must be set before registerRemoteNotificationSettings, which looks at it once and
 * doesn't come back to it.
 */
#include "Kit/Services/AnalyticsPush.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Uuid.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceState.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kit {

namespace {
constexpr const char* kAnalyticsPushService = "analytics.push";

// Starting from Json::array() makes a category without actions appear as an empty list; a default
// Json would be null.
Json describe(const std::vector<NotificationCategory>& categories)
{
    Json list = Json::array();
    for (const NotificationCategory& category : categories) {
        Json actions = Json::array();
        for (const NotificationAction& action : category.actions)
            actions.push_back({{"identifier", action.identifier}, {"title", action.title},
                {"activationMode", action.activationMode == NotificationAction::Activation::Foreground ? "foreground" : "background"},
                {"authenticationRequired", action.authenticationRequired}, {"destructive", action.destructive}});
        list.push_back({{"identifier", category.identifier}, {"actions", actions}});
    }
    return list;
}
} // namespace

AnalyticsPush& AnalyticsPush::shared()
{
    static AnalyticsPush push;
    return push;
}

void AnalyticsPush::log(const std::string& line) const
{
    if (m_logEnabled)
        std::fprintf(stderr, "[push] %s\n", line.c_str());
}

void AnalyticsPush::complete(Completion completion, const std::optional<std::string>& error, Json result)
{
    // Invoking an empty std::function throws, so a caller that passed no completion is dropped
    // before anything is queued.
    if (!completion)
        return;
    dispatchMainAsync([completion = std::move(completion), error, result = std::move(result)] { completion(result, error); });
}

void AnalyticsPush::startWithAppkey(const std::string& appKey, const Json& launchOptions)
{
    m_appKey = appKey;
    ServiceRecorder::shared().record(kAnalyticsPushService, "startWithAppkey", {{"appKey", appKey}, {"launchOptions", launchOptions}});
    log("start");
}

void AnalyticsPush::registerRemoteNotificationSettings(int types, const std::vector<NotificationCategory>& categories)
{
    m_categories = categories;
    ServiceRecorder::shared().record(kAnalyticsPushService, "registerRemoteNotificationSettings", {{"types", types}, {"categories", describe(categories)}});
    log("register for push messages");
    // types is a bit mask, e.g. 7 for badge, sound and alert (1 + 2 + 4). With 0 the categories
    // are still stored and recorded, but no token is delivered.
    if (types == 0 || !m_tokenHandler)
        return;
    std::string token = deviceToken();
    // The queued call owns copies, so replacing the handler before the loop runs doesn't affect
    // this delivery.
    auto handler = m_tokenHandler;
    dispatchMainAsync([handler, token] { handler(token); });
}

void AnalyticsPush::registerDeviceToken(const std::string& token)
{
    m_registeredToken = token;
    ServiceRecorder::shared().record(kAnalyticsPushService, "registerDeviceToken", {{"token", token}});
    log("device token registered");
}

void AnalyticsPush::addTag(const std::string& tag, Completion completion)
{
    // Recorded ahead of the checks, so refused calls show up too.
    ServiceRecorder::shared().record(kAnalyticsPushService, "addTag", {{"tag", tag}});
    log("add tag");
    if (!isStarted())
        return complete(std::move(completion), "the push part has not been started");
    if (tag.empty())
        return complete(std::move(completion), "empty tag");
    // A repeated tag counts as success and leaves the list as it was, in order of first addition.
    if (std::find(m_tags.begin(), m_tags.end(), tag) == m_tags.end())
        m_tags.push_back(tag);
    complete(std::move(completion), std::nullopt, {{"tags", m_tags}});
}

void AnalyticsPush::addAlias(const std::string& alias, const std::string& type, Completion completion)
{
    ServiceRecorder::shared().record(kAnalyticsPushService, "addAlias", {{"alias", alias}, {"type", type}});
    log("add alias");
    if (!isStarted())
        return complete(std::move(completion), "the push part has not been started");
    // The checks run in a fixed order and the first failure is the one reported.
    if (!m_registeredToken)
        return complete(std::move(completion), "no device token registered");
    if (alias.empty() || type.empty())
        return complete(std::move(completion), "empty alias or type");
    // The alias lives on only in the record; the answer is an empty object.
    complete(std::move(completion), std::nullopt);
}

void AnalyticsPush::setBadgeClear(bool clears)
{
    m_badgeClear = clears;
    ServiceRecorder::shared().record(kAnalyticsPushService, "setBadgeClear", {{"clears", clears}});
}

void AnalyticsPush::setLogEnabled(bool enabled)
{
    m_logEnabled = enabled;
    ServiceRecorder::shared().record(kAnalyticsPushService, "setLogEnabled", {{"enabled", enabled}});
}

void AnalyticsPush::setDeviceTokenHandler(std::function<void(const std::string& token)> handler)
{
    m_tokenHandler = std::move(handler);
}

std::string AnalyticsPush::deviceToken() const
{
    return ServiceState::stableValue("pushDeviceToken", [] {
        // 32 bytes, as hexadecimal, from two random UUIDs.
        return randomHex() + randomHex();
    });
}

// Also drops the token handler, which must then be set again. The device token survives, because
// ServiceState holds it.
void AnalyticsPush::resetForTesting()
{
    *this = AnalyticsPush{};
}

} // namespace kit
