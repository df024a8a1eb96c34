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
};

// Checks a request line and its header lines (without the blank line that ends them). Strict on
// what decides where a request ends, since two readers of one stream that disagree on that can
// be made to see different requests: one Content-Length of digits, or chunked alone; no line
// without a colon and no folded lines. A body longer than `maxBody` is refused with 413.
RequestHead checkRequestHead(std::string_view block, std::size_t maxBody);

// The header lines of a chunked request (as checked above) rewritten for a body of `bodySize`
// bytes sent whole: Transfer-Encoding gives way to Content-Length, ending with the blank line.
std::string unchunkedRequestHead(std::string_view block, std::size_t bodySize);

// `s` without the spaces and tabs around it.
std::string_view trimHeaderSpaces(std::string_view s);

// The reason phrase of a status the front refuses a request with.
const char* refusalReason(int status);

} // namespace mirel::server
