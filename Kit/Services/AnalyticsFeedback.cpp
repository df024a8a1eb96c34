#include "Kit/Services/AnalyticsFeedback.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Uuid.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceState.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kit {

namespace {
constexpr const char* kAnalyticsFeedbackService = "analytics.feedback";
constexpr std::size_t kMaxFeedbackPictureBytes = 10 * 1024 * 1024;

// The stored conversation: {"records": [...], "user_info": {...}}; a missing or damaged file
// holds an empty one.
Json storedConversation(const std::filesystem::path& file)
{
    if (auto text = readFile(file)) {
        if (auto parsed = parseJson(*text); parsed && parsed->is_object()) {
            if (!jsonValue(*parsed, "records").is_array())
                (*parsed)["records"] = Json::array();
            if (!jsonValue(*parsed, "user_info").is_object())
                (*parsed)["user_info"] = Json::object();
            return *parsed;
        }
    }
    return Json {{"records", Json::array()}, {"user_info", Json::object()}};
}

std::optional<std::string> storeConversation(const std::filesystem::path& file, const Json& conversation)
{
    if (auto written = writeFileAtomically(file, conversation.dump()); !written)
        return "the feedback could not be kept: " + written.error();
    return std::nullopt;
}

std::int64_t wallMilliseconds()
{
    return static_cast<std::int64_t>(std::llround(Clock::wallNow() * 1000.0));
}

bool looksLikePicture(const std::string& bytes)
{
    auto starts = [&](std::string_view magic) { return bytes.size() >= magic.size() && std::string_view(bytes).substr(0, magic.size()) == magic; };
    return starts("\x89PNG\r\n\x1a\n") || starts("\xFF\xD8\xFF") || starts("GIF87a") || starts("GIF89a");
}

// What the developers say to the user's newest message.
std::string answerTo(const Json& message)
{
    auto content = jsonString(message, "content");
    if (!content)
        return "收到你的图片啦，我们会认真看的！";
    for (const char* word : {"闪退", "崩溃", "卡顿", "bug", "Bug", "BUG"}) {
        if (content->find(word) != std::string::npos)
            return "抱歉给你添麻烦了！能告诉我们出问题时在做什么吗？我们会尽快修好。";
    }
    return "谢谢你的反馈！我们已经收到，会尽快改进，有进展会在这里告诉你～";
}

Json newRecord(const Json& records, const char* type)
{
    std::int64_t replyId = 1, createdAt = wallMilliseconds();
    if (!records.empty()) {
        replyId = jsonInt64(records.back(), "reply_id").value_or(0) + 1;
        createdAt = std::max(createdAt, jsonInt64(records.back(), "created_at").value_or(0) + 1);
    }
    return Json {{"created_at", createdAt}, {"type", type}, {"reply_id", replyId}, {"is_failed", 0}, {"pic_id", ""}, {"avatar", ""}};
}

// Runs a completion later on the main loop, as the service's answer would arrive.
void complete(AnalyticsFeedback::Completion done, std::optional<std::string> error)
{
    if (!done)
        return;
    dispatchMainAsync([done = std::move(done), error = std::move(error)]() mutable { std::move(done)(std::move(error)); });
}
} // namespace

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

std::filesystem::path AnalyticsFeedback::conversationFile() const
{
    return Paths::library() / "Feedback" / (userId() + ".json");
}

std::optional<std::string> AnalyticsFeedback::unavailable() const
{
    if (!m_reachable)
        return "the feedback service cannot be reached";
    if (m_appKey.empty())
        return "the feedback service does not know this app (no app key)";
    return std::nullopt;
}

std::optional<std::string> AnalyticsFeedback::append(Json record)
{
    Json stored = storedConversation(conversationFile());
    Json full = newRecord(stored["records"], "user_reply");
    for (auto& [key, value] : record.items())
        full[key] = value;
    stored["records"].push_back(std::move(full));
    return storeConversation(conversationFile(), stored);
}

void AnalyticsFeedback::fetch(Completion done)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "fetch");
    if (auto error = unavailable())
        return complete(std::move(done), error);
    Json stored = storedConversation(conversationFile());
    Json& records = stored["records"];
    // The developers have answered whatever the user wrote since their last answer.
    if (!records.empty() && jsonString(records.back(), "type") == "user_reply") {
        Json answer = newRecord(records, "dev_reply");
        answer["content"] = answerTo(records.back());
        records.push_back(std::move(answer));
        if (auto error = storeConversation(conversationFile(), stored))
            return complete(std::move(done), error);
    }
    m_conversation = records;
    complete(std::move(done), std::nullopt);
}

void AnalyticsFeedback::post(const Json& message, Completion done)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "post", {{"message", message}});
    if (auto error = unavailable())
        return complete(std::move(done), error);
    auto content = jsonString(message, "content");
    if (!message.is_object() || !content || content->empty())
        return complete(std::move(done), "a feedback message needs a text \"content\"");
    complete(std::move(done), append(Json {{"content", *content}}));
}

void AnalyticsFeedback::postPicture(const std::string& bytes, Completion done)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "postPicture", {{"bytes", bytes.size()}});
    if (auto error = unavailable())
        return complete(std::move(done), error);
    if (bytes.size() > kMaxFeedbackPictureBytes || !looksLikePicture(bytes))
        return complete(std::move(done), "a feedback picture must be a PNG, JPEG or GIF of at most 10 MB");
    std::string picId = makeUuid();
    auto file = conversationFile().parent_path() / (userId() + "-" + picId);
    if (auto written = writeFileAtomically(file, bytes); !written)
        return complete(std::move(done), "the picture could not be kept: " + written.error());
    complete(std::move(done), append(Json {{"pic_id", picId}}));
}

std::optional<std::string> AnalyticsFeedback::pictureById(const std::string& picId) const
{
    // Only ids this stand-in made name a file: anything else could reach outside the folder.
    if (!isUuid(picId))
        return std::nullopt;
    return readFile(conversationFile().parent_path() / (userId() + "-" + picId));
}

void AnalyticsFeedback::updateUserInfo(const Json& info, Completion done)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "updateUserInfo", {{"info", info}});
    if (auto error = unavailable())
        return complete(std::move(done), error);
    if (!info.is_object())
        return complete(std::move(done), "the user's information must be a dictionary");
    Json stored = storedConversation(conversationFile());
    for (auto& [key, value] : info.items())
        stored["user_info"][key] = value;
    complete(std::move(done), storeConversation(conversationFile(), stored));
}

Json AnalyticsFeedback::userInfo() const
{
    return storedConversation(conversationFile())["user_info"];
}

void AnalyticsFeedback::resetForTesting()
{
    m_appKey.clear();
    m_conversation = Json::array();
    m_reachable = true;
}

} // namespace kit
