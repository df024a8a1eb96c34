#include "Kit/Graphics/ImageDecoder.h"

#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageOrientation.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PngCodec.h"

#include <algorithm>
#include <cmath>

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

// A JPEG's header as the decoder reads it, up to its first scan: the first frame's stored size,
// and the EXIF orientation tag the decoder turns it by (the first APP1 block naming one other
// than 1). Nothing without a frame header.
struct JpegHeader {
    Size stored;
    int orientation = 1;
};

std::optional<JpegHeader> jpegHeader(std::string_view b)
{
    std::optional<Size> frame;
    int orientation = 1;
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF)
            break;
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
            break; // the image data: what follows is no header
        std::size_t length = bigEndian(b, at + 2, 2);
        if (length < 2)
            break;
        bool isFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (isFrame && !frame) {
            if (at + 9 > b.size())
                break;
            double h = bigEndian(b, at + 5, 2), w = bigEndian(b, at + 7, 2);
            frame = Size {w, h};
        } else if (marker == 0xE1 && orientation == 1) {
            const std::string_view payload = b.substr(at + 4, length - 2);
            orientation = exifOrientation(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
        }
        at += 2 + length;
    }
    if (!frame)
        return std::nullopt;
    return JpegHeader {*frame, orientation};
}

// The size the header declares, its sides swapped where decoding turns the picture a quarter
// (`upright`), or as stored.
std::optional<Size> headerPixelSize(std::string_view b, bool upright)
{
    std::optional<Size> size;
    switch (ImageDecoder::formatOf(b)) {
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
    case ImageFormat::Jpeg:
        if (auto header = jpegHeader(b)) {
            size = header->stored;
            if (upright && swapsWidthAndHeight(orientationFromExif(header->orientation)))
                size = Size {size->height, size->width};
        }
        break;
    case ImageFormat::Unknown: break;
    }
    if (size && (size->width <= 0 || size->height <= 0))
        return std::nullopt;
    return size;
}

} // namespace

std::optional<Size> ImageDecoder::declaredPixelSize(std::string_view b) { return headerPixelSize(b, false); }

std::optional<Size> ImageDecoder::uprightPixelSize(std::string_view b) { return headerPixelSize(b, true); }

namespace {

// The factor that fits `width` x `height` to a view of `side` pixels as `fit` says; at most 1.
double fitFactor(int width, int height, double side, ImageDecoder::Fit fit)
{
    const int measured = fit == ImageDecoder::Fit::Inside ? std::max(width, height) : std::min(width, height);
    return measured > side ? side / measured : 1.0;
}

// `width` x `height` made smaller by `factor`, each side at least a pixel.
std::pair<int, int> sizeTimes(int width, int height, double factor)
{
    return {std::max(1, static_cast<int>(std::lround(width * factor))), std::max(1, static_cast<int>(std::lround(height * factor)))};
}

// `frame`, standing for a picture of `ownWidth` x `ownHeight` at `scale` pixels a point, made
// `width` x `height`: its size in points stays the picture's. The factor is read back from the
// longer side, the one rounding changes least: a side made one pixel from a few (a frame of
// 3 x 4000) would otherwise give the whole picture its scale.
ImagePtr shrunkTo(const Bitmap& frame, int ownWidth, int ownHeight, int width, int height, double scale)
{
    const double kept = ownWidth >= ownHeight ? static_cast<double>(width) / ownWidth : static_cast<double>(height) / ownHeight;
    return Image::make(shrinkBitmap(frame, width, height), scale * kept);
}

// `frame` made smaller by `factor`, keeping its size in points.
ImagePtr shrunk(const Bitmap& frame, double factor, double scale)
{
    const auto [width, height] = sizeTimes(frame.width, frame.height, factor);
    return shrunkTo(frame, frame.width, frame.height, width, height, scale);
}

} // namespace

std::expected<ImagePtr, std::string> ImageDecoder::decodeForView(std::string_view bytes, double scale, double viewPixels, Fit fit, const DecodeLimits& full)
{
    const double side = std::max(1.0, viewPixels);
    if (formatOf(bytes) == ImageFormat::Gif) {
        // The screen and the first frame are checked against what one frame may cost before the
        // canvas is made or a pixel decoded; the frames after it are never read.
        auto reader = GifFrameReader::open(bytes, limitsForOneFrame(full));
        if (!reader)
            return std::unexpected(reader.error());
        GifFrameReader& r = **reader;
        // Composed from point samples at twice the shown size (never above the file's), then
        // made smaller, so a fine pattern does not alias: a 4000 x 4000 screen in a cell costs a
        // canvas of a megapixel or so, not of sixteen.
        const double factor = fitFactor(r.width(), r.height(), side, fit);
        const auto [width, height] = sizeTimes(r.width(), r.height(), factor);
        r.composeAt(2 * width, 2 * height);
        const PixelBudget::Charge charge = PixelBudget::shared().acquire(r.canvasBytes());
        r.setPrepaid(charge.bytes());
        auto read = r.next();
        if (!read)
            return std::unexpected(read.error());
        if (!*read)
            return std::unexpected("GIF: no frames");
        Bitmap frame = r.takeCanvas();
        if (factor >= 1)
            return Image::make(std::move(frame), scale); // the canvas itself: no copy of it
        return shrunkTo(frame, r.width(), r.height(), width, height, scale);
    }
    DecodeOptions options;
    options.scale = scale;
    options.limits = full;
    // A JPEG read at a reduced size keeps its longer side at least maxPixelSize: filling the view
    // needs the shorter side at least the view's, so the longer one follows the file's aspect.
    const std::optional<Size> declared = declaredPixelSize(bytes);
    double wanted = side;
    if (fit == Fit::Fill && declared)
        wanted = side * std::max(declared->width, declared->height) / std::min(declared->width, declared->height);
    options.maxPixelSize = static_cast<int>(std::ceil(std::min(wanted, static_cast<double>(full.maxDimension))));
    auto decoded = decode(bytes, options);
    if (!decoded)
        return std::unexpected(decoded.error());
    if (!*decoded)
        return std::unexpected("no picture");
    const ImagePtr& picture = *decoded;
    const Bitmap& frame = picture->bitmap();
    // Read at a reduced size, its pixels stand for the whole picture's points (the longer sides
    // compared, which a turned JPEG swaps).
    double pixelsPerPoint = scale;
    const double own = declared ? std::max(declared->width, declared->height) : 0;
    const int got = std::max(frame.width, frame.height);
    const bool reduced = got < own;
    if (reduced)
        pixelsPerPoint = scale * got / own;
    const double factor = fitFactor(frame.width, frame.height, side, fit);
    if (factor < 1)
        return shrunk(frame, factor, pixelsPerPoint);
    if (!reduced && !picture->isAnimated())
        return picture;
    return Image::make(Bitmap(frame), pixelsPerPoint);
}

ImagePtr ImageDecoder::fitToView(const ImagePtr& picture, double viewPixels, Fit fit)
{
    if (!picture)
        return nullptr;
    const Bitmap& first = picture->bitmap();
    const double factor = fitFactor(first.width, first.height, std::max(1.0, viewPixels), fit);
    if (factor < 1)
        return shrunk(first, factor, picture->scale());
    return picture->isAnimated() ? Image::make(Bitmap(first), picture->scale()) : picture;
}

ImagePtr ImageDecoder::coverPixels(const ImagePtr& picture, int width, int height)
{
    if (!picture || picture->isAnimated() || width <= 0 || height <= 0)
        return picture;
    const Bitmap& frame = picture->bitmap();
    if (frame.width <= 0 || frame.height <= 0)
        return picture;
    const double factor = std::max(static_cast<double>(width) / frame.width, static_cast<double>(height) / frame.height);
    if (factor >= 1)
        return picture;
    // Rounded up, and never under the box on the side that binds it.
    const int coverWidth = std::clamp(static_cast<int>(std::ceil(frame.width * factor - 1e-6)), std::min(width, frame.width), frame.width);
    const int coverHeight = std::clamp(static_cast<int>(std::ceil(frame.height * factor - 1e-6)), std::min(height, frame.height), frame.height);
    if (coverWidth == frame.width && coverHeight == frame.height)
        return picture;
    const std::size_t sourceBytes = static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 4;
    const std::size_t copyBytes = static_cast<std::size_t>(coverWidth) * static_cast<std::size_t>(coverHeight) * 4;
    const PixelBudget::Charge charge = PixelBudget::shared().acquire(sourceBytes + copyBytes);
    return shrunkTo(frame, frame.width, frame.height, coverWidth, coverHeight, picture->scale());
}

} // namespace kit
