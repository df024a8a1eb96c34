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

namespace {

std::uint32_t bigEndian(std::string_view b, std::size_t at, int count)
{
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::optional<Size> jpegFrameSize(std::string_view b)
{
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF)
            return std::nullopt;
        unsigned char marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // image data before any frame header
        std::size_t length = bigEndian(b, at + 2, 2);
        if (length < 2)
            return std::nullopt;
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size())
                return std::nullopt;
            double h = bigEndian(b, at + 5, 2), w = bigEndian(b, at + 7, 2);
            return Size {w, h};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<Size> ImageDecoder::declaredPixelSize(std::string_view b)
{
    std::optional<Size> size;
    switch (formatOf(b)) {
    case ImageFormat::Png:
        if (b.size() >= 24 && b.substr(12, 4) == "IHDR")
            size = Size {static_cast<double>(bigEndian(b, 16, 4)), static_cast<double>(bigEndian(b, 20, 4))};
        break;
    case ImageFormat::Gif:
        if (b.size() >= 10) {
            auto le = [&](std::size_t at) { return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8); };
            size = Size {static_cast<double>(le(6)), static_cast<double>(le(8))};
        }
        break;
    case ImageFormat::Jpeg: size = jpegFrameSize(b); break;
    case ImageFormat::Unknown: break;
    }
    if (size && (size->width <= 0 || size->height <= 0))
        return std::nullopt;
    return size;
}

} // namespace kit
