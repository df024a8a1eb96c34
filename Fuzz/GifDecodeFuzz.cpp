// libFuzzer entry: Gif data of any shape must decode or be refused, never crash, hang or
// allocate past the budget.
#include "Fuzz/DecodeFuzzing.h"
#include "Kit/Graphics/GifDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kit::DecodeOptions options = fuzzing::decodeOptions();
    fuzzing::decodeOnce(data, size, options, &kit::GifDecoder::decode);
    fuzzing::decodeForViews(data, size);
    return 0;
}
