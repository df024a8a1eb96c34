#include "Kit/Graphics/ImageDecoder.h"

#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"

namespace kit {

ImageFormat ImageDecoder::formatOf(std::string_view bytes)
{
    if (PngCodec::matches(bytes))
        return ImageFormat::Png;
    if (JpegCodec::matches(bytes))
        return ImageFormat::Jpeg;
    if (GifDecoder::matches(bytes))
        return ImageFormat::Gif;
    return ImageFormat::Unknown;
}

std::expected<ImagePtr, std::string> ImageDecoder::decode(std::string_view bytes, const DecodeOptions& options)
{
    switch (formatOf(bytes)) {
    case ImageFormat::Png: return PngCodec::decode(bytes, options);
    case ImageFormat::Jpeg: return JpegCodec::decode(bytes, options);
    case ImageFormat::Gif: return GifDecoder::decode(bytes, options);
    case ImageFormat::Unknown: break;
    }
    return std::unexpected(bytes.empty() ? "no picture data" : "not a picture format the app reads");
}

} // namespace kit
