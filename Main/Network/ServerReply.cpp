/*
 * Turns a raw HTTP response into a JSON object, an empty value or a NetError, and reads the
 * reply's own fields. decodeServerReply checks in a fixed order: transport, status, content type,
 * blank body, JSON, object; the first check that stops it decides the result. replyRt and
 * replyMessage read the object, and decodeServerReply itself uses replyMessage for the reason in a
 * refusal. The functions share no state.
 */
#include "Main/Network/ServerReply.h"

#include "Kit/Core/Text.h"

#include <charconv>
#include <curl/curl.h>

namespace mirel {

namespace {
NetError makeError(long code, std::string text, const kit::HttpResponse& response)
{
    NetError error;
    error.code = code;
    error.localizedDescription = std::move(text);
    error.responseUrl = response.status > 0 ? response.effectiveUrl : "";
    error.httpStatus = static_cast<int>(response.status);
    return error;
}

// Whole strings are compared, so a type with parameters or capitals would be rejected; mimeType()
// has to give the bare lower-case form.
bool isAcceptedMimeType(const std::string& type)
{
    return type == "application/json" || type == "text/json" || type == "text/html" || type == "text/plain" || type == "text/javascript";
}

bool isBlank(const std::string& body)
{
    return body.find_first_not_of(" \t\r\n") == std::string::npos;
}
} // namespace

// Folds curl's codes into the few kinds the app tells apart; a failed send and a failed receive
// both read as a lost connection. A code not listed, even CURLE_OK, becomes Unknown, so call it
// for failed transfers only.
NetError netErrorFromTransport(const kit::HttpResponse& response)
{
    switch (response.errorCode) {
    case CURLE_OPERATION_TIMEDOUT:
        return makeError(NetErrorCode::TimedOut, "请求超时。", response);
    case CURLE_COULDNT_CONNECT:
        return makeError(NetErrorCode::CannotConnectToHost, "未能连接到服务器。", response);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return makeError(NetErrorCode::CannotFindHost, "未能找到使用指定主机名的服务器。", response);
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return makeError(NetErrorCode::NetworkConnectionLost, "网络连接已中断。", response);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return makeError(NetErrorCode::UnsupportedURL, "不支持的URL。", response);
    case CURLE_TOO_MANY_REDIRECTS:
        return makeError(NetErrorCode::TooManyRedirects, "重定向次数过多。", response);
    case CURLE_ABORTED_BY_CALLBACK:
        return makeError(NetErrorCode::Cancelled, "已取消", response);
    case CURLE_FILESIZE_EXCEEDED:
        return makeError(NetErrorCode::DataLengthExceedsMaximum, "服务器的回复过大。", response);
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return makeError(NetErrorCode::BadRequest, "请求无效。", response);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return makeError(NetErrorCode::SecureConnectionFailed, "发生了SSL错误，无法建立与该服务器的安全连接。", response);
    default:
        return makeError(NetErrorCode::Unknown, "发生了未知错误。", response);
    }
}

std::expected<std::optional<kit::Json>, NetError> decodeServerReply(const kit::HttpResponse& response)
{
    if (!response.succeeded())
        return std::unexpected(netErrorFromTransport(response));
    // The status is tested before the content type, so a 404 with an image as its body is reported
    // as a refusal, not as a wrong type.
    if (response.status < 200 || response.status > 299) {
        NetError refused = makeError(NetErrorCode::BadServerResponse, kit::format("请求失败：服务器返回 %ld", response.status), response);
        // A refusal may still say why in the envelope; a body that is not one (a proxy's page)
        // says nothing the app can show.
        if (auto parsed = kit::parseJson(response.body); parsed && parsed->is_object())
            refused.serverMessage = replyMessage(*parsed);
        return std::unexpected(std::move(refused));
    }
    std::string type = response.mimeType();
    // No type and no body, as with a 204, passes and ends as an empty value below; a body without
    // a type is rejected.
    if (!(type.empty() && response.body.empty()) && !isAcceptedMimeType(type)) {
        return std::unexpected(makeError(NetErrorCode::CannotDecodeContentData,
            kit::format("请求失败：不可接受的内容类型 %@", type.empty() ? std::string("(无)") : type), response));
    }
    if (isBlank(response.body))
        return std::optional<kit::Json>();
    auto parsed = kit::parseJson(response.body);
    if (!parsed)
        return std::unexpected(makeError(NetErrorCode::CannotReadJson, "数据格式不正确，无法读取。", response));
    // Every reply of the server is an object; anything else would be read as one by the wrappers.
    if (!parsed->is_object())
        return std::unexpected(makeError(NetErrorCode::CannotReadJson, "服务器的回复不是 JSON 对象。", response));
    return std::optional<kit::Json>(std::move(*parsed));
}

// Takes "rt" in several JSON forms: 1, 1.0, true and "1" all give 1. Null, a list or an object
// gives nullopt.
std::optional<std::int64_t> replyRt(const kit::Json& reply)
{
    if (!reply.is_object() || !reply.contains("rt"))
        return std::nullopt;
    const auto& rt = reply["rt"];
    if (rt.is_number_integer())
        return rt.get<std::int64_t>();
    if (rt.is_number_float()) {
        double d = rt.get<double>();
        // Casting a double outside the 64-bit range is undefined, so the limits stay just inside
        // about 9.22e18; NaN fails both tests. The cast drops the fraction: 1.7 gives 1.
        if (d >= -9.2e18 && d <= 9.2e18)
            return static_cast<std::int64_t>(d);
        return std::nullopt;
    }
    if (rt.is_boolean())
        return rt.get<bool>() ? 1 : 0;
    if (rt.is_string()) {
        const auto& s = rt.get_ref<const std::string&>();
        std::int64_t value = 0;
        // The whole text must be a number: "1" gives 1, but "1x", " 1", "+1" and "" give nullopt.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        if (ec == std::errc() && end == s.data() + s.size())
            return value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> replyRt(const std::optional<kit::Json>& reply)
{
    return reply ? replyRt(*reply) : std::nullopt;
}

std::string replyMessage(const kit::Json& reply)
{
    return kit::jsonString(reply, "message").value_or("");
}

bool isLoginFirstReply(const kit::Json& reply)
{
    return replyMessage(reply) == "login first";
}

// Query and fragment are cut first, so a "://" or "@" inside them cannot mislead the search below.
std::string urlForEvents(const std::string& url)
{
    std::string out = url.substr(0, url.find_first_of("?#"));
    auto scheme = out.find("://");
    if (scheme != std::string::npos) {
        auto authorityStart = scheme + 3;
        auto authorityEnd = out.find('/', authorityStart);
        // The search runs backwards from the end of the authority, so an "@" in the path is left
        // alone. With a five-letter scheme the authority starts at 8; if it reads "u:p@h", the "@"
        // is at 11 and erase(8, 4) leaves "h".
        auto at = out.rfind('@', authorityEnd == std::string::npos ? out.size() : authorityEnd);
        if (at != std::string::npos && at >= authorityStart)
            out.erase(authorityStart, at + 1 - authorityStart);
    }
    return out;
}

} // namespace mirel
