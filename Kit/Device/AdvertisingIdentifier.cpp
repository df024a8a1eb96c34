#include "Kit/Device/AdvertisingIdentifier.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/KeptFiles.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Uuid.h"

namespace kit {

std::string AdvertisingIdentifier::filePath()
{
    return (Paths::library() / "advertising_identifier").string();
}

std::string AdvertisingIdentifier::identifier()
{
    // The file holds the identifier alone, on one line.
    StableValueFormat format {
        [](const std::optional<std::string>& text) -> std::optional<std::string> {
            if (!text)
                return std::nullopt;
            std::string stored = trimWhitespace(*text);
            if (!isUuid(stored))
                return std::nullopt;
            return asciiUpper(stored);
        },
        [](const std::optional<std::string>&, const std::string& value) { return value + "\n"; },
        // Anything else in the file is damage: the device would sign in as someone new, so it is
        // said and kept aside, not written over.
        [](const std::string& text) { return !isUuid(trimWhitespace(text)); },
    };
    return stableFileValue(filePath(), "identifier", format, makeUuid);
}

} // namespace kit
