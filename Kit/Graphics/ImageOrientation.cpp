#include "Kit/Graphics/ImageOrientation.h"

#include <cstring>

namespace kit {

ImageOrientation orientationFromExif(int exifValue)
{
    switch (exifValue) {
    case 2: return ImageOrientation::UpMirrored;
    case 3: return ImageOrientation::Down;
    case 4: return ImageOrientation::DownMirrored;
    case 5: return ImageOrientation::LeftMirrored;
    case 6: return ImageOrientation::Right;
    case 7: return ImageOrientation::RightMirrored;
    case 8: return ImageOrientation::Left;
    default: return ImageOrientation::Up;
    }
}

Bitmap orientBitmap(const Bitmap& stored, ImageOrientation orientation)
{
    if (orientation == ImageOrientation::Up || stored.isEmpty())
        return stored;
    const int w = stored.width, h = stored.height;
    const bool swaps = orientation == ImageOrientation::Left || orientation == ImageOrientation::Right
        || orientation == ImageOrientation::LeftMirrored || orientation == ImageOrientation::RightMirrored;
    Bitmap out = Bitmap::make(swaps ? h : w, swaps ? w : h);
    // For every shown pixel (x, y), the stored pixel it comes from.
    for (int y = 0; y < out.height; ++y) {
        auto* d = reinterpret_cast<std::uint32_t*>(out.row(y));
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
            case ImageOrientation::Up: break;
            case ImageOrientation::UpMirrored: sx = w - 1 - x; break;
            case ImageOrientation::Down: sx = w - 1 - x, sy = h - 1 - y; break;
            case ImageOrientation::DownMirrored: sy = h - 1 - y; break;
            case ImageOrientation::Right: sx = y, sy = h - 1 - x; break;         // EXIF 6: turn clockwise to show
            case ImageOrientation::Left: sx = w - 1 - y, sy = x; break;          // EXIF 8: turn counter-clockwise
            case ImageOrientation::LeftMirrored: sx = y, sy = x; break;          // EXIF 5: transpose
            case ImageOrientation::RightMirrored: sx = w - 1 - y, sy = h - 1 - x; break; // EXIF 7: transverse
            }
            std::uint32_t v;
            std::memcpy(&v, stored.row(sy) + static_cast<size_t>(sx) * 4, 4);
            d[x] = v;
        }
    }
    return out;
}

} // namespace kit
