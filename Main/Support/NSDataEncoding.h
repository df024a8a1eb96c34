#pragma once

#include <string>
#include <string_view>

namespace mirel {

// Texts of binary data (bytes held in a std::string): hexadecimal and Base64 (RFC 4648,
// "+" and "/", "=" padding, no line breaks).
class NSDataEncoding {
public:
    // Two lower-case digits a byte, no separators.
    static std::string hexString(std::string_view data);
    static std::string base64String(std::string_view data);
    // The bytes of a Base64 text. Empty data for an empty text, a length that is not a multiple
    // of four, any character outside the alphabet (padding is allowed only at the end), or a
    // last group with fewer than two characters before its padding: bad input never decodes
    // to made-up bytes.
    static std::string dataWithBase64String(std::string_view text);
};

} // namespace mirel
