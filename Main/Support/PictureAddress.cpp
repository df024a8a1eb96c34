/*
 * Resolves a server's picture name in two steps: addressOf picks the address by its form, then
 * pictureAddress blanks whatever the downloader would not accept.
 */
#include "Main/Support/PictureAddress.h"

#include "Kit/Core/ParsedUrl.h"
#include "Kit/Core/Text.h"
#include "Kit/Net/ImageDownloader.h"
#include "Main/Support/Common.h"

namespace mirel {

namespace {

std::string addressOf(const std::string& text, PictureHosts hosts, std::string_view pathSuffix)
{
    if (text.empty())
        return {};
    // Tested first, so a whole address on the host never gets the base or the suffix added.
    if (isPictureHostAddress(text))
        return text;
    if (hosts == PictureHosts::PictureHostOnly)
        return picBaseURL() + text + std::string(pathSuffix);
    // Must precede the scheme test: a rooted path without a scheme would otherwise be joined to
    // the base.
    if (text.front() == '/')
        return {};
    const std::string scheme = kit::urlScheme(text);
    if (scheme.empty())
        return picBaseURL() + text + std::string(pathSuffix);
    if (scheme == "http" || scheme == "https")
        return text;
    return {};
}

} // namespace

std::string pictureAddress(std::string_view pathOrAddress, PictureHosts hosts, std::string_view pathSuffix)
{
    std::string address = addressOf(kit::trimWhitespace(pathOrAddress), hosts, pathSuffix);
    return kit::ImageDownloader::isDownloadableUrl(address) ? address : std::string();
}

bool isPictureHostAddress(std::string_view address)
{
    const std::string base = picBaseURL();
    // Every text starts with an empty base, hence the first test.
    return !base.empty() && address.starts_with(base);
}

} // namespace mirel
