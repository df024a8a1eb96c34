#include "Kit/Core/Json.h"

#include <cmath>

namespace kit {

std::expected<Json, std::string> parseJson(std::string_view text)
{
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
