/*
 * Thin wrappers that hand MD5 digests and percent-encoding to kit.
 */
#include "Main/Support/StringMD5.h"

#include "Kit/Core/Digest.h"
#include "Kit/Core/Text.h"

namespace mirel {

std::string md5(std::string_view text)
{
    // Without a NUL, find gives npos and substr keeps the whole text.
    return kit::md5Hex(text.substr(0, text.find('\0')), true);
}

std::string MD5(std::string_view data)
{
    return kit::md5Hex(data, false);
}

std::string urlEncoding(std::string_view text)
{
    return kit::percentEncode(text);
}

} // namespace mirel
