#pragma once

#include "Kit/Core/Json.h"

#include <map>
#include <optional>
#include <string>

namespace kit {

// The analytics service's usage statistics: the app starts it with its key, then reports
// pages shown and events. The stand-in records each report (a page's report carries how long
// it was shown); there is no service to send them to.
class AnalyticsStatistics {
public:
    static AnalyticsStatistics& shared();

    // The library's own console log: one line per report, the operation and the page or event
    // name only, never a key, token or identifier.
    void setLogEnabled(bool enabled);
    void setAppVersion(const std::string& version);
    void startWithAppkey(const std::string& appKey, int reportPolicy, const std::optional<std::string>& channelId);
    // Fetches the online settings with the key given at start.
    void updateOnlineConfig();

    void beginLogPageView(const std::string& page);
    void endLogPageView(const std::string& page);
    void event(const std::string& eventId, const std::string& label = {});

    bool isStarted() const { return !m_appKey.empty(); }
    const std::string& appVersion() const { return m_appVersion; }

    void resetForTesting();

private:
    void log(const std::string& line) const;

    bool m_logEnabled = false;
    std::string m_appKey;
    std::string m_appVersion;
    std::map<std::string, double> m_pageStarts;
};

} // namespace kit
