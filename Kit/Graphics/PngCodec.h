#pragma once

#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"

#include <expected>
#include <string>
#include <string_view>

namespace kit {

// PNG through libpng's simplified API (which handles its errors inside libpng and reports them
// as text). Bitmaps are premultiplied; files hold straight alpha.
class PngCodec {
public:
    static bool matches(std::string_view bytes);
    static std::expected<ImagePtr, std::string> decode(std::string_view bytes, const DecodeOptions& options = {});
    // For the fuzz entry only: mutated data almost never carries right chunk checksums (CRC-32)
    // or a right zlib checksum (Adler-32), and libpng refuses it before decoding a pixel. With
    // this on, libpng uses such data as it is, so the fuzzer reaches the decoder itself.
    static void setChecksumsIgnoredForFuzzing(bool ignored);
    // An opaque bitmap is written without an alpha channel.
    static std::expected<std::string, std::string> encode(const Bitmap& bitmap);
};

} // namespace kit
