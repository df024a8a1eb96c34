#include "Kit/Net/HttpResponse.h"

#include "Kit/Core/Text.h"

#include <algorithm>
#include <cctype>

namespace kit {

namespace {
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}
} // namespace

std::string HttpResponse::header(const std::string& name) const
{
    std::string wanted = lower(name);
    for (const auto& [key, value] : headers) {
        if (lower(key) == wanted)
            return value;
    }
    return "";
}

std::string HttpResponse::mimeType() const
{
    auto semicolon = contentType.find(';');
    return lower(trimWhitespace(contentType.substr(0, semicolon)));
}

} // namespace kit
