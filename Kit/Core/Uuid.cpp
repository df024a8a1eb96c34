/*
 * Draws 16 random bytes for each identifier and writes them as hexadecimal, high digit first;
 * isUuid checks only the shape of a text, in either case and for any version.
 */
#include "Kit/Core/Uuid.h"

#include <cctype>
#include <openssl/rand.h>
#include <random>

namespace kit {

namespace {
// Bytes from the system's cryptographic source (the standard library's device when it fails).
void randomBytes(unsigned char* b, int count)
{
    if (RAND_bytes(b, count) != 1) {
        std::random_device rd;
        for (int i = 0; i < count; ++i)
            b[i] = static_cast<unsigned char>(rd());
    }
}
} // namespace

std::string makeUuid()
{
    unsigned char b[16];
    randomBytes(b, sizeof b);
    // The high digit becomes 4, the version, and the low four bits stay random: 0xAB becomes 0x4B.
    b[6] = (b[6] & 0x0f) | 0x40;
    // The top two bits become 10, the variant, so this digit is 8, 9, A or B: 0xFF becomes 0xBF.
    b[8] = (b[8] & 0x3f) | 0x80;
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.push_back('-');
        out.push_back(digits[b[i] >> 4]);
        out.push_back(digits[b[i] & 15]);
    }
    return out;
}

std::string randomHex()
{
    unsigned char b[16];
    randomBytes(b, sizeof b);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : b) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool isUuid(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

} // namespace kit
