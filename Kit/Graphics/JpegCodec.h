#pragma once

#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace kit {

// JPEG through libjpeg-turbo. Decoding applies the EXIF orientation (pixels come out upright)
// and can decode at 1/2, 1/4 or 1/8 size for thumbnails.
//
// A progressive file is read scan by scan, and each scan costs a pass over the whole picture's
// coefficients however few bytes it holds: a file of more than kMaxScans scans is refused as
// damaged once the next one starts, so a few kilobytes of empty scans cannot cost minutes.
//
// The encoder is pinned: fixed settings (accurate integer DCT, no optimised tables, JFIF 1.01
// header with no density and no other markers, 4:4:4 sampling from quality 0.9 up and 4:2:0
// below), so the same pixels give the same bytes on every run. Picture keys are made from these
// bytes; a golden test guards them.
class JpegCodec {
public:
    // Encoders make about ten scans (libjpeg's own progression: 10 for colour, 6 for grey);
    // anything past this many is no picture anyone made to be seen.
    static constexpr int kMaxScans = 100;

    static bool matches(std::string_view bytes);
    static std::expected<ImagePtr, std::string> decode(std::string_view bytes, const DecodeOptions& options = {});
    // quality from 0 to 1. Transparent areas come out as if drawn over black, as the platform's
    // encoder does with a premultiplied bitmap.
    static std::expected<std::string, std::string> encode(const Bitmap& bitmap, double quality);
    // The same bytes handed to `write` a piece at a time as they are made, never held whole (a
    // large picture's key is a digest of them).
    static std::expected<void, std::string> encode(const Bitmap& bitmap, double quality, const std::function<void(std::string_view bytes)>& write);
};

} // namespace kit
