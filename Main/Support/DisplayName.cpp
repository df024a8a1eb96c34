/*
 * Repairs the text to valid UTF-8, then copies it character by character, leaving out the twelve
 * listed controls.
 */
#include "Main/Support/DisplayName.h"

#include "Kit/Core/Text.h"

#include <algorithm>
#include <array>

namespace mirel {

std::string displayName(std::string_view name)
{
    // U+061C, U+200E-U+200F, U+202A-U+202E, U+2066-U+2069, in UTF-8.
    static constexpr std::array<std::string_view, 12> controls = {"\u061C", "\u200E", "\u200F", "\u202A", "\u202B",
        "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"};
    std::string out;
    out.reserve(name.size());
    for (const std::string& character : kit::utf8Characters(kit::sanitizeUtf8(name))) {
        // Whole characters are compared, not bytes: a dash such as U+2013 shares its first two
        // bytes with U+200E and must stay.
        if (std::find(controls.begin(), controls.end(), character) == controls.end())
            out += character;
    }
    return out;
}

} // namespace mirel
