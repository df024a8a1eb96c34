// libFuzzer entry: a property list of any shape (XML or binary, well-formed or not) is read as an
// array of texts or refused, never a crash or a hang.
#include "Kit/Core/PropertyList.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto texts = kit::parseStringArrayPropertyList({reinterpret_cast<const char*>(data), size});
    (void)texts;
    return 0;
}
