#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Core/Once.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace kit {

// The analytics service's feedback part: the conversation between the user and the developers
// lives with the service. The app gives it the key at launch and hands it the push messages it
// receives; a message that carries a feedback reply is announced with a notification so an open
// feedback page can reload.
//
// The conversation itself: here the service is the file Library/feedback.json in the app's home
// ({"conversation": [records], "contact": {...}}), so it survives a restart. A record is
// {"content": text, "created_at": milliseconds since 1970, "type": "user_reply" | "dev_reply"}
// and may carry "pic_id". Posting a message stores it with the developers' answer after it, as
// the service's automatic reply would. Completions run on the main loop, later, never inside the
// call; an error is a text a page can show.
class AnalyticsFeedback {
public:
    using Completion = OnceCallback<void(std::optional<std::string> error)>;
    // The answer the service gives to every message.
    static constexpr const char* automaticAnswer = "谢谢你的反馈！我们已经收到，会尽快回复你。";
    // A conversation file far larger than this is not one.
    static constexpr std::uintmax_t maxFileBytes = 4 << 20;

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

    // Reads the conversation from the service; afterwards conversation() holds it whole.
    void fetch(Completion done);
    // The records as last fetched, oldest first.
    Json conversation() const { return m_conversation; }
    // Sends {"content": text}; a message without a text content is refused.
    void post(const Json& message, Completion done);
    // The bytes of the picture sent with a record, or none.
    std::optional<std::string> pictureData(const std::string& picId) const;
    // Keeps the user's contact details: {"contact": {"email", "phone", "qq", "plain"}}, texts.
    void updateUserInfo(const Json& info, Completion done);
    // The contact details kept with the service, or an empty object.
    Json userInfo() const;

    static std::filesystem::path filePath();
    static std::filesystem::path picturesFolder();

    void resetForTesting();

private:
    std::optional<std::string> unavailable() const;
    std::expected<Json, std::string> load() const;
    std::optional<std::string> save(const Json& state) const;

    std::string m_appKey;
    Json m_conversation = Json::array();
};

} // namespace kit
