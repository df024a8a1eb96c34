#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Core/Once.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kit {

// The analytics service's feedback part: the conversation between the user and the developers
// lives with the service. The app gives it the key at launch and hands it the push messages it
// receives; a message that carries a feedback reply is announced with a notification so an open
// feedback page can reload.
//
// The conversation: one per feedback user (userId()), kept by this stand-in in the home
// (Library/Feedback/<user id>.json, pictures beside it) as the service would keep it. Its records
// are dictionaries, oldest first: "content" (absent for a picture alone), "created_at"
// (milliseconds since 1970), "type" ("user_reply" or "dev_reply"), "reply_id" (a number, one
// per record), "is_failed" (0), "pic_id" ("" or the id of the record's picture), "avatar" ("").
// The developers answer every message: a fetch after the user wrote finds one answer after the
// user's newest messages. The stored file is read and written on a worker, one call's work at a
// time in the order of the calls, so the main thread never waits for the disk. Completions run
// later on the main loop, in the order of the calls, with nothing on success or the reason of a
// failure: no app key, a message that is not a dictionary with a text "content", storage that
// cannot be written, or the service made unreachable for a test.
class AnalyticsFeedback {
public:
    using Completion = OnceCallback<void(std::optional<std::string> error)>;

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

    // Reads the whole conversation; after a completion without error conversation() holds it.
    void fetch(Completion done);
    // The conversation as the last successful fetch found it (an array; empty before one).
    const Json& conversation() const { return m_conversation; }
    // Sends {"content": text}; on success it is part of the next fetch. A text of only spaces
    // is a message like any other; "content" missing, empty or not a text is refused.
    void post(const Json& message, Completion done);
    // Sends a picture alone (PNG, JPEG or GIF bytes): a record with a "pic_id" and no "content".
    void postPicture(const std::string& bytes, Completion done);
    // The picture sent with a record (its encoded bytes), or nothing for an unknown id.
    std::optional<std::string> pictureById(const std::string& picId) const;
    // Keeps the user's details with the service, e.g. {"contact": {"email", "phone", "qq",
    // "plain"}}: each top-level key given replaces the one kept. Refused unless a dictionary.
    void updateUserInfo(const Json& info, Completion done);
    // What updateUserInfo kept for this user ({} when nothing), once its completion has run.
    Json userInfo() const;

    // Makes every operation above fail as an unreachable service would (tests only).
    void setReachableForTesting(bool reachable) { m_reachable = reachable; }
    // Waits for the stored file's work under way, then forgets the key and the conversation.
    void resetForTesting();

private:
    std::filesystem::path conversationFile() const;
    std::optional<std::string> unavailable() const;
    // Adds a record of the user's, made at `now` (milliseconds since 1970), to the stored
    // conversation (on the storage worker).
    static std::optional<std::string> append(const std::filesystem::path& file, Json record, std::int64_t now);

    std::string m_appKey;
    Json m_conversation = Json::array();
    bool m_reachable = true;
};

} // namespace kit
