#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirel::server {

// What the header of a request says about its framing, once it has been checked.
struct RequestHead {
    int status = 0;              // 0 when the header is acceptable, else the status to refuse it with
    const char* why = "";
    std::uint64_t contentLength = 0;
    bool chunked = false;
    bool expectContinue = false;
    bool form = false;           // a URL-encoded form (Content-Type application/x-www-form-urlencoded)
    std::uint64_t maxBody = 0;   // the bound its kind of body has
};

// Checks a request line and its header lines (without the blank line that ends them). Strict on
// what decides where a request ends, since two readers of one stream that disagree on that can
// be made to see different requests: one Content-Length of digits, or chunked alone; no line
// without a colon and no folded lines; one Content-Type at most, since it decides how the body
// is bounded and read. A URL-encoded form's body longer than `maxFormBody`, any other longer
// than `maxBody`, is refused with 413.
RequestHead checkRequestHead(std::string_view block, std::size_t maxBody, std::size_t maxFormBody);

// The header lines of a chunked request (as checked above) rewritten for a body of `bodySize`
// bytes sent whole: Transfer-Encoding gives way to Content-Length, ending with the blank line.
std::string unchunkedRequestHead(std::string_view block, std::size_t bodySize);

// `s` without the spaces and tabs around it.
std::string_view trimHeaderSpaces(std::string_view s);

// The reason phrase of a status the front refuses a request with.
const char* refusalReason(int status);

// What a refusal that brings no message of its own says in its envelope, in the app's language
// where the app or its user may meet it (no such address, a method the address does not take, a
// request that took too long); the reason phrase otherwise.
std::string refusalMessage(int status);

// A refusal in the app's envelope, {"rt": 0, "message": ...}, as the body of a reply.
std::string refusalEnvelope(std::string_view message);

} // namespace mirel::server
