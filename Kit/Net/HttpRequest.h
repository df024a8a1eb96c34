#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

// One part of a multipart form: a plain field (no file name, no content type of its own) or a
// file part with a file name and a content type.
struct HttpPart {
    std::string name;
    std::string data;
    std::optional<std::string> fileName;
    std::optional<std::string> contentType;

    static HttpPart field(std::string name, std::string value);
    static HttpPart file(std::string name, std::string data, std::string fileName, std::string contentType);
};

using HttpFields = std::vector<std::pair<std::string, std::string>>;

// Everything one HTTP exchange needs. The URL is sent as written: its path is never normalised,
// so "//theme/plaza" and "/a/../b" reach the server unchanged.
struct HttpRequest {
    enum class BodyKind { None, Raw, Form, Multipart };

    std::string url;
    std::string method = "GET";   // sent as given; GET and HEAD never carry a body
    HttpFields headers;           // in order; names and values must not hold CR, LF or NUL

    BodyKind bodyKind = BodyKind::None;
    std::string body;             // Raw
    std::string bodyContentType;  // Raw
    HttpFields formFields;        // Form: application/x-www-form-urlencoded
    std::vector<HttpPart> parts;  // Multipart: multipart/form-data

    // Limits. curl's own defaults are 300 s to connect and no overall limit, which would let
    // a dead server hold a screen for ever.
    double connectTimeoutSeconds = 15;
    // Time without progress: the exchange fails once nothing was sent or received for this
    // long. There is no limit on the whole exchange, so a slow transfer that keeps moving
    // finishes.
    double timeoutSeconds = 60;
    // A transfer slower than this many bytes a second for lowSpeedSeconds is given up.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 30;
    // Replies (after content decoding) larger than this fail instead of filling memory.
    std::size_t maxReplyBytes = 16 * 1024 * 1024;
    long maxRedirects = 5;
    // Redirects are followed only to the request's own scheme, host and port unless this is set,
    // so its headers (a session ticket) and its body go only where they were meant to go. A
    // redirect elsewhere is not followed: that reply (status 3xx, empty body) is the response.
    bool followsRedirectsToOtherOrigins = false;

    void setRawBody(std::string bytes, std::string contentType);
    void setFormBody(HttpFields fields);
    void setMultipartBody(std::vector<HttpPart> parts);
};

// "k=v&k2=v2" with every key and value percent-encoded (all but A-Z a-z 0-9 - . _ ~).
std::string formUrlEncode(const HttpFields& fields);

// A multipart/form-data body with the given boundary (which must not occur in any part).
std::string encodeMultipart(const std::vector<HttpPart>& parts, const std::string& boundary);
// A random boundary that occurs in none of the parts.
std::string makeMultipartBoundary(const std::vector<HttpPart>& parts);

} // namespace kit
