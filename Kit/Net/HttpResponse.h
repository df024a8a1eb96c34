#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kit {

// Why an exchange failed. Transport failures keep libcurl's own code (CURLcode) so nothing is
// lost; the kit's own refusals reuse the curl codes that mean the same thing.
namespace HttpErrorCode {
inline constexpr int None = 0;
inline constexpr int CouldNotResolveHost = 6;
inline constexpr int CouldNotConnect = 7;
inline constexpr int PartialReply = 18;
inline constexpr int TimedOut = 28;
inline constexpr int Cancelled = 42;
inline constexpr int InvalidRequest = 43;
inline constexpr int EmptyReply = 52;
inline constexpr int ReceiveFailed = 56;
inline constexpr int ReplyTooLarge = 63;
} // namespace HttpErrorCode

// The outcome of one exchange. A reply with any HTTP status is a response, not an error:
// errorCode is set only when no complete reply arrived (or the kit refused it).
struct HttpResponse {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers; // of the last reply, in order
    std::string contentType; // the Content-Type header as sent, "" when none
    std::string body;
    std::string effectiveUrl; // after redirects; the request URL when nothing was received
    int errorCode = HttpErrorCode::None;
    std::string errorText;

    bool succeeded() const { return errorCode == HttpErrorCode::None; }
    // The first header of that name, compared without case; "" when absent.
    std::string header(const std::string& name) const;
    // The media type alone, lower-cased: "text/html; charset=utf-8" gives "text/html".
    std::string mimeType() const;
};

} // namespace kit
