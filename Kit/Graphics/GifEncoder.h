#pragma once

#include "Kit/Graphics/Image.h"

#include <expected>
#include <string>
#include <vector>

namespace kit {

// Writes animated (or still) GIFs.
//
// Each frame gets its own palette of up to 255 colours plus a transparent entry: a frame with
// that few colours is kept exact, a richer one is quantised (ColorQuantizer). From the second
// frame on only what changed is written: the rectangle around the changed pixels, with pixels
// that the screen already shows well enough left transparent. When a frame needs transparency
// where the screen shows colour, the frame before it is disposed to the background: its
// rectangle grows to cover those pixels, and the frame draws again what that cleared.
//
// Frames are independent once their pixels are known: each frame's palette and compression are
// worked out on the worker pool; only what each frame draws over the one before is decided in
// order. The output does not depend on how the work was spread.
//
// The canvas is the first frame's size; other frames are placed at its top-left corner.
// Alpha is one bit in GIF: pixels of alpha 128 or more are drawn, the others are transparent.
class GifEncoder {
public:
    // delays in seconds, one per frame (missing ones count as 0.1 s); loopCount as in kit::Image:
    // 0 loops forever, 1 plays once (written without a loop block), n writes the loop count n.
    static std::expected<std::string, std::string> encode(const std::vector<Bitmap>& frames, const std::vector<double>& delays, int loopCount);
    struct Options {
        // Frames are analysed and compressed on the worker pool as well as the calling thread;
        // the bytes written are the same either way.
        bool parallel = true;
    };
    static std::expected<std::string, std::string> encode(const std::vector<Bitmap>& frames, const std::vector<double>& delays, int loopCount, const Options& options);
    // The picture's own frames, delays and loop count.
    static std::expected<std::string, std::string> encode(const Image& image);
};

} // namespace kit
