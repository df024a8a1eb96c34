#pragma once

#include <string>

namespace kit {

// A random (version 4) UUID in the platform's form: 8-4-4-4-12 upper-case hexadecimal digits.
std::string makeUuid();
bool isUuid(const std::string& text);
// 32 lower-case hexadecimal digits of 128 random bits (a UUID's form without its dashes, but
// with none of its bits fixed): tokens, states and codes that only need to be unguessable.
std::string randomHex();

} // namespace kit
