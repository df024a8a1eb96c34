/*
 * Wraps the GIF decoder and encoder, reducing their error texts to a null picture or nullopt.
 */
#include "Kit/Graphics/AnimatedGif.h"

#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"

namespace kit {

ImagePtr AnimatedGif::decode(std::string_view bytes, double scale)
{
    auto image = GifDecoder::decode(bytes, {.scale = scale});
    return image ? *image : nullptr;
}

std::optional<std::string> AnimatedGif::encodeEvenly(const Image& image)
{
    if (!image.isAnimated())
        return std::nullopt;
    // Frames of 0.1 and 0.3 seconds last 0.4 together, so each is written as 0.2.
    const double each = image.duration() / static_cast<double>(image.frames().size());
    auto gif = GifEncoder::encode(image.frames(), std::vector<double>(image.frames().size(), each), 0);
    if (!gif)
        return std::nullopt;
    return std::move(*gif);
}

} // namespace kit
