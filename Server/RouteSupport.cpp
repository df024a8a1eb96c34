/*
 * Shared plumbing between httplib and the route handlers: it builds route patterns, reads ids and
 * form values out of requests, and writes JSON replies. Number readers report bad input as nullopt
 * or a fallback, while an oversized form value leaves the handler as a FieldTooLarge exception.
 * Handlers wrapped by signedIn go through requireUser first, which has already written the reply
 * when it returns nothing.
 */
#include "Server/RouteSupport.h"

#include "Server/CommunityData.h"

#include <httplib.h>

#include <charconv>

namespace mirel::server {

namespace {
std::string route(std::string_view prefix, std::string_view tail)
{
    std::string pattern(prefix);
    pattern += "/+";
    // Leading slashes are dropped because "/+" already stands for them: "/theme" would otherwise
    // give "/api/+/theme", which needs two slashes and misses "/api/theme".
    while (!tail.empty() && tail.front() == '/')
        tail.remove_prefix(1);
    pattern += tail;
    return pattern;
}
} // namespace

std::string apiRoute(std::string_view tail) { return route("/api", tail); }
std::string storageRoute(std::string_view tail) { return route("/storage", tail); }
std::string pictureRoute(std::string_view tail) { return route("/pic", tail); }
std::string logRoute(std::string_view tail) { return route("/log", tail); }

void replyJson(httplib::Response& res, const kit::Json& body, int status)
{
    res.status = status;
    // A text that is not UTF-8 is written with U+FFFD in its place: one bad record must not turn
    // every reply that shows it into a server error.
    res.set_content(body.dump(-1, ' ', false, kit::Json::error_handler_t::replace), "application/json");
}

void replyOk(httplib::Response& res, kit::Json payload)
{
    // A payload that is not an object is replaced by an empty one, since setting a key on an array
    // or a string throws. "rt" is set afterwards and overwrites one the payload brought.
    if (!payload.is_object())
        payload = kit::Json::object();
    payload["rt"] = 1;
    replyJson(res, payload);
}

void replyFailure(httplib::Response& res, const std::string& message)
{
    replyJson(res, kit::Json{{"rt", 0}, {"message", message}});
}

std::optional<CommunityUser> requireUser(const httplib::Request& req, httplib::Response& res, Community& community)
{
    if (req.has_header("ticket")) {
        if (auto user = community.userForTicket(req.get_header_value("ticket")))
            return user;
    }
    replyFailure(res, "login first");
    return std::nullopt;
}

std::optional<std::string> formValue(const httplib::Request& req, const std::string& name, std::size_t maxBytes)
{
    // Checked before the value is copied: an oversized one costs no more than it already has.
    const std::string* value = nullptr;
    // Query and URL-encoded values come before a multipart part of the same name.
    if (auto it = req.params.find(name); it != req.params.end())
        value = &it->second;
    else if (auto part = req.files.find(name); part != req.files.end())
        value = &part->second.content;
    if (!value)
        return std::nullopt;
    if (value->size() > maxBytes)
        throw FieldTooLarge();
    return *value;
}

std::optional<std::int64_t> formInt64(const httplib::Request& req, const std::string& name)
{
    auto text = formValue(req, name);
    if (!text || text->empty())
        return std::nullopt;
    std::int64_t value = 0;
    // from_chars takes no leading space or "+", and stops at the first character that is no digit,
    // so the `end` test is what refuses "12abc". 9223372036854775808 is one past the maximum and
    // fails through `ec`.
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

std::function<void(const httplib::Request&, httplib::Response&)> signedIn(Community& community, SignedInAnswer answer)
{
    // The community is captured by reference and must outlive the registered handler; `answer` is
    // moved into it.
    return [&community, answer = std::move(answer)](const httplib::Request& req, httplib::Response& res) {
        auto user = requireUser(req, res, community);
        if (!user)
            return;
        // The answer is sent as it is, so it has to carry its own "rt".
        replyJson(res, answer(req, *user));
    };
}

std::optional<std::int64_t> pathId(const httplib::Request& req, std::size_t group)
{
    // Group 0 is the whole match, so captured ids start at 1. An optional group that took no part
    // yields an empty text, which from_chars refuses.
    if (group >= req.matches.size())
        return std::nullopt;
    std::string text = req.matches[group];
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::int64_t formNumber(const httplib::Request& req, const std::string& name, std::int64_t fallback)
{
    // The fallback also covers empty and overflowing values, but a text over the default bound
    // still throws FieldTooLarge.
    return formInt64(req, name).value_or(fallback);
}

std::int64_t cursorOf(const httplib::Request& req)
{
    return cursorParameter(formValue(req, "last_id").value_or(""));
}

} // namespace mirel::server
