/*
 * Holds a request's body as data and turns form fields or parts into the bytes that are sent. The
 * setters only store the data and mark its kind; HttpClient::start later picks the encoder by that
 * kind. For a multipart body the boundary is made first, from the same parts that are then
 * encoded, because part data is written unescaped.
 */
#include "Kit/Net/HttpRequest.h"

#include "Kit/Core/Text.h"

#include <random>

namespace kit {

HttpPart HttpPart::field(std::string name, std::string value)
{
    return HttpPart{std::move(name), std::move(value), std::nullopt, std::nullopt};
}

HttpPart HttpPart::file(std::string name, std::string data, std::string fileName, std::string contentType)
{
    return HttpPart{std::move(name), std::move(data), std::move(fileName), std::move(contentType)};
}

void HttpRequest::setRawBody(std::string bytes, std::string contentType)
{
    // Data left by another setter stays in its own field, but start() reads only what bodyKind
    // selects, so the last setter called wins.
    bodyKind = BodyKind::Raw;
    body = std::move(bytes);
    bodyContentType = std::move(contentType);
}

void HttpRequest::setFormBody(HttpFields fields)
{
    bodyKind = BodyKind::Form;
    formFields = std::move(fields);
}

void HttpRequest::setMultipartBody(std::vector<HttpPart> newParts)
{
    bodyKind = BodyKind::Multipart;
    parts = std::move(newParts);
}

std::string formUrlEncode(const HttpFields& fields)
{
    std::string out;
    for (const auto& [key, value] : fields) {
        // After the first field the text holds at least "=", so even two empty pairs are
        // separated: "=&=".
        if (!out.empty())
            out.push_back('&');
        out += percentEncode(key);
        out.push_back('=');
        out += percentEncode(value);
    }
    return out;
}

namespace {
// Quotes in a part's name or file name would end the quoted text early; line breaks would start
// a new header. Browsers escape them the same way.
std::string escapeQuoted(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (c != '\0')
            out.push_back(c);
    }
    return out;
}

// Content types stand outside quotes, so breaks are dropped, not escaped: "a\r\nb" becomes "ab".
std::string stripLineBreaks(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0')
            out.push_back(c);
    }
    return out;
}
} // namespace

std::string encodeMultipart(const std::vector<HttpPart>& parts, const std::string& boundary)
{
    // Room for the parts' bytes and their headers at once: grown by doubling, a photo's body
    // would be copied again at each step.
    std::size_t size = boundary.size() + 8;
    // A file part's fixed text takes 78 bytes, so 96 leaves room for nine escaped characters, each
    // growing by two; beyond that the string may reallocate.
    for (const auto& part : parts)
        size += part.data.size() + part.name.size() + boundary.size() + 96 + (part.fileName ? part.fileName->size() : 0)
            + (part.contentType ? part.contentType->size() : 0);
    std::string out;
    out.reserve(size);
    for (const auto& part : parts) {
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: form-data; name=\"" + escapeQuoted(part.name) + "\"";
        if (part.fileName)
            out += "; filename=\"" + escapeQuoted(*part.fileName) + "\"";
        out += "\r\n";
        if (part.contentType)
            out += "Content-Type: " + stripLineBreaks(*part.contentType) + "\r\n";
        out += "\r\n";
        out += part.data;
        // This line break belongs to the delimiter that follows, not to the data.
        out += "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

std::string makeMultipartBoundary(const std::vector<HttpPart>& parts)
{
    // One engine per thread, seeded on first use, needs no lock.
    static thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char* digits = "0123456789abcdef";
    for (;;) {
        std::string boundary = "Boundary+";
        // The mask keeps four bits, an index from 0 to 15.
        for (int i = 0; i < 24; ++i)
            boundary.push_back(digits[engine() & 15]);
        bool clash = false;
        for (const auto& part : parts) {
            if (part.data.find(boundary) != std::string::npos) {
                clash = true;
                break;
            }
        }
        if (!clash)
            return boundary;
    }
}

} // namespace kit
