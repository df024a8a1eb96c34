#pragma once

// What every picture decoder's fuzz entry does with one input: data of any shape must decode or
// be refused, never crash, hang or allocate past the budget.
#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageDownloader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzzing {

// A budget small enough to keep each run quick; the checks are the same as at full size.
inline kit::DecodeOptions decodeOptions()
{
    kit::DecodeOptions options;
    options.limits.maxFramePixels = 4'000'000;
    options.limits.maxTotalPixels = 16'000'000;
    options.limits.maxFrames = 200;
    return options;
}

// Stops the run when a picture's first frame holds fewer pixels than its size says (a bitmap
// handed on before all its rows were made), and touches its last pixel.
inline void checkWhole(const kit::ImagePtr& image)
{
    const kit::Bitmap& frame = image->bitmap();
    if (frame.pixels.size() != static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height))
        __builtin_trap();
    volatile std::uint8_t sink = frame.pixels.back();
    (void)sink;
}

// Decodes the input with `decode` (bytes, options), then for a view of 64 pixels a side (one
// frame, read at a reduced size where the format allows), and checks what each gives.
template<class Decode>
void decodeOnce(const std::uint8_t* data, std::size_t size, const kit::DecodeOptions& options, Decode decode)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto image = decode(bytes, options);
    if (image && *image)
        checkWhole(*image);
    auto shown = kit::ImageDecoder::decodeForView(bytes, 1, 64, kit::ImageDecoder::Fit::Fill, options.limits);
    if (shown && *shown)
        checkWhole(*shown);
}

// The decodes for a view, as the app's cells, tiles and posters make them, with the app's real
// limits (the view's budget and the one-frame rule are what is under test) and a small view, so
// the scaling down runs too: one frame fitted inside and as a tile, and a cell's download
// decode (the whole picture within the view's budget, or its first frame alone).
inline void decodeForViews(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    constexpr double viewPixels = 48;
    const kit::DecodeLimits full;
    for (auto fit : {kit::ImageDecoder::Fit::Inside, kit::ImageDecoder::Fit::Fill}) {
        if (auto image = kit::ImageDecoder::decodeForView(bytes, 2, viewPixels, fit, full))
            checkWhole(*image);
    }
    kit::DecodeOptions options;
    options.scale = 2;
    options.maxPixelSize = static_cast<int>(viewPixels);
    options.limits = kit::limitsForView(full, viewPixels, viewPixels);
    if (auto decoded = kit::ImageDownloader::decodePicture(bytes, options, full))
        checkWhole(decoded->image);
}

} // namespace fuzzing
