#include "Kit/Core/Digest.h"

#include <glib.h>

#include <algorithm>

namespace kit {

// GLib's digest rather than libcrypto's: GLib is loaded with the text stack anyway, and a
// program that only makes pictures (the caption job) then never maps libcrypto at all.
Md5::Md5()
    : m_checksum(g_checksum_new(G_CHECKSUM_MD5))
{
}

Md5::~Md5() { g_checksum_free(static_cast<GChecksum*>(m_checksum)); }

void Md5::update(std::string_view bytes)
{
    // Fed in pieces: the length GLib takes is signed.
    constexpr std::size_t piece = std::size_t {1} << 30;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        g_checksum_update(static_cast<GChecksum*>(m_checksum), reinterpret_cast<const guchar*>(bytes.data() + at),
            static_cast<gssize>(std::min(piece, bytes.size() - at)));
}

std::string Md5::hex(bool upperCase)
{
    guint8 digest[16];
    gsize length = sizeof digest;
    g_checksum_get_digest(static_cast<GChecksum*>(m_checksum), digest, &length);
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (gsize i = 0; i < length; ++i) {
        out.push_back(digits[digest[i] >> 4]);
        out.push_back(digits[digest[i] & 15]);
    }
    return out;
}

std::string md5Hex(std::string_view bytes, bool upperCase)
{
    Md5 md5;
    md5.update(bytes);
    return md5.hex(upperCase);
}

} // namespace kit
