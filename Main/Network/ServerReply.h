#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Net/HttpResponse.h"
#include "Main/Network/CSNetWokingConnect.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

namespace mirel {

// What a wrapper hands its caller besides the success flag: the reply, or the error.
using ReplyResult = std::variant<kit::Json, NetError>;

// Codes of NetError. Transport failures use the URL-loading codes the server's log analysis
// already knows; decoding failures use the JSON reader's.
namespace NetErrorCode {
inline constexpr long Unknown = -1;
inline constexpr long Cancelled = -999;
inline constexpr long BadRequest = -1000;
inline constexpr long TimedOut = -1001;
inline constexpr long UnsupportedURL = -1002;
inline constexpr long CannotFindHost = -1003;
inline constexpr long CannotConnectToHost = -1004;
inline constexpr long NetworkConnectionLost = -1005;
inline constexpr long TooManyRedirects = -1007;
inline constexpr long BadServerResponse = -1011;       // HTTP status outside 200-299
inline constexpr long CannotDecodeContentData = -1016; // content type not accepted
inline constexpr long DataLengthExceedsMaximum = -1103;
inline constexpr long SecureConnectionFailed = -1200;
inline constexpr long CannotReadJson = 3840;           // malformed JSON, or not an object
} // namespace NetErrorCode

// The reply rules of the request layer and the log sender: status 200-299; content type
// "application/json", "text/json", "text/html", "text/plain" or "text/javascript" (a reply with
// neither a content type nor a body passes too); an empty body gives no reply object; otherwise
// the body must be a JSON object. Anything else is the NetError that explains it.
std::expected<std::optional<kit::Json>, NetError> decodeServerReply(const kit::HttpResponse& response);

// The NetError of a transport failure (response.succeeded() is false).
NetError netErrorFromTransport(const kit::HttpResponse& response);

// "rt" read as a number (an integral number, or a numeric text); nullopt when missing or not one.
std::optional<std::int64_t> replyRt(const kit::Json& reply);
std::optional<std::int64_t> replyRt(const std::optional<kit::Json>& reply);
// "message" as a text; "" when missing or not a text.
std::string replyMessage(const kit::Json& reply);
// True when the reply's "message" is "login first": the ticket is missing or no longer valid.
bool isLoginFirstReply(const kit::Json& reply);

// A URL as usage events may carry it: without its query, fragment and user information, so no
// token or password travels to the log collector.
std::string urlForEvents(const std::string& url);

} // namespace mirel
