/*
 * Keeps named values together in one JSON object by giving stableFileValue two functions: one
 * finds a key's value in the file's text, the other answers the whole new text with that key set.
 * The code here only turns text into values and back.
 */
#include "Kit/Services/ServiceState.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Json.h"
#include "Kit/Core/KeptFiles.h"
#include "Kit/Core/Paths.h"

namespace kit {

namespace {
// The values by key; a missing or damaged file holds none.
Json storedValues(const std::optional<std::string>& text)
{
    if (text) {
        auto parsed = parseJson(*text);
        if (parsed && parsed->is_object())
            return *parsed;
    }
    return Json::object();
}
} // namespace

std::string ServiceState::filePath()
{
    return (Paths::library() / "service_state.json").string();
}

std::string ServiceState::stableValue(const std::string& key, const std::function<std::string()>& make)
{
    StableValueFormat format {
        [&key](const std::optional<std::string>& text) -> std::optional<std::string> {
            auto value = jsonString(storedValues(text), key);
            // An empty string counts as no value, just like a missing key.
            if (!value || value->empty())
                return std::nullopt;
            return value;
        },
        [&key](const std::optional<std::string>& text, const std::string& value) {
            // Starts from what the text already holds, so the other keys survive. Text that is not
            // a JSON object, such as "[1]", is replaced by an object with this key alone.
            Json values = storedValues(text);
            values[key] = value;
            return values.dump();
        },
    };
    return stableFileValue(filePath(), key, format, make);
}

} // namespace kit
