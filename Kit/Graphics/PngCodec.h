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
    // An opaque bitmap is written without an alpha channel.
    static std::expected<std::string, std::string> encode(const Bitmap& bitmap);
};

} // namespace kit
