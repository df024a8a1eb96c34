/*
 * Reads the turn recorded in a picture's EXIF block and applies it to decoded pixels.
 * exifOrientation finds the raw tag value, orientationFromExif maps it to the enum, and
 * orientBitmap copies each pixel to its upright place. Missing or malformed data ends as 1, which
 * maps to Up and leaves the picture as stored.
 */
#include "Kit/Graphics/ImageOrientation.h"

#include <cstring>

namespace kit {

// The enum is numbered differently from the tag, so a cast would not do: EXIF 6 is Right, which is
// 3.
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

namespace {

std::uint16_t read16(const std::uint8_t* p, bool bigEndian) { return bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]); }
std::uint32_t read32(const std::uint8_t* p, bool bigEndian)
{
    // The top byte is widened first: as a plain int, 0x80 or more shifted by 24 would reach the
    // sign bit.
    return bigEndian ? (std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]) : (std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
}

} // namespace

int exifOrientation(const std::uint8_t* data, std::size_t size)
{
    // 14 is the 6-byte signature plus the 8-byte TIFF header, so the fixed reads below stay in
    // bounds.
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    // TIFF offsets count from this header, so n leaves out the signature too.
    const std::uint8_t* tiff = data + 6;
    std::size_t n = size - 6;
    bool bigEndian;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else
        return 1;
    if (read16(tiff + 2, bigEndian) != 42)
        return 1;
    std::uint32_t ifd = read32(tiff + 4, bigEndian);
    // Testing ifd > n first keeps the unsigned subtraction from wrapping.
    if (ifd > n || n - ifd < 2)
        return 1;
    unsigned count = read16(tiff + ifd, bigEndian);
    for (unsigned i = 0; i < count; ++i) {
        // Entries are 12 bytes, after the 2-byte count: with ifd 8, entry 1 starts at 22 and needs
        // n of at least 34.
        std::size_t entry = ifd + 2 + static_cast<std::size_t>(i) * 12;
        if (entry + 12 > n)
            return 1;
        // Type 3 is a 16-bit value, held in the first two bytes of the value field in either byte
        // order.
        if (read16(tiff + entry, bigEndian) == 0x0112 && read16(tiff + entry + 2, bigEndian) == 3) {
            int value = read16(tiff + entry + 8, bigEndian);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

bool swapsWidthAndHeight(ImageOrientation orientation)
{
    return orientation == ImageOrientation::Left || orientation == ImageOrientation::Right
        || orientation == ImageOrientation::LeftMirrored || orientation == ImageOrientation::RightMirrored;
}

Bitmap orientBitmap(const Bitmap& stored, ImageOrientation orientation)
{
    if (orientation == ImageOrientation::Up || stored.isEmpty())
        return stored;
    const int w = stored.width, h = stored.height;
    const bool swaps = swapsWidthAndHeight(orientation);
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
            // Stored 3x2 becomes 2x3: shown (0, 0) comes from stored (0, 1), the bottom-left
            // corner.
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
