#include "Kit/Services/AnalyticsFeedback.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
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

std::filesystem::path AnalyticsFeedback::filePath()
{
    return Paths::library() / "feedback.json";
}

std::filesystem::path AnalyticsFeedback::picturesFolder()
{
    return Paths::library() / "FeedbackPictures";
}

std::optional<std::string> AnalyticsFeedback::unavailable() const
{
    if (m_appKey.empty())
        return std::string("反馈服务未启用");
    return std::nullopt;
}

std::expected<Json, std::string> AnalyticsFeedback::load() const
{
    std::error_code ec;
    if (!std::filesystem::exists(filePath(), ec))
        return Json {{"conversation", Json::array()}, {"contact", Json::object()}};
    auto size = std::filesystem::file_size(filePath(), ec);
    if (ec || size > maxFileBytes)
        return std::unexpected(std::string("反馈记录无法读取"));
    auto text = readFile(filePath());
    auto parsed = text ? parseJson(*text) : std::expected<Json, std::string>(std::unexpected(std::string()));
    if (!parsed || !parsed->is_object())
        return std::unexpected(std::string("反馈记录已损坏"));
    Json state = *parsed;
    if (!state.contains("conversation") || !state["conversation"].is_array())
        state["conversation"] = Json::array();
    if (!state.contains("contact") || !state["contact"].is_object())
        state["contact"] = Json::object();
    return state;
}

std::optional<std::string> AnalyticsFeedback::save(const Json& state) const
{
    if (auto written = writeFileAtomically(filePath(), state.dump()); !written)
        return std::string("反馈记录无法保存");
    return std::nullopt;
}

void AnalyticsFeedback::fetch(Completion done)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "fetch");
    std::optional<std::string> error = unavailable();
    if (!error) {
        auto state = load();
        if (state)
            m_conversation = (*state)["conversation"];
        else
            error = state.error();
    }
    dispatchMainAsync([done = std::move(done), error]() mutable { std::move(done)(error); });
}

void AnalyticsFeedback::post(const Json& message, Completion done)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "post", {{"message", message}});
    std::optional<std::string> error = unavailable();
    const Json& content = jsonValue(message, "content");
    if (!error && !content.is_string())
        error = std::string("反馈内容为空");
    if (!error) {
        auto state = load();
        if (!state) {
            error = state.error();
        } else {
            auto now = static_cast<std::int64_t>(Clock::wallNow() * 1000);
            auto& records = (*state)["conversation"];
            records.push_back({{"content", content}, {"created_at", now}, {"type", "user_reply"}});
            records.push_back({{"content", automaticAnswer}, {"created_at", now + 1}, {"type", "dev_reply"}});
            error = save(*state);
        }
    }
    dispatchMainAsync([done = std::move(done), error]() mutable { std::move(done)(error); });
}

std::optional<std::string> AnalyticsFeedback::pictureData(const std::string& picId) const
{
    if (!isSafeFileName(picId))
        return std::nullopt;
    return readFile(picturesFolder() / picId);
}

void AnalyticsFeedback::updateUserInfo(const Json& info, Completion done)
{
    ServiceRecorder::shared().record(kAnalyticsFeedbackService, "updateUserInfo");
    std::optional<std::string> error = unavailable();
    const Json& contact = jsonValue(info, "contact");
    if (!error && !contact.is_object())
        error = std::string("联系方式格式不对");
    Json kept = Json::object();
    if (!error) {
        for (const char* key : {"email", "phone", "qq", "plain"}) {
            const Json& value = jsonValue(contact, key);
            if (value.is_string())
                kept[key] = value;
            else if (!value.is_null())
                error = std::string("联系方式格式不对");
        }
    }
    if (!error) {
        auto state = load();
        if (!state) {
            error = state.error();
        } else {
            (*state)["contact"] = kept;
            error = save(*state);
        }
    }
    dispatchMainAsync([done = std::move(done), error]() mutable { std::move(done)(error); });
}

Json AnalyticsFeedback::userInfo() const
{
    auto state = load();
    return state ? (*state)["contact"] : Json::object();
}

void AnalyticsFeedback::resetForTesting()
{
    m_appKey.clear();
    m_conversation = Json::array();
}

} // namespace kit
