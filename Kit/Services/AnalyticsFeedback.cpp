#include "Kit/Services/AnalyticsFeedback.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Uuid.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceState.h"

namespace kit {

namespace {
constexpr const char* kAnalyticsFeedbackService = "analytics.feedback";
}

AnalyticsFeedback& AnalyticsFeedback::shared()
{
    static AnalyticsFeedback feedback;
    return feedback;
}

void AnalyticsFeedback::setAppkey(const std::string& appKey)
{
    m_appKey = appKey;
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "setAppkey", {{"appKey", appKey}});
}

std::string AnalyticsFeedback::userId() const
{
    return ServiceState::stableValue("feedbackUserId", [] { return makeUuid(); });
}

bool AnalyticsFeedback::didReceiveRemoteNotification(const Json& payload)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "didReceiveRemoteNotification", {{"payload", payload}});
    const Json& reply = jsonValue(payload, "feedback");
    if (!reply.is_object() || m_appKey.empty())
        return false;
    dispatchMainAsync([reply] { NotificationCenter::defaultCenter().post(didReceiveNotification, {}, reply); });
    return true;
}

void AnalyticsFeedback::resetForTesting()
{
    m_appKey.clear();
}

} // namespace kit
