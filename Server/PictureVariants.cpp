#include "Server/PictureVariants.h"

#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Server/PostService.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>

namespace mirel::server {

namespace {

// The newest copies made, bounded in count and bytes: any stored path can be asked for.
class VariantCache {
public:
    static constexpr std::size_t kMaxEntries = 512;
    static constexpr std::size_t kMaxBytes = 24 * 1024 * 1024;

    std::shared_ptr<const std::string> find(const std::string& path)
    {
        std::scoped_lock lock(m_mutex);
        auto it = m_entries.find(path);
        if (it == m_entries.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second.position);
        return it->second.bytes;
    }

    void add(const std::string& path, std::shared_ptr<const std::string> bytes)
    {
        std::scoped_lock lock(m_mutex);
        if (m_entries.contains(path))
            return;
        m_order.push_front(path);
        m_bytes += bytes->size();
        m_entries.emplace(path, Entry {std::move(bytes), m_order.begin()});
        while (!m_order.empty() && (m_entries.size() > kMaxEntries || m_bytes > kMaxBytes)) {
            auto oldest = m_entries.find(m_order.back());
            m_bytes -= oldest->second.bytes->size();
            m_entries.erase(oldest);
            m_order.pop_back();
        }
    }

private:
    struct Entry {
        std::shared_ptr<const std::string> bytes;
        std::list<std::string>::iterator position;
    };
    std::mutex m_mutex;
    std::list<std::string> m_order; // newest first
    std::map<std::string, Entry> m_entries;
    std::size_t m_bytes = 0;
};

VariantCache& variantCache()
{
    static VariantCache cache;
    return cache;
}

// The middle square of `source`, `side` pixels each way, of the picture scaled so that its
// shorter side is `side`.
kit::Bitmap middleSquare(const kit::Bitmap& source, int side)
{
    const double scale = static_cast<double>(side) / std::min(source.width, source.height);
    const int width = std::max(side, static_cast<int>(std::lround(source.width * scale)));
    const int height = std::max(side, static_cast<int>(std::lround(source.height * scale)));
    const kit::Bitmap scaled = (width == source.width && height == source.height) ? source : kit::scaleBitmap(source, width, height);
    if (scaled.isEmpty())
        return {};
    kit::Bitmap square = kit::Bitmap::make(side, side);
    const int left = (scaled.width - side) / 2, top = (scaled.height - side) / 2;
    for (int y = 0; y < side; ++y)
        std::memcpy(square.row(y), scaled.row(top + y) + static_cast<std::size_t>(left) * 4, static_cast<std::size_t>(side) * 4);
    return square;
}

// The picture's first frame: an animation's alone (the copy shows nothing else), so a long or
// large animation costs its copy one frame, not all of them.
std::optional<kit::Bitmap> firstFrame(const std::string& bytes, const kit::DecodeOptions& options)
{
    if (kit::ImageDecoder::formatOf(bytes) == kit::ImageFormat::Gif) {
        auto reader = kit::GifFrameReader::open(bytes, options.limits);
        if (!reader)
            return std::nullopt;
        auto read = (*reader)->next();
        if (!read || !*read)
            return std::nullopt;
        return (*reader)->canvas();
    }
    auto decoded = kit::ImageDecoder::decode(bytes, options);
    if (!decoded || !*decoded || (*decoded)->frames().empty())
        return std::nullopt;
    return (*decoded)->frames().front();
}

} // namespace

std::optional<std::string> PictureVariants::basePathOf(std::string_view path)
{
    const std::string suffix = std::string("@") + kSquareSuffix;
    if (path.size() <= suffix.size() || !path.ends_with(suffix))
        return std::nullopt;
    return std::string(path.substr(0, path.size() - suffix.size()));
}

PictureVariants::Result PictureVariants::square(const std::string& variantPath, const std::string& original, const DecodeAllowance::Asker& payer)
{
    if (auto cached = variantCache().find(variantPath))
        return {Outcome::Made, *cached};
    kit::DecodeOptions options;
    // A large JPEG or PNG is read at a reduced size, its shorter side still the square's (a
    // phone's 1170 x 2532 screenshot read at 1/8 would leave a square of 147 pixels). An upload
    // was checked within the upload limits, a JPEG larger than a frame may be at a reduced size;
    // within those limits its copy costs what it is read at.
    options.limits = PostService::uploadLimits(original);
    options.maxPixelSize = kSquareSide;
    if (const auto declared = kit::ImageDecoder::declaredPixelSize(original)) {
        const double longer = std::max(declared->width, declared->height), shorter = std::min(declared->width, declared->height);
        options.maxPixelSize = static_cast<int>(std::ceil(std::min(kSquareSide * longer / shorter, static_cast<double>(options.limits.maxDimension))));
    }
    kit::Bitmap first;
    {
        auto share = PostService::decodeAllowance().take(DecodeAllowance::worstCost(original, options, true), payer);
        if (!share)
            return {Outcome::Busy, {}};
        auto decoded = firstFrame(original, options);
        if (!decoded)
            return {Outcome::NotAPicture, {}};
        first = std::move(*decoded);
    }
    if (first.isEmpty())
        return {Outcome::NotAPicture, {}};
    const int side = std::min({kSquareSide, first.width, first.height});
    const kit::Bitmap square = middleSquare(first, side);
    if (square.isEmpty())
        return {Outcome::NotAPicture, {}};
    // The suffix names quality 100, at which a copy of the flat sample art weighs more than the
    // whole PNG it was cut from; 0.8 keeps the copy a fraction of any picture.
    auto jpeg = kit::JpegCodec::encode(square, kQuality);
    if (!jpeg)
        return {Outcome::NotAPicture, {}};
    auto bytes = std::make_shared<const std::string>(std::move(*jpeg));
    variantCache().add(variantPath, bytes);
    return {Outcome::Made, *bytes};
}

} // namespace mirel::server
