#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// The pieces of an absolute URL ("scheme://host/path?query#fragment") as the open-URL
// hand-off needs them. The scheme is lower-cased; query names and values are percent-decoded.
// Parsing refuses what cannot be a URL (no scheme, characters a scheme may not hold, control
// characters or blanks anywhere), so callers can trust what they get.
struct ParsedUrl {
    std::string scheme;
    std::string host;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;

    static std::optional<ParsedUrl> parse(std::string_view url);

    // The first value of a query item, or nothing when the item is absent.
    std::optional<std::string> queryValue(std::string_view name) const;
};

// Lower-cased scheme of a URL, or "" when it has none.
std::string urlScheme(std::string_view url);

} // namespace kit
