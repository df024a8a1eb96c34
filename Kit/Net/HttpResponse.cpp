/*
 * Derives header values and the bare media type from a reply's stored fields.
 */
#include "Kit/Net/HttpResponse.h"

#include "Kit/Core/Text.h"

#include <algorithm>
#include <cctype>

namespace kit {

std::string HttpResponse::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringAsciiCase(key, name))
            return value;
    }
    return "";
}

std::string HttpResponse::mimeType() const
{
    // Without a semicolon, find gives npos and substr keeps the whole text.
    auto semicolon = contentType.find(';');
    return asciiLower(trimWhitespace(contentType.substr(0, semicolon)));
}

} // namespace kit
