#pragma once

#include "Kit/Graphics/Image.h"

#include <expected>
#include <string>
#include <vector>

namespace kit {

// Writes animated (or still) GIFs with giflib.
//
// Each frame gets its own palette of up to 255 colours plus a transparent entry: a frame with
// that few colours is kept exact, a richer one is quantised (ColorQuantizer). From the second
// frame on only what changed is written: the rectangle around the changed pixels, with pixels
// that the screen already shows well enough left transparent. When a frame needs transparency
// where the screen shows colour, the frame before it is disposed to the background.
//
// The canvas is the first frame's size; other frames are placed at its top-left corner.
// Alpha is one bit in GIF: pixels of alpha 128 or more are drawn, the others are transparent.
class GifEncoder {
public:
    // delays in seconds, one per frame (missing ones count as 0.1 s); loopCount as in kit::Image:
    // 0 loops forever, 1 plays once (written without a loop block), n writes the loop count n.
    static std::expected<std::string, std::string> encode(const std::vector<Bitmap>& frames, const std::vector<double>& delays, int loopCount);
    // The picture's own frames, delays and loop count.
    static std::expected<std::string, std::string> encode(const Image& image);
};

} // namespace kit
