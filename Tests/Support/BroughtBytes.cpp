#include "Support/BroughtBytes.h"

#include "Kit/Net/ImageDownloader.h"

namespace kit::test {

PictureFile pictureFileOf(const std::string& bytes, const std::string& address)
{
    return {std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), address};
}

BroughtBytes::BroughtBytes(const std::string& address)
{
    ImageDownloadOptions measure;
    measure.useCache = false;
    measure.measureOnly = true;
    // The state outlives this watch if the download answers after it has gone.
    ImageDownloader::shared().download(address, [state = m_state](const ImageDownloadResult& result) {
        state->bytes = result.bytes;
        if (result.bytes)
            state->seen.assign(result.bytes->begin(), result.bytes->end());
        state->heard = true;
    }, {}, measure);
}

} // namespace kit::test
