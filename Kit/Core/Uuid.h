#pragma once

#include <string>

namespace kit {

// A random (version 4) UUID in the platform's form: 8-4-4-4-12 upper-case hexadecimal digits.
std::string makeUuid();
bool isUuid(const std::string& text);

} // namespace kit
