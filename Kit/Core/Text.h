#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kit {

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~), as query
// strings and URL-encoded forms need.
std::string percentEncode(std::string_view text);
std::string percentDecode(std::string_view text);

// Length in UTF-16 code units: where the app counts characters, it counts these.
std::size_t utf16Length(std::string_view utf8);
// The first `units` UTF-16 units of a UTF-8 text (never splitting a character).
std::string utf16Prefix(std::string_view utf8, std::size_t units);
// Characters (code points) of a UTF-8 text, each as its own UTF-8 string.
std::vector<std::string> utf8Characters(std::string_view utf8);
// Replaces invalid UTF-8 sequences with U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);
// Whether the bytes are UTF-8 throughout (no overlong forms, surrogates or code points past
// U+10FFFF): only such text can go into a JSON reply or file.
bool isValidUtf8(std::string_view bytes);

std::string trimWhitespace(std::string_view text);
// Case changes and comparison of the ASCII letters only, whatever the locale: for schemes,
// header names, file extensions and identifiers, never for what a user wrote.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
std::vector<std::string> split(std::string_view text, char separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// printf-style formatting of the app's texts: %@ takes a text, %lld/%ld/%d/%i/%zd integers,
// %f/%.Nf/%g doubles, %% a percent sign. Arguments are checked at run time: a missing or
// mismatched argument is written as nothing rather than read from the stack.
using FormatArg = std::variant<std::int64_t, double, std::string>;
std::string formatText(std::string_view format, const std::vector<FormatArg>& args);

template<typename... Args>
std::string format(std::string_view fmt, Args&&... args)
{
    std::vector<FormatArg> list;
    (list.push_back([&]() -> FormatArg {
        using T = std::decay_t<Args>;
        if constexpr (std::is_same_v<T, bool>)
            return static_cast<std::int64_t>(args ? 1 : 0);
        else if constexpr (std::is_integral_v<T>)
            return static_cast<std::int64_t>(args);
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<double>(args);
        else
            return std::string(args);
    }()), ...);
    return formatText(fmt, list);
}

} // namespace kit
