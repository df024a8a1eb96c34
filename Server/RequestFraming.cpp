/*
 * Decides where an HTTP request ends before its body is read, and builds the replies that turn one
 * away. A request passes through checkRequestHead, which splits the header block into lines,
 * validates the request line, then walks the header lines and fills a RequestHead; the first
 * broken rule returns a head with a nonzero status instead. A chunked request that passed can then
 * go to unchunkedRequestHead, which relies on those checks having been made. The functions share
 * no state and work on views into the caller's text.
 */
#include "Server/RequestFraming.h"

#include "Kit/Core/Json.h"
#include "Kit/Core/Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace mirel::server {

namespace {

bool isTokenChar(unsigned char c)
{
    if (std::isalnum(c))
        return true;
    // strchr also finds the terminating null of its string, so without the test for 0 a null byte
    // would count as a token character.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool isToken(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return isTokenChar(static_cast<unsigned char>(c)); });
}

// Starts from a fresh head, so nothing parsed before the refusal survives in it. `why` is kept as
// a pointer, not copied, so it has to outlive the head; the callers here pass string literals.
RequestHead refusedRequestHead(int status, const char* why)
{
    RequestHead head;
    head.status = status;
    head.why = why;
    return head;
}

} // namespace

// The result is a view into the same bytes, valid only as long as the caller's text. A value of
// nothing but spaces and tabs comes back empty.
std::string_view trimHeaderSpaces(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

const char* refusalReason(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

std::string refusalMessage(int status)
{
    // 404 and 405 have wording only here: refusalReason does not list them and would give "Error".
    switch (status) {
    case 404: return "请求的地址不存在";
    case 405: return "这个地址不支持这种请求方式";
    case 408: return "请求超时，请检查网络后重试";
    default: return refusalReason(status);
    }
}

std::string refusalEnvelope(std::string_view message)
{
    // Compact output. The `replace` handler writes U+FFFD for bytes that are not UTF-8, where the
    // default handler would throw.
    return kit::Json{{"rt", 0}, {"message", std::string(message)}}.dump(-1, ' ', false, kit::Json::error_handler_t::replace);
}

// Checks a request line and its header lines: see the header for what is refused.
RequestHead checkRequestHead(std::string_view block, std::size_t maxBody, std::size_t maxFormBody)
{
    std::vector<std::string_view> lines;
    while (!block.empty()) {
        auto nl = block.find('\n');
        // Without a newline `nl` is npos and substr takes the rest, so the last line needs no
        // terminator. Both "\n" and "\r\n" end a line, but just one "\r" is dropped; one left over
        // is refused by the checks below.
        std::string_view line = block.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        block.remove_prefix(nl + 1);
    }
    if (lines.empty())
        return refusedRequestHead(400, "no request line");

    std::string_view requestLine = lines[0];
    auto sp1 = requestLine.find(' ');
    // `sp2` stays npos when there is no first space. Exactly two spaces are accepted: "GET /a b
    // HTTP/1.1" has three and is refused rather than guessed at.
    auto sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || requestLine.find(' ', sp2 + 1) != std::string_view::npos)
        return refusedRequestHead(400, "malformed request line");
    std::string_view method = requestLine.substr(0, sp1);
    std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = requestLine.substr(sp2 + 1);
    if (!isToken(method) || target.empty())
        return refusedRequestHead(400, "malformed request line");
    for (char ch : target) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xE4 would be negative and
        // fall under the 0x20 test. As written, bytes from 0x80 up pass.
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F)
            return refusedRequestHead(400, "malformed request target");
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return refusedRequestHead(400, "unsupported HTTP version");

    RequestHead head;
    // Seen-flags are needed because the values cannot show a repeat: contentLength is 0 both when
    // the header is absent and after "Content-Length: 0".
    bool haveLength = false, haveEncoding = false, haveHost = false, haveType = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // This also catches a caller that passes the blank line ending the header: "GET /
        // HTTP/1.1\r\n\r\n" splits into the request line and an empty line.
        if (line.empty())
            return refusedRequestHead(400, "blank line inside the header");
        if (line.front() == ' ' || line.front() == '\t')
            return refusedRequestHead(400, "folded header line");
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return refusedRequestHead(400, "header line without a colon");
        std::string_view name = line.substr(0, colon);
        std::string_view value = trimHeaderSpaces(line.substr(colon + 1));
        // The name is not trimmed, so "Content-Length : 5" is refused: a space is no token
        // character. An empty name fails too.
        if (!isToken(name))
            return refusedRequestHead(400, "malformed header name");
        for (char ch : value) {
            auto c = static_cast<unsigned char>(ch);
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return refusedRequestHead(400, "control character in a header");
        }
        if (kit::equalsIgnoringAsciiCase(name, "Content-Length")) {
            if (haveLength)
                return refusedRequestHead(400, "more than one Content-Length");
            haveLength = true;
            // Eighteen digits are at most 999999999999999999, which fits 64 bits, so stoull cannot
            // throw here. Leading zeros count towards the eighteen.
            if (value.empty() || value.size() > 18
                || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return refusedRequestHead(400, "Content-Length is not a number");
            head.contentLength = std::stoull(std::string(value));
        } else if (kit::equalsIgnoringAsciiCase(name, "Content-Type")) {
            if (haveType)
                return refusedRequestHead(400, "more than one Content-Type");
            haveType = true;
            // Whatever starts so is read as a form, parameters or not, as httplib reads it.
            constexpr std::string_view kForm = "application/x-www-form-urlencoded";
            head.form = value.size() >= kForm.size() && kit::equalsIgnoringAsciiCase(value.substr(0, kForm.size()), kForm);
        } else if (kit::equalsIgnoringAsciiCase(name, "Transfer-Encoding")) {
            if (haveEncoding)
                return refusedRequestHead(400, "more than one Transfer-Encoding");
            haveEncoding = true;
            // The whole value is compared, so a list such as "gzip, chunked" is answered with 501.
            if (!kit::equalsIgnoringAsciiCase(value, "chunked"))
                return refusedRequestHead(501, "only chunked transfer coding is understood");
            head.chunked = true;
        } else if (kit::equalsIgnoringAsciiCase(name, "Host")) {
            if (haveHost)
                return refusedRequestHead(400, "more than one Host");
            haveHost = true;
        } else if (kit::equalsIgnoringAsciiCase(name, "Expect")) {
            head.expectContinue = kit::equalsIgnoringAsciiCase(value, "100-continue");
        }
    }
    // Tested after the loop because the two headers may come in either order; the flags make even
    // "Content-Length: 0" conflict with chunked.
    if (haveLength && haveEncoding)
        return refusedRequestHead(400, "Content-Length with Transfer-Encoding");
    if (head.chunked && version == "HTTP/1.0")
        return refusedRequestHead(400, "chunked body in HTTP/1.0");
    // The bound is chosen once all headers are read, since Content-Type may follow Content-Length.
    // A length equal to the bound passes. A chunked request has contentLength 0 here and so passes
    // whatever its size; maxBody carries the bound for the code that reads the chunks.
    head.maxBody = head.form ? maxFormBody : maxBody;
    if (head.contentLength > head.maxBody) {
        RequestHead tooLarge = refusedRequestHead(413, "body too large");
        // The refusal starts from defaults, so the kind of body is copied over for the caller; its
        // maxBody stays 0.
        tooLarge.form = head.form;
        return tooLarge;
    }
    return head;
}

std::string unchunkedRequestHead(std::string_view block, std::size_t bodySize)
{
    // httplib reads neither chunk extensions nor trailers: it gets the body as it would have
    // come with a length.
    std::string head;
    while (!block.empty()) {
        auto nl = block.find('\n');
        std::string_view line = block.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        auto colon = line.find(':');
        // The request line goes through the same test and is kept: it either has no colon or, as
        // in "GET /a:b HTTP/1.1", has "GET /a" before it. No old Content-Length needs removing,
        // because checkRequestHead refuses one beside Transfer-Encoding.
        if (colon == std::string_view::npos || !kit::equalsIgnoringAsciiCase(line.substr(0, colon), "Transfer-Encoding")) {
            head.append(line);
            head += "\r\n";
        }
        if (nl == std::string_view::npos)
            break;
        block.remove_prefix(nl + 1);
    }
    // Supplies the blank line itself, so `block` must come without one; otherwise the header would
    // end before this length.
    head += "Content-Length: " + std::to_string(bodySize) + "\r\n\r\n";
    return head;
}

} // namespace mirel::server
