// libFuzzer entry: Jpeg data of any shape must decode or be refused, never crash, hang or
// allocate past the budget.
#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/JpegCodec.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    kit::DecodeOptions options;
    // A budget small enough to keep each run quick; the checks are the same as at full size.
    options.limits.maxFramePixels = 4'000'000;
    options.limits.maxTotalPixels = 16'000'000;
    options.limits.maxFrames = 200;
    auto image = kit::JpegCodec::decode(bytes, options);
    if (image && *image) {
        volatile std::uint8_t sink = (*image)->bitmap().pixels.back();
        (void)sink;
    }
    options.maxPixelSize = 32; // the reduced-size path of thumbnails
    (void)kit::JpegCodec::decode(bytes, options);
    return 0;
}
