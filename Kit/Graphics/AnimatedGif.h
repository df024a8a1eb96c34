#pragma once

#include "Kit/Graphics/Image.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// The animated-GIF helper the picture code relies on, over GifDecoder and GifEncoder.
class AnimatedGif {
public:
    // GIF bytes as a picture at the given scale; a GIF of one frame gives a still picture.
    // Nothing for data that is not a readable GIF.
    static ImagePtr decode(std::string_view bytes, double scale);
    // The picture's frames with its whole duration spread evenly over them, looping forever.
    // Nothing for a still picture, or when encoding fails.
    static std::optional<std::string> encodeEvenly(const Image& image);
};

} // namespace kit
