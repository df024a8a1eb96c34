/*
 * Turns decoded JSON values of uncertain kind into integers, doubles, flags and text, answering
 * nothing when a value does not convert. The jsonTo functions look at the value's kind in turn and
 * hand strings to the text parsers, which trim them and accept only text that is consumed whole.
 * The read functions look a key up through jsonValue, convert what they get and put a fixed
 * fallback in place of nothing. No state is kept between calls apart from two constant empty
 * values that readList and readObject answer by reference.
 */
#include "Kit/Core/JsonModel.h"

#include <charconv>
#include <cmath>

namespace kit {

namespace {

std::string_view trimmed(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// A double that truncates to an int64 without overflow (the bounds are exact powers of two).
std::optional<std::int64_t> truncatedDouble(double d)
{
    // The cast below is undefined for a value outside the range, so this test must come first.
    // 2^63 itself is refused because the largest int64 is one less, while -2^63 is accepted
    // because it fits. NaN and the infinities fail isfinite.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(d);
}

std::optional<std::int64_t> textToInt64(std::string_view text)
{
    text = trimmed(text);
    if (text.empty())
        return std::nullopt;
    // std::from_chars accepts a minus sign but no plus sign, so "+5" has to lose its sign to
    // parse.
    if (text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc() && end == text.data() + text.size())
        return value;
    // Trying such text as a double could let it in rounded: "-9223372036854775809" would become
    // -2^63 and pass truncatedDouble.
    if (ec == std::errc::result_out_of_range)
        return std::nullopt;
    // Reached when the integer parse did not use up the text. "12.7" stopped at the point and
    // gives 12 here, "1e3" gives 1000, and "12abc" fails both parses.
    double d = 0;
    auto [dend, dec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (dec == std::errc() && dend == text.data() + text.size())
        return truncatedDouble(d);
    return std::nullopt;
}

std::optional<double> textToDouble(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double d = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec == std::errc() && end == text.data() + text.size() && std::isfinite(d))
        return d;
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> jsonToInt64(const Json& value)
{
    // Must come before the is_number_integer test, which is also true for unsigned numbers in
    // nlohmann::json. There a value above INT64_MAX would turn negative instead of being refused.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float())
        return truncatedDouble(value.get<double>());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_string())
        return textToInt64(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<double> jsonToDouble(const Json& value)
{
    // Takes integers too. One above 2^53 may be rounded: 9007199254740993 comes back as
    // 9007199254740992.
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string())
        return textToDouble(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<bool> jsonToFlag(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() != 0;
    if (value.is_number_integer())
        return value.get<std::int64_t>() != 0;
    if (value.is_number_float()) {
        double d = value.get<double>();
        // NaN compares unequal to 0, so without this test it would count as true.
        if (std::isnan(d))
            return std::nullopt;
        return d != 0;
    }
    if (value.is_string()) {
        std::string_view text = trimmed(value.get_ref<const std::string&>());
        if (text == "true" || text == "YES")
            return true;
        if (text == "false" || text == "NO")
            return false;
        // The words above match only in that exact case, so "yes" ends up here and gives nothing.
        // "0.0" gives false and "2" gives true.
        if (auto d = textToDouble(text))
            return *d != 0;
    }
    return std::nullopt;
}

std::optional<std::string> jsonToText(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    return std::nullopt;
}

bool jsonHasKey(const Json& object, std::string_view key)
{
    return object.is_object() && object.find(key) != object.end();
}

std::int64_t readInt64(const Json& object, std::string_view key)
{
    return jsonToInt64(jsonValue(object, key)).value_or(0);
}

long readInteger(const Json& object, std::string_view key)
{
    auto value = jsonToInt64(jsonValue(object, key));
    // Matters where long has 32 bits: 3000000000 then reads as 0 rather than as a cut-off number.
    if (!value || *value < std::numeric_limits<long>::min() || *value > std::numeric_limits<long>::max())
        return 0;
    return static_cast<long>(*value);
}

bool readFlag(const Json& object, std::string_view key)
{
    return jsonToFlag(jsonValue(object, key)).value_or(false);
}

std::string readText(const Json& object, std::string_view key)
{
    return jsonToText(jsonValue(object, key)).value_or(std::string());
}

const Json& readList(const Json& object, std::string_view key)
{
    // Static because a reference to it is returned and has to outlive the call.
    static const Json empty = Json::array();
    const Json& value = jsonValue(object, key);
    return value.is_array() ? value : empty;
}

const Json& readObject(const Json& object, std::string_view key)
{
    static const Json empty = Json::object();
    const Json& value = jsonValue(object, key);
    return value.is_object() ? value : empty;
}

} // namespace kit
