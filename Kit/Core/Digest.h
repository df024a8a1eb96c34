#pragma once

#include <string>
#include <string_view>

namespace kit {

// MD5 of bytes as 32 hexadecimal digits.
std::string md5Hex(std::string_view bytes, bool upperCase);

} // namespace kit
