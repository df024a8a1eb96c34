// libFuzzer entry: Jpeg data of any shape must decode or be refused, never crash, hang or
// allocate past the budget.
#include "Fuzz/DecodeFuzzing.h"
#include "Kit/Graphics/JpegCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kit::DecodeOptions options = fuzzing::decodeOptions();
    fuzzing::decodeOnce(data, size, options, &kit::JpegCodec::decode);
    options.maxPixelSize = 32; // the reduced-size path of thumbnails
    fuzzing::decodeOnce(data, size, options, &kit::JpegCodec::decode);
    fuzzing::decodeForViews(data, size);
    return 0;
}
