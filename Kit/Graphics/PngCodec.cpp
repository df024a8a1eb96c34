#include "Kit/Graphics/PngCodec.h"

#include "Kit/Graphics/PixelConversion.h"

#include <png.h>

#include <cstring>

namespace kit {

bool PngCodec::matches(std::string_view bytes)
{
    return bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

std::expected<ImagePtr, std::string> PngCodec::decode(std::string_view bytes, const DecodeOptions& options)
{
    if (!matches(bytes))
        return std::unexpected("not PNG data");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return std::unexpected(std::string("PNG: ") + image.message);
    const auto& limits = options.limits;
    const std::int64_t pixels = static_cast<std::int64_t>(image.width) * image.height;
    if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(limits.maxDimension)
        || image.height > static_cast<png_uint_32>(limits.maxDimension) || pixels > limits.maxFramePixels) {
        png_image_free(&image);
        return std::unexpected("PNG: " + std::to_string(image.width) + "x" + std::to_string(image.height) + " is larger than allowed");
    }
    image.format = PNG_FORMAT_BGRA;
    Bitmap bitmap = Bitmap::make(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, bitmap.pixels.data(), bitmap.stride, nullptr))
        return std::unexpected(std::string("PNG: ") + image.message);
    premultiplyInPlace(bitmap);
    return Image::make(std::move(bitmap), options.scale);
}

std::expected<std::string, std::string> PngCodec::encode(const Bitmap& bitmap)
{
    if (bitmap.isEmpty())
        return std::unexpected("PNG: nothing to encode");
    std::vector<std::uint8_t> straight = straightBgraFromBitmap(bitmap);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width);
    image.height = static_cast<png_uint_32>(bitmap.height);
    image.format = PNG_FORMAT_BGRA;
    if (isOpaque(bitmap)) {
        // Drop the alpha bytes: the file gets smaller and reads back the same.
        size_t n = static_cast<size_t>(bitmap.width) * bitmap.height;
        for (size_t i = 0; i < n; ++i)
            std::memmove(&straight[i * 3], &straight[i * 4], 3);
        straight.resize(n * 3);
        image.format = PNG_FORMAT_BGR;
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr))
        return std::unexpected(std::string("PNG: ") + image.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, straight.data(), 0, nullptr))
        return std::unexpected(std::string("PNG: ") + image.message);
    out.resize(size);
    return out;
}

} // namespace kit
