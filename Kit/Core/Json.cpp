#include "Kit/Core/Json.h"

#include <cmath>

namespace kit {

namespace {

// True when the brackets of the text (outside its strings) open more than maxDepth levels at
// once. Only a scan: whether the text is well-formed is the parser's question.
bool nestsDeeperThan(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return true;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

std::expected<Json, std::string> parseJson(std::string_view text, int maxDepth)
{
    // The parser takes a NUL byte for the end of its input, so "[1]" followed by a NUL and
    // anything at all would read as whole. JSON has no raw NUL anywhere (inside a string it
    // must be escaped): such a text is refused.
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(std::string("malformed JSON: a NUL byte"));
    if (nestsDeeperThan(text, maxDepth))
        return std::unexpected("JSON nested deeper than " + std::to_string(maxDepth) + " levels");
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::unexpected(std::string("malformed JSON"));
    return value;
}

std::optional<std::string> dumpJson(const Json& value, int indent)
{
    try {
        return value.dump(indent);
    } catch (const Json::type_error&) {
        return std::nullopt;
    }
}

const Json& jsonValue(const Json& object, std::string_view key)
{
    static const Json null;
    if (!object.is_object())
        return null;
    auto it = object.find(key);
    if (it == object.end())
        return null;
    return *it;
}

std::optional<std::int64_t> jsonInt64(const Json& object, std::string_view key)
{
    const Json& v = jsonValue(object, key);
    if (v.is_number_integer()) {
        if (v.is_number_unsigned()) {
            auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(INT64_MAX))
                return std::nullopt;
            return static_cast<std::int64_t>(u);
        }
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.2e18)
            return static_cast<std::int64_t>(d);
    }
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    return std::nullopt;
}

std::optional<double> jsonDouble(const Json& object, std::string_view key)
{
    const Json& v = jsonValue(object, key);
    if (v.is_number())
        return v.get<double>();
    return std::nullopt;
}

std::optional<std::string> jsonString(const Json& object, std::string_view key)
{
    const Json& v = jsonValue(object, key);
    if (v.is_string())
        return v.get<std::string>();
    return std::nullopt;
}

std::optional<bool> jsonBool(const Json& object, std::string_view key)
{
    const Json& v = jsonValue(object, key);
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number_integer())
        return v.get<std::int64_t>() != 0;
    return std::nullopt;
}

} // namespace kit
