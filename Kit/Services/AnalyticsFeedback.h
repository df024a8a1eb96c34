#pragma once

#include "Kit/Core/Json.h"

#include <string>

namespace kit {

// The analytics service's feedback part: the conversation between the user and the developers
// lives with the service. The app gives it the key at launch and hands it the push messages it
// receives; a message that carries a feedback reply is announced with a notification so an open
// feedback page can reload.
class AnalyticsFeedback {
public:
    // Posted on the main loop when a push message carried a feedback reply; userInfo is the
    // message's "feedback" object.
    static constexpr const char* didReceiveNotification = "AnalyticsFeedbackDidReceiveNotification";
    // The alias type under which the push part files the feedback user, so the service can push
    // replies to this device.
    static constexpr const char* messageType = "feedback";

    static AnalyticsFeedback& shared();

    void setAppkey(const std::string& appKey);
    const std::string& appKey() const { return m_appKey; }
    // The service's identifier of this device's conversation: made once, kept with the library's
    // state.
    std::string userId() const;

    // Answers whether the message was a feedback reply.
    bool didReceiveRemoteNotification(const Json& payload);

    void resetForTesting();

private:
    std::string m_appKey;
};

} // namespace kit
