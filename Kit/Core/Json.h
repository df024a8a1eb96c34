#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// Decoded JSON. nlohmann keeps integers as int64/uint64, so ids above 2^53 stay exact.
using Json = nlohmann::json;

// How deep objects and arrays may nest in a document parsed by parseJson. Real documents stay
// far below it; a deeper one (a hostile reply of nothing but brackets) would parse, but copying
// or comparing the value later recurses once a level and runs off the end of the stack.
inline constexpr int kMaxJsonDepth = 512;

// Parses text; a malformed document, or one nested deeper than maxDepth, is an error message,
// never an exception.
std::expected<Json, std::string> parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// The JSON text of a value, or nothing when one of its texts is not valid UTF-8 (JSON text
// cannot carry such bytes, and writing them would corrupt the file they go to). indent < 0
// gives the compact form.
std::optional<std::string> dumpJson(const Json& value, int indent = -1);

// Typed reads that tolerate a missing key or a value of the wrong kind (they give nullopt).
// Numbers read as integers only when they are integral; numeric texts are not converted here.
std::optional<std::int64_t> jsonInt64(const Json& object, std::string_view key);
std::optional<double> jsonDouble(const Json& object, std::string_view key);
std::optional<std::string> jsonString(const Json& object, std::string_view key);
std::optional<bool> jsonBool(const Json& object, std::string_view key);
// The value under key, or a null value when the object is not an object or lacks the key.
const Json& jsonValue(const Json& object, std::string_view key);

} // namespace kit
