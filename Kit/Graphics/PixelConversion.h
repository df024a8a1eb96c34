#pragma once

#include "Kit/Graphics/Image.h"

#include <cstdint>
#include <vector>

namespace kit {

// Cairo keeps colour premultiplied by alpha; PNG and GIF store it straight. These convert
// between the two for whole bitmaps (B, G, R, A bytes, rows of width * 4 bytes on the straight side).
std::vector<std::uint8_t> straightBgraFromBitmap(const Bitmap& bitmap);
void premultiplyInPlace(Bitmap& bitmap);
bool isOpaque(const Bitmap& bitmap);

inline std::uint8_t premultiplyChannel(std::uint8_t c, std::uint8_t a) { return static_cast<std::uint8_t>((c * a + 127) / 255); }
inline std::uint8_t unpremultiplyChannel(std::uint8_t c, std::uint8_t a)
{
    if (a == 0)
        return 0;
    unsigned v = (c * 255u + a / 2u) / a;
    return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

} // namespace kit
