#pragma once

#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

enum class ImageFormat { Unknown, Png, Jpeg, Gif };

// Decodes picture data of any format the kit reads, told apart by its first bytes. Errors are
// texts fit for a log line; nothing here throws or aborts on bad data.
class ImageDecoder {
public:
    static ImageFormat formatOf(std::string_view bytes);
    static std::expected<ImagePtr, std::string> decode(std::string_view bytes, const DecodeOptions& options = {});
    // The size in pixels the file declares in its header (PNG's IHDR, a GIF's logical screen, a
    // JPEG's first frame marker), read without decoding a pixel; nothing when the header is
    // missing, cut short or declares an empty picture.
    static std::optional<Size> declaredPixelSize(std::string_view bytes);
};

} // namespace kit
