#include "Kit/Services/AnalyticsFeedback.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/FileLock.h"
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
#include <condition_variable>
#include <deque>
#include <mutex>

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

// A record made at `now` (milliseconds since 1970, read when the call was made).
Json newRecord(const Json& records, const char* type, std::int64_t now)
{
    std::int64_t replyId = 1, createdAt = now;
    if (!records.empty()) {
        replyId = jsonInt64(records.back(), "reply_id").value_or(0) + 1;
        createdAt = std::max(createdAt, jsonInt64(records.back(), "created_at").value_or(0) + 1);
    }
    return Json {{"created_at", createdAt}, {"type", type}, {"reply_id", replyId}, {"is_failed", 0}, {"pic_id", ""}, {"avatar", ""}};
}

// The service's own work (reading the conversation, writing it with an fsync) runs on the
// worker pool, one job at a time in the order the calls came: a fetch that reads and answers
// while the user sends another message must not write over that message, and answers arrive in
// the order asked. Leaked: a job may still run while static destructors do.
class StorageJobs {
public:
    static StorageJobs& shared()
    {
        static StorageJobs* jobs = new StorageJobs();
        return *jobs;
    }

    void add(Task job)
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_running)
            return;
        m_running = true;
        dispatchGlobalAsync(QueuePriority::Default, [this] { drain(); });
    }

    void waitIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return !m_running; });
    }

private:
    void drain()
    {
        for (;;) {
            Task job;
            {
                std::lock_guard lock(m_mutex);
                if (m_jobs.empty()) {
                    m_running = false;
                    m_idle.notify_all();
                    return;
                }
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<Task> m_jobs;
    bool m_running = false;
};

// Runs `work` after the jobs asked before it, off the main thread, and hands its answer to the
// completion later on the main loop, as the service's answer would arrive.
void completeAfter(AnalyticsFeedback::Completion done, std::move_only_function<std::optional<std::string>()> work)
{
    StorageJobs::shared().add([done = std::move(done), work = std::move(work)]() mutable {
        std::optional<std::string> error = work();
        if (done)
            dispatchMainAsync([done = std::move(done), error = std::move(error)]() mutable { std::move(done)(std::move(error)); });
    });
}

// A call refused at once still answers in its turn, after the calls before it.
void complete(AnalyticsFeedback::Completion done, std::optional<std::string> error)
{
    completeAfter(std::move(done), [error = std::move(error)]() mutable { return std::move(error); });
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

std::optional<std::string> AnalyticsFeedback::append(const std::filesystem::path& file, Json record, std::int64_t now)
{
    // Every change to the stored conversation is made to it as it stands, holding its lock, so a
    // record another process of the app adds meanwhile is not written over; without the lock
    // nothing is written.
    auto held = FileLock::acquire(file);
    if (!held)
        return "the feedback could not be kept: " + held.error();
    Json stored = storedConversation(file);
    Json full = newRecord(stored["records"], "user_reply", now);
    for (auto& [key, value] : record.items())
        full[key] = value;
    stored["records"].push_back(std::move(full));
    return storeConversation(file, stored);
}

void AnalyticsFeedback::fetch(Completion done)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "fetch");
    if (auto error = unavailable())
        return complete(std::move(done), error);
    // Read (and answered) on a worker; conversation() changes on the main thread, just before
    // the completion runs.
    StorageJobs::shared().add([this, file = conversationFile(), now = wallMilliseconds(), done = std::move(done)]() mutable {
        auto held = FileLock::acquire(file);
        Json stored = storedConversation(file);
        Json& records = stored["records"];
        std::optional<std::string> error;
        if (!held)
            error = "the feedback could not be kept: " + held.error();
        // The developers have answered whatever the user wrote since their last answer.
        if (held && !records.empty() && jsonString(records.back(), "type") == "user_reply") {
            Json answer = newRecord(records, "dev_reply", now);
            answer["content"] = answerTo(records.back());
            records.push_back(std::move(answer));
            error = storeConversation(file, stored);
        }
        dispatchMainAsync([this, done = std::move(done), error = std::move(error), records = std::move(records)]() mutable {
            if (!error)
                m_conversation = std::move(records);
            if (done)
                std::move(done)(std::move(error));
        });
    });
}

void AnalyticsFeedback::post(const Json& message, Completion done)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "post", {{"message", message}});
    if (auto error = unavailable())
        return complete(std::move(done), error);
    auto content = jsonString(message, "content");
    if (!message.is_object() || !content || content->empty())
        return complete(std::move(done), "a feedback message needs a text \"content\"");
    completeAfter(std::move(done), [file = conversationFile(), now = wallMilliseconds(), text = *content]() mutable {
        return append(file, Json {{"content", std::move(text)}}, now);
    });
}

void AnalyticsFeedback::postPicture(const std::string& bytes, Completion done)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "postPicture", {{"bytes", bytes.size()}});
    if (auto error = unavailable())
        return complete(std::move(done), error);
    if (bytes.size() > kMaxFeedbackPictureBytes || !looksLikePicture(bytes))
        return complete(std::move(done), "a feedback picture must be a PNG, JPEG or GIF of at most 10 MB");
    std::string picId = makeUuid();
    auto file = conversationFile();
    auto pictureFile = file.parent_path() / (userId() + "-" + picId);
    completeAfter(std::move(done), [file = std::move(file), pictureFile = std::move(pictureFile), now = wallMilliseconds(), picId = std::move(picId),
                                         bytes]() mutable -> std::optional<std::string> {
        if (auto written = writeFileAtomically(pictureFile, bytes); !written)
            return "the picture could not be kept: " + written.error();
        return append(file, Json {{"pic_id", std::move(picId)}}, now);
    });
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
    completeAfter(std::move(done), [file = conversationFile(), info]() -> std::optional<std::string> {
        auto held = FileLock::acquire(file);
        if (!held)
            return "the feedback could not be kept: " + held.error();
        Json stored = storedConversation(file);
        for (auto& [key, value] : info.items())
            stored["user_info"][key] = value;
        return storeConversation(file, stored);
    });
}

Json AnalyticsFeedback::userInfo() const
{
    return storedConversation(conversationFile())["user_info"];
}

void AnalyticsFeedback::resetForTesting()
{
    StorageJobs::shared().waitIdle();
    m_appKey.clear();
    m_conversation = Json::array();
    m_reachable = true;
}

} // namespace kit
