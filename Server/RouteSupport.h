#pragma once

#include "Kit/Core/Json.h"
#include "Server/Community.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// Small helpers every area of the sample server shares when it registers and answers routes.
namespace mirel::server {

// Route patterns for the four host roles. httplib matches the whole path against a regex; the
// app joins bases and paths verbatim, so "/api//theme/plaza" must reach the same handler as
// "/api/theme/plaza": these patterns accept one or more slashes after the role's prefix.
// `tail` is itself a regex (groups allowed), e.g. apiRoute(R"(theme/(-?\d+)/topic/add)").
std::string apiRoute(std::string_view tail);
std::string storageRoute(std::string_view tail);
std::string pictureRoute(std::string_view tail);
std::string logRoute(std::string_view tail);

// Replies in the app's envelope: {"rt": 1, ...payload} or {"rt": 0, "message": ...}, as
// "application/json" with status 200 (the app reads failures from "rt", not from the status).
void replyJson(httplib::Response& res, const kit::Json& body, int status = 200);
void replyOk(httplib::Response& res, kit::Json payload = kit::Json::object());
void replyFailure(httplib::Response& res, const std::string& message);

// The user behind the request's `ticket` header. When there is none, or the ticket is unknown,
// it answers {"rt": 0, "message": "login first"} and returns nullopt: the handler just returns.
std::optional<CommunityUser> requireUser(const httplib::Request& req, httplib::Response& res, Community& community);

// A form value from the query string, a URL-encoded body or a multipart field (the first one
// of that name), or nullopt. A value longer than `maxBytes` throws FieldTooLarge, which the
// server answers with 413 and a refusal, as the front door answers a URL-encoded body over its
// bound: a text is bounded the same however it is sent. Only a picture, the log collector's
// batch and a text whose route measures it itself ask for more than the default.
inline constexpr std::size_t kMaxFieldBytes = 8 * 1024;
// A post's or a reply's text: as much as a URL-encoded body may carry (FrontLimits), so that
// its route's own limit, in characters, is what refuses a long one, with its own message.
inline constexpr std::size_t kMaxMeasuredTextBytes = 64 * 1024;
struct FieldTooLarge : std::exception {
    const char* what() const noexcept override { return "a form field is too large"; }
};
std::optional<std::string> formValue(const httplib::Request& req, const std::string& name, std::size_t maxBytes = kMaxFieldBytes);
// The same value read as a signed 64-bit decimal number; nullopt when absent or not a number.
std::optional<std::int64_t> formInt64(const httplib::Request& req, const std::string& name);

// A handler for a route that needs a session: "login first" without a valid ticket, otherwise
// the answer of `answer` (a whole reply in the app's envelope) for the signed-in user.
using SignedInAnswer = std::function<kit::Json(const httplib::Request& req, const CommunityUser& user)>;
std::function<void(const httplib::Request&, httplib::Response&)> signedIn(Community& community, SignedInAnswer answer);

// The id captured by a route pattern's group, read as a signed 64-bit decimal; nullopt when it
// does not fit.
std::optional<std::int64_t> pathId(const httplib::Request& req, std::size_t group);
// A form value read as a number, or `fallback` when absent or not a number.
std::int64_t formNumber(const httplib::Request& req, const std::string& name, std::int64_t fallback = 0);
// The page cursor a request sends as "last_id", read by cursorParameter: 0 (the first page)
// when absent or unreadable.
std::int64_t cursorOf(const httplib::Request& req);

} // namespace mirel::server
