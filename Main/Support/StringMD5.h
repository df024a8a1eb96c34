#pragma once

#include <string>
#include <string_view>

namespace mirel {

// MD5 digests as text: `md5` of a text gives 32 upper-case hexadecimal digits (request
// signatures, picture keys), `MD5` of bytes 32 lower-case ones.
// md5 digests the text's UTF-8 bytes up to its first NUL character, as C strings would.
std::string md5(std::string_view text);
std::string MD5(std::string_view data);

// Percent-encodes every byte but the ASCII letters, digits and "-", "_", ".", "~" (so "/", "?",
// "&", "=" and "+" are escaped too), as "%" and two upper-case hexadecimal digits.
std::string urlEncoding(std::string_view text);

} // namespace mirel
