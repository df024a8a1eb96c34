#pragma once

// What every picture decoder's fuzz entry does with one input: data of any shape must decode or
// be refused, never crash, hang or allocate past the budget.
#include "Kit/Graphics/DecodeOptions.h"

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

// Decodes the input with `decode` (bytes, options) and touches the last pixel of what it
// gives, so a bitmap shorter than it claims shows.
template<class Decode>
void decodeOnce(const std::uint8_t* data, std::size_t size, const kit::DecodeOptions& options, Decode decode)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto image = decode(bytes, options);
    if (image && *image) {
        volatile std::uint8_t sink = (*image)->bitmap().pixels.back();
        (void)sink;
    }
}

} // namespace fuzzing
