/*
 * Turns usage reports into ServiceRecorder entries and times pages by pairing beginLogPageView
 * with endLogPageView through a map of start times keyed by page name. The key stored by
 * startWithAppkey is what updateOnlineConfig hands to OnlineSettings, so the start has to come
 * first for settings to be read. Reports are recorded whether or not a key was given.
 */
#include "Kit/Services/AnalyticsStatistics.h"

#include "Kit/Core/Clock.h"
#include "Kit/Services/OnlineSettings.h"
#include "Kit/Services/ServiceRecorder.h"

#include <cstdio>

namespace kit {

namespace {
constexpr const char* kAnalyticsStatisticsService = "analytics.statistics";
}

AnalyticsStatistics& AnalyticsStatistics::shared()
{
    static AnalyticsStatistics statistics;
    return statistics;
}

void AnalyticsStatistics::log(const std::string& line) const
{
    if (m_logEnabled)
        std::fprintf(stderr, "[statistics] %s\n", line.c_str());
}

void AnalyticsStatistics::setLogEnabled(bool enabled)
{
    m_logEnabled = enabled;
    ServiceRecorder::shared().record(kAnalyticsStatisticsService, "setLogEnabled", {{"enabled", enabled}});
}

void AnalyticsStatistics::setAppVersion(const std::string& version)
{
    m_appVersion = version;
    ServiceRecorder::shared().record(kAnalyticsStatisticsService, "setAppVersion", {{"version", version}});
}

void AnalyticsStatistics::startWithAppkey(const std::string& appKey, int reportPolicy, const std::optional<std::string>& channelId)
{
    m_appKey = appKey;
    // A missing channel is recorded as null, which keeps it distinct from an empty one.
    ServiceRecorder::shared().record(kAnalyticsStatisticsService, "startWithAppkey",
        {{"appKey", appKey}, {"reportPolicy", reportPolicy}, {"channelId", channelId ? Json(*channelId) : Json(nullptr)}});
    log(appKey.empty() ? "start refused: no app key" : "started");
}

void AnalyticsStatistics::updateOnlineConfig()
{
    ServiceRecorder::shared().record(kAnalyticsStatisticsService, "updateOnlineConfig");
    // Without a key, update returns false before touching the file; its answer isn't passed on
    // here.
    OnlineSettings::shared().update(m_appKey);
}

void AnalyticsStatistics::beginLogPageView(const std::string& page)
{
    // A second begin for the same page overwrites the first, so time counts from the latest.
    // Different pages can be open at once.
    m_pageStarts[page] = Clock::now();
    ServiceRecorder::shared().record(kAnalyticsStatisticsService, "beginLogPageView", {{"page", page}});
    log("page begin " + page);
}

void AnalyticsStatistics::endLogPageView(const std::string& page)
{
    Json arguments = {{"page", page}};
    // A page that ends without having begun gets no duration rather than a made-up one.
    if (auto it = m_pageStarts.find(page); it != m_pageStarts.end()) {
        // A begin at 100.0 and an end at 112.5 give 12.5. Erasing the start means a second end
        // reports no duration.
        arguments["seconds"] = Clock::now() - it->second;
        m_pageStarts.erase(it);
    }
    ServiceRecorder::shared().record(kAnalyticsStatisticsService, "endLogPageView", std::move(arguments));
    log("page end " + page);
}

void AnalyticsStatistics::event(const std::string& eventId, const std::string& label)
{
    Json arguments = {{"eventId", eventId}};
    // With no label the key is left out altogether.
    if (!label.empty())
        arguments["label"] = label;
    ServiceRecorder::shared().record(kAnalyticsStatisticsService, "event", std::move(arguments));
    log("event " + eventId);
}

void AnalyticsStatistics::resetForTesting()
{
    *this = AnalyticsStatistics{};
}

} // namespace kit
