/*
 * Walks bitmaps pixel by pixel to undo or apply premultiplied alpha through the channel helpers,
 * and checks whether a bitmap has no transparency at all.
 */
#include "Kit/Graphics/PixelConversion.h"

namespace kit {

std::vector<std::uint8_t> straightBgraFromBitmap(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> out(static_cast<size_t>(bitmap.width) * bitmap.height * 4);
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* s = bitmap.row(y);
        // The output rows are packed with no padding, so their offset comes from the width, while
        // the source row comes from row().
        std::uint8_t* d = out.data() + static_cast<size_t>(y) * bitmap.width * 4;
        for (int x = 0; x < bitmap.width; ++x, s += 4, d += 4) {
            std::uint8_t a = s[3];
            if (a == 255) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
            } else {
                // A stored 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128.
                d[0] = unpremultiplyChannel(s[0], a);
                d[1] = unpremultiplyChannel(s[1], a);
                d[2] = unpremultiplyChannel(s[2], a);
                d[3] = a;
            }
        }
    }
    return out;
}

void premultiplyInPlace(Bitmap& bitmap)
{
    for (int y = 0; y < bitmap.height; ++y) {
        std::uint8_t* p = bitmap.row(y);
        for (int x = 0; x < bitmap.width; ++x, p += 4) {
            std::uint8_t a = p[3];
            if (a == 255)
                continue;
            p[0] = premultiplyChannel(p[0], a);
            p[1] = premultiplyChannel(p[1], a);
            p[2] = premultiplyChannel(p[2], a);
        }
    }
}

// Stops at the first alpha below 255; a bitmap without pixels counts as opaque.
bool isOpaque(const Bitmap& bitmap)
{
    for (int y = 0; y < bitmap.height; ++y) {
        const std::uint8_t* p = bitmap.row(y);
        for (int x = 0; x < bitmap.width; ++x)
            if (p[x * 4 + 3] != 255)
                return false;
    }
    return true;
}

} // namespace kit
