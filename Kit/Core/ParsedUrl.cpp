/*
 * Splits a URL by peeling pieces off one shrinking view: the scheme from the front, the fragment
 * and query from the back, then the host, with what is left as the path. The fragment is dropped,
 * not stored. Parsing and the standalone scheme lookup share the same scheme check, so both refuse
 * the same schemes.
 */
#include "Kit/Core/ParsedUrl.h"

#include "Kit/Core/Text.h"

#include <cctype>

namespace kit {

namespace {

bool isSchemeChar(char c, bool first)
{
    // The cast matters: the character tests are undefined for a negative char, which a non-ASCII
    // byte can be.
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u))
        return true;
    return !first && (std::isdigit(u) || c == '+' || c == '-' || c == '.');
}

} // namespace

std::string urlScheme(std::string_view url)
{
    size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return {};
    for (size_t i = 0; i < colon; ++i)
        if (!isSchemeChar(url[i], i == 0))
            return {};
    return asciiLower(url.substr(0, colon));
}

std::optional<ParsedUrl> ParsedUrl::parse(std::string_view url)
{
    for (char c : url) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return std::nullopt;
    }
    ParsedUrl parts;
    parts.scheme = urlScheme(url);
    if (parts.scheme.empty())
        return std::nullopt;
    std::string_view rest = url.substr(parts.scheme.size() + 1);
    // The fragment goes before the query is looked for, so "a:b#c?d" gives the path "b" and no
    // query.
    if (size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    std::string_view query;
    if (size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        // Without a slash the whole remainder is the host and the path stays empty; a port stays
        // in the host.
        parts.host = std::string(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    parts.path = std::string(rest);
    if (!query.empty()) {
        for (const std::string& item : split(query, '&')) {
            if (item.empty())
                continue;
            size_t eq = item.find('=');
            std::string name = item.substr(0, eq);
            std::string value = eq == std::string::npos ? std::string{} : item.substr(eq + 1);
            // Decoding follows splitting, so an escaped "%26" or "%3D" stays inside its value.
            // Only the first "=" separates: "a=b=c" gives "a" and "b=c".
            parts.query.emplace_back(percentDecode(name), percentDecode(value));
        }
    }
    return parts;
}

std::optional<std::string> ParsedUrl::queryValue(std::string_view name) const
{
    for (const auto& [key, value] : query)
        if (key == name)
            return value;
    return std::nullopt;
}

} // namespace kit
