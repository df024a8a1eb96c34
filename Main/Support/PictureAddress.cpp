#include "Main/Support/PictureAddress.h"

#include "Kit/Core/ParsedUrl.h"
#include "Kit/Core/Text.h"
#include "Kit/Net/ImageDownloader.h"
#include "Main/Support/Common.h"

namespace mirel {

std::string pictureAddress(std::string_view pathOrAddress, std::string_view pathSuffix)
{
    const std::string text = kit::trimWhitespace(pathOrAddress);
    if (text.empty() || text.front() == '/')
        return {};
    const std::string scheme = kit::urlScheme(text);
    std::string address;
    if (scheme.empty())
        address = picBaseURL() + text + std::string(pathSuffix);
    else if (scheme == "http" || scheme == "https")
        address = text;
    return kit::ImageDownloader::isDownloadableUrl(address) ? address : std::string();
}

} // namespace mirel
