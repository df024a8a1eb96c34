#pragma once

#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace kit {

// PNG through libpng's simplified API (which handles its errors inside libpng and reports them
// as text). Bitmaps are premultiplied; files hold straight alpha.
class PngCodec {
public:
    static bool matches(std::string_view bytes);
    static std::expected<ImagePtr, std::string> decode(std::string_view bytes, const DecodeOptions& options = {});
    // A PNG's pixels at its own size, a row of the file at a time and never held together, for
    // work that never holds the picture whole: `begin` hears the size before a pixel is decoded
    // (false stops there, an error), then `pixels` hears each row as it is read, premultiplied
    // (B, G, R, A): `count` pixels of row `y` from column `x0`, every `step`-th. A file that is
    // not interlaced gives each whole row once, top first; an interlaced one gives its seven
    // passes in turn, every row's pixels spread over them. `limits` weigh the file's own size
    // as a reduced read weighs it (maxReducedSourcePixels and the sides; nothing is held).
    // `abandoned`, when given, is asked every few rows: true stops the read with an error.
    struct RowsHeader {
        int width = 0, height = 0;
        bool interlaced = false;
    };
    using PixelSink = std::function<void(int y, int x0, int step, const std::uint8_t* pixels, int count)>;
    static std::expected<void, std::string> readRows(std::string_view bytes, const DecodeLimits& limits,
        const std::function<bool(const RowsHeader&)>& begin, const PixelSink& pixels, const std::function<bool()>& abandoned = {});
    // For the fuzz entry only: mutated data almost never carries right chunk checksums (CRC-32)
    // or a right zlib checksum (Adler-32), and libpng refuses it before decoding a pixel. With
    // this on, libpng uses such data as it is, so the fuzzer reaches the decoder itself.
    static void setChecksumsIgnoredForFuzzing(bool ignored);
    // An opaque bitmap is written without an alpha channel.
    static std::expected<std::string, std::string> encode(const Bitmap& bitmap);
};

} // namespace kit
