#include "Main/Store/PictureKey.h"

#include "Kit/Core/Digest.h"
#include "Kit/Graphics/JpegCodec.h"

namespace mirel {

std::string PictureKey::shareText(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 9 / 4 + 10);
    text.push_back('<');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
        if (i % 4 == 3 && i + 1 < bytes.size())
            text.push_back(' ');
    }
    text += ">_share";
    return text;
}

std::string PictureKey::make(const kit::ImagePtr& image, std::string_view ending)
{
    if (!image)
        return {};
    // An animated picture is keyed by its first frame, as its JPEG encoding holds only that.
    auto jpeg = kit::JpegCodec::encode(image->bitmap(), 1.0);
    if (!jpeg)
        return {};
    return kit::md5Hex(shareText(*jpeg), true) + std::string(ending);
}

} // namespace mirel
