/*
 * Builds a usage event as an ordered JSON record and posts it as one multipart field. The record
 * is complete before the transfer starts, so the action and message need not outlive the call. The
 * reply is decoded only for a caller that gave a completion.
 */
#include "Main/Network/LogRequestModel.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/Text.h"
#include "Kit/Net/HttpClient.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Network/LoginModel.h"

#include <cmath>

namespace mirel {

nlohmann::ordered_json LogRequestModel::makeRecord(std::string_view action, const std::optional<std::string>& message)
{
    const auto& config = AppConfig::shared();
    const auto& deviceToken = LoginModel::shareLoginModel().deviceTokenStr;
    nlohmann::ordered_json record;
    // Texts that are not valid UTF-8 (a crash report read from disk) are repaired rather than
    // making the whole record unencodable.
    record["action"] = kit::sanitizeUtf8(action);
    // An empty device identifier leaves the key out, whereas the unused fields below are sent as
    // empty texts.
    if (!deviceToken.empty())
        record["mac"] = kit::sanitizeUtf8(deviceToken);
    record["version"] = kit::format("dueling_ios_v_%@", kit::sanitizeUtf8(config.appVersion));
    record["source_1"] = "";
    // Only an absent message drops the key; an empty one is still sent as "".
    if (message)
        record["message"] = kit::sanitizeUtf8(*message);
    // Whole milliseconds, rounded down and sent as text: a clock value of 12.3456 seconds becomes
    // "12345".
    record["collect_time"] = kit::format("%lld", static_cast<std::int64_t>(std::floor(kit::Clock::wallNow() * 1000)));
    record["sub_version"] = "";
    record["source_2"] = "";
    record["search_recommend"] = "";
    record["search_key"] = "";
    record["search_result"] = "";
    record["search_click_type"] = "";
    record["client"] = "ios_dueling";
    return record;
}

void LogRequestModel::postJsonLogWithAction(std::string_view action, const std::optional<std::string>& message, Completion blok)
{
    const auto& config = AppConfig::shared();
    auto records = nlohmann::ordered_json::array({makeRecord(action, message)});

    kit::HttpRequest request;
    request.url = config.logBase + "collect/action";
    request.method = "POST";
    request.connectTimeoutSeconds = config.connectTimeoutSeconds;
    request.timeoutSeconds = config.requestTimeoutSeconds;
    request.maxReplyBytes = 1024 * 1024;
    // The replace handler keeps dump from throwing on invalid UTF-8.
    request.setMultipartBody({kit::HttpPart::field("data", records.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace))});
    kit::HttpClient::shared().start(std::move(request), [blok = std::move(blok)](const kit::HttpResponse& response) {
        if (!blok)
            return;
        auto decoded = decodeServerReply(response);
        // A successful reply without a body value reaches the completion as a null Json.
        if (decoded)
            blok(true, decoded->value_or(kit::Json()));
        else
            blok(false, decoded.error());
    });
}

} // namespace mirel
