#pragma once

#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"

#include <expected>
#include <string>
#include <string_view>

namespace kit {

// GIF through giflib, read record by record so sizes and frame counts are checked before any
// frame is allocated. Frames are composed onto the logical screen as a viewer shows them
// (offsets, disposal 0 to 3, local palettes, transparency, interlace), so every frame of the
// result is a full picture. A GIF of one frame gives a still picture.
//
// Delays: a frame delay of 0 or 1 hundredth of a second plays as 0.1 s, as browsers and the
// phone's platform do. Loop count: the file's NETSCAPE2.0 value (0 loops forever), 1 when the
// file has none (it plays once).
class GifDecoder {
public:
    static bool matches(std::string_view bytes);
    static std::expected<ImagePtr, std::string> decode(std::string_view bytes, const DecodeOptions& options = {});
};

} // namespace kit
