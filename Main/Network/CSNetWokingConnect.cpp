#include "Main/Network/CSNetWokingConnect.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/Digest.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Net/HttpClient.h"
#include "Main/Foundation/AppConfig.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/ServerReply.h"

#include <charconv>
#include <cmath>

// How a request is built and reported:
// - URL: the base followed by the path exactly as given; nothing is inserted or removed, so a
//   path that begins with "/" gives "//" after the base.
// - "GET": parameters in the query string; "PUT": a URL-encoded form; "POST": a multipart form
//   when any value is binary data, a URL-encoded form otherwise. Values are written as text:
//   numbers in decimal, flags as 1 and 0.
// - Multipart: every parameter as a plain field, then one file part ("upload.png", content type
//   "multipart/form-data") per binary value, so an upload carries "image" twice.
// - Replies: status 200-299, a JSON content type, a JSON object body (see decodeServerReply).
// - Usage events on the logging paths: "request_time" always, then "request_server_error" when
//   "rt" is 0 (success path) or "request_error" (failure path). URLs in them carry no query.

namespace mirel {

namespace {

enum class Encoding { Query, Form, Multipart };

std::string valueText(const ParamValue& value)
{
    return std::visit([](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
            return v;
        else if constexpr (std::is_same_v<T, bool>)
            return v ? "1" : "0";
        else if constexpr (std::is_same_v<T, std::int64_t>)
            return std::to_string(v);
        else if constexpr (std::is_same_v<T, double>)
        {
            if (!std::isfinite(v))
                return "0";
            char buffer[64];
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
            return std::string(buffer, end);
        }
        else
            return v.bytes;
    }, value);
}

bool hasBinary(const Params& params)
{
    for (const auto& [key, value] : params) {
        if (std::holds_alternative<BinaryData>(value))
            return true;
    }
    return false;
}

// Forms whose binary data reach this size are built off the main thread.
constexpr std::size_t offMainFormBytes = 64 * 1024;

std::size_t binaryBytes(const Params& params)
{
    std::size_t total = 0;
    for (const auto& [key, value] : params)
        if (auto* data = std::get_if<BinaryData>(&value))
            total += data->bytes.size();
    return total;
}

kit::HttpFields textFields(const Params& params)
{
    kit::HttpFields fields;
    for (const auto& [key, value] : params)
        fields.emplace_back(key, valueText(value));
    return fields;
}

// Which of the four operations a request came through: they differ in which paths send events.
enum class Operation { WithHeader, PostImage, Plain, ByKind };

struct Plan {
    std::string url;
    std::string method;
    Operation operation;
    kit::HttpFields headers;
};

Encoding encodingFor(const std::string& method, const Params& params)
{
    if (method == "GET")
        return Encoding::Query;
    if (method == "POST" && hasBinary(params))
        return Encoding::Multipart;
    return Encoding::Form;
}

bool logs(Operation operation, const std::string& method, Encoding encoding)
{
    if (method == "PUT")
        return false;
    if (encoding == Encoding::Multipart || method == "GET")
        return true;
    // A URL-encoded POST sends events only through the operation without the layer's headers.
    return operation == Operation::Plain;
}

kit::HttpFields sessionHeaders(const std::optional<std::string>& ticket)
{
    const auto& config = AppConfig::shared();
    kit::HttpFields headers;
    if (ticket && !ticket->empty())
        headers.emplace_back("ticket", *ticket);
    headers.emplace_back("User-Agent", kit::format("software memora/appver=%@|sysver=%@;iOS", config.appVersion, config.platformVersion));
    return headers;
}

void sendEvent(std::string_view action, const std::string& message)
{
    LogRequestModel::postJsonLogWithAction(action, message);
}

RequestHandle send(Plan plan, Params params, ReplyBlock block, FailedBlock failedBlock)
{
    const auto& config = AppConfig::shared();
    Encoding encoding = encodingFor(plan.method, params);

    kit::HttpRequest request;
    request.url = plan.url;
    request.method = plan.method;
    request.headers = std::move(plan.headers);
    request.connectTimeoutSeconds = config.connectTimeoutSeconds;
    request.timeoutSeconds = config.requestTimeoutSeconds;
    // Replies of the API are small; a runaway one must not fill memory.
    request.maxReplyBytes = 4 * 1024 * 1024;
    switch (encoding) {
    case Encoding::Query:
        if (!params.empty())
            request.url += (request.url.find('?') == std::string::npos ? "?" : "&") + kit::formUrlEncode(textFields(params));
        break;
    case Encoding::Form:
        request.setFormBody(textFields(params));
        break;
    case Encoding::Multipart:
        break; // below
    }

    bool logging = logs(plan.operation, plan.method, encoding);
    bool serverErrorWithUrl = plan.operation == Operation::Plain && plan.method == "POST" && encoding == Encoding::Form;
    std::string requestUrl = request.url;
    double start = kit::Clock::wallNow();

    auto completion = [=, block = std::move(block), failedBlock = std::move(failedBlock)](const kit::HttpResponse& response) mutable {
        auto decoded = decodeServerReply(response);
        if (logging) {
            auto elapsed = static_cast<std::int64_t>((kit::Clock::wallNow() - start) * 1000);
            std::string url = urlForEvents(response.status > 0 ? response.effectiveUrl : requestUrl);
            sendEvent(LogAction::request_time, kit::format("%lld_%@", elapsed, url));
            if (!decoded) {
                sendEvent(LogAction::request_error, kit::format("%ld_%@", decoded.error().code, url));
            } else if (replyRt(*decoded) == 0) {
                std::string message = replyMessage(decoded->value());
                sendEvent(LogAction::request_server_error, serverErrorWithUrl ? kit::format("%@_%@", message, url) : message);
            }
        }
        if (decoded) {
            if (block)
                std::move(block)(*decoded);
        } else if (failedBlock) {
            std::move(failedBlock)(decoded.error());
        }
    };
    if (encoding != Encoding::Multipart)
        return kit::HttpClient::shared().start(std::move(request), std::move(completion));
    // Every parameter as a field (a binary one's too: its bytes are copied there, on the worker
    // for a picture), then each binary value's bytes moved into its file part.
    auto build = [](kit::HttpRequest& request, Params params) {
        std::vector<kit::HttpPart> parts;
        for (const auto& [key, value] : params)
            parts.push_back(kit::HttpPart::field(key, valueText(value)));
        for (auto& [key, value] : params) {
            if (auto* data = std::get_if<BinaryData>(&value))
                parts.push_back(kit::HttpPart::file(key, std::move(data->bytes), "upload.png", "multipart/form-data"));
        }
        params.clear();
        request.setMultipartBody(std::move(parts));
    };
    if (binaryBytes(params) < offMainFormBytes) {
        // Small forms (usage events) start at once, in the order they are made.
        build(request, std::move(params));
        return kit::HttpClient::shared().start(std::move(request), std::move(completion));
    }
    // A picture's form is megabytes. Its bytes are moved here from the caller, then into the
    // worker's task and into their part, never copied on the main thread; the worker pool writes
    // the field copy and the body, then starts the exchange (the client takes requests from any
    // thread and answers on the main one). Nothing to hand back then: the exchange starts later.
    kit::dispatchGlobalAsync(kit::QueuePriority::Default,
        [build, request = std::move(request), params = std::move(params), completion = std::move(completion)]() mutable {
            build(request, std::move(params));
            kit::HttpClient::shared().start(std::move(request), std::move(completion));
        });
    return nullptr;
}

bool isOneOf(const std::string& method, std::initializer_list<const char*> allowed)
{
    for (const char* m : allowed) {
        if (method == m)
            return true;
    }
    return false;
}

} // namespace

RequestHandle CSNetWokingConnect::requestWithURLForHeader(const std::string& path, Params params, const std::string& httpMethod,
    const std::optional<std::string>& ticket, ReplyBlock block, FailedBlock failedBlock)
{
    if (!isOneOf(httpMethod, {"GET", "POST", "PUT"}))
        return nullptr;
    Plan plan{AppConfig::shared().apiBase + path, httpMethod, Operation::WithHeader, sessionHeaders(ticket)};
    return send(std::move(plan), std::move(params), std::move(block), std::move(failedBlock));
}

RequestHandle CSNetWokingConnect::requestPostImageWithURLForHeaderBaseUrl(const std::string& baseUrl, const std::string& path, Params params,
    const std::string& httpMethod, const std::optional<std::string>& ticket, ReplyBlock block, FailedBlock failedBlock)
{
    if (!isOneOf(httpMethod, {"POST", "PUT"}))
        return nullptr;
    Plan plan{baseUrl + path, httpMethod, Operation::PostImage, sessionHeaders(ticket)};
    return send(std::move(plan), std::move(params), std::move(block), std::move(failedBlock));
}

RequestHandle CSNetWokingConnect::requestWithURL(const std::string& path, Params params, const std::string& httpMethod,
    ReplyBlock block, FailedBlock failedBlock)
{
    if (!isOneOf(httpMethod, {"GET", "POST", "PUT"}))
        return nullptr;
    Plan plan{AppConfig::shared().apiBase + path, httpMethod, Operation::Plain, {}};
    return send(std::move(plan), std::move(params), std::move(block), std::move(failedBlock));
}

RequestHandle CSNetWokingConnect::requestWithURL(int kind, const std::string& url, Params params, const std::string& httpMethod,
    ReplyBlock block, FailedBlock failedBlock)
{
    if (!isOneOf(httpMethod, {"GET", "POST", "PUT"}))
        return nullptr;
    const auto& config = AppConfig::shared();
    auto hasAccessToken = [&] {
        auto it = params.find("access_token");
        if (it == params.end())
            return false;
        auto* text = std::get_if<std::string>(&it->second);
        return text && !text->empty();
    };
    Plan plan{"", httpMethod, Operation::ByKind, {}};
    switch (kind) {
    case 0:
    case 1:
    case 2: {
        // The outside open APIs answer nothing useful without the user's token: send nothing.
        if (!hasAccessToken())
            return nullptr;
        const std::string& base = kind == 0 ? config.weiboApiBase : kind == 1 ? config.qqApiBase : config.weixinApiBase;
        plan.url = base + url;
        break;
    }
    case 3: {
        plan.url = config.apiBase + url;
        if (auto token = kit::UserDefaults::standard().stringForKey(SettingsKeys::login_token))
            plan.headers.emplace_back("ticket-token", *token);
        std::string timestamp = std::to_string(static_cast<std::int64_t>(std::floor(kit::Clock::wallNow())));
        plan.headers.emplace_back("req-timestamp", timestamp);
        plan.headers.emplace_back("secret-key", kit::md5Hex(timestamp + "_" + config.signingText, true));
        plan.headers.emplace_back("User-Agent", "Tandrel");
        break;
    }
    case 4:
        plan.url = config.apiBase + url;
        break;
    case 5:
        plan.url = url;
        break;
    case 6:
        plan.url = config.storageBase + url;
        break;
    default:
        return nullptr;
    }
    return send(std::move(plan), std::move(params), std::move(block), std::move(failedBlock));
}

} // namespace mirel
