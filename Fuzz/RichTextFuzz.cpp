// libFuzzer entry: any bytes given to the rich-text reader are read into attributed text or
// refused with an error, and the plain-text fallback always answers; both give valid UTF-8 whose
// runs cover the text. Never a crash, a hang or an over-read.
#include "Kit/Core/Text.h"
#include "Kit/Graphics/RichTextReader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
void checkWhole(const kit::AttributedString& text)
{
    if (!kit::isValidUtf8(text.string()))
        std::abort();
    std::size_t at = 0;
    for (const auto& run : text.runs()) {
        if (run.begin != at || run.end < run.begin)
            std::abort();
        at = run.end;
    }
    if (at != text.string().size())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    kit::TextAttributes defaults;
    defaults.font = kit::Font::system(15);
    if (auto read = kit::RichTextReader::read(input, defaults))
        checkWhole(*read);
    checkWhole(kit::RichTextReader::plainText(input, defaults));
    return 0;
}
