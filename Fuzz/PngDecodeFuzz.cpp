// libFuzzer entry: Png data of any shape must decode or be refused, never crash, hang or
// allocate past the budget.
#include "Fuzz/DecodeFuzzing.h"
#include "Kit/Graphics/PngCodec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Mutations nearly always break a chunk's checksum; checked, they would stop every input
    // before the decoder.
    kit::PngCodec::setChecksumsIgnoredForFuzzing(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kit::DecodeOptions options = fuzzing::decodeOptions();
    fuzzing::decodeOnce(data, size, options, &kit::PngCodec::decode);
    fuzzing::decodeForViews(data, size);
    return 0;
}
