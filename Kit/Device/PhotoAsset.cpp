#include "Kit/Device/PhotoAsset.h"

#include "Kit/Core/Check.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/Text.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/ImageScaling.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string_view>

namespace kit {

namespace fs = std::filesystem;

namespace {

std::atomic<long> g_thumbnailDecodes{0};
std::atomic<long> g_mainThreadReads{0};

constexpr int fullScreenPixelSize = 2048;

std::string typeForExtension(const std::string& extension)
{
    if (extension == ".png")
        return "public.png";
    if (extension == ".jpg" || extension == ".jpeg")
        return "public.jpeg";
    if (extension == ".gif")
        return "com.compuserve.gif";
    return "public.movie";
}

// The middle square of a bitmap.
Bitmap centreSquare(const Bitmap& source)
{
    const int side = std::min(source.width, source.height);
    if (side <= 0)
        return {};
    Bitmap square = Bitmap::make(side, side);
    const int left = (source.width - side) / 2;
    const int top = (source.height - side) / 2;
    for (int y = 0; y < side; ++y)
        std::memcpy(square.row(y), source.row(top + y) + static_cast<size_t>(left) * 4, static_cast<size_t>(side) * 4);
    return square;
}

// The picture's first frame: a GIF is read a frame at a time and only its first frame composed,
// within what one frame may cost (limitsForOneFrame); other formats decode as `options` say.
std::optional<Bitmap> firstFrameOf(std::string_view bytes, const DecodeOptions& options)
{
    if (GifDecoder::matches(bytes)) {
        auto reader = GifFrameReader::open(bytes, limitsForOneFrame(options.limits));
        if (!reader)
            return std::nullopt;
        auto read = (*reader)->next();
        if (!read || !*read)
            return std::nullopt;
        return (*reader)->takeCanvas();
    }
    auto decoded = ImageDecoder::decode(bytes, options);
    if (!decoded || !*decoded)
        return std::nullopt;
    return (*decoded)->bitmap();
}

} // namespace

PhotoAsset::PhotoAsset(fs::path path, std::string albumName, Kind kind)
    : m_path(std::move(path))
    , m_albumName(std::move(albumName))
    , m_kind(kind)
{
    const std::string extension = asciiLower(m_path.extension().string());
    std::string ext = asciiUpper(extension.empty() ? std::string() : extension.substr(1));
    if (ext == "JPEG")
        ext = "JPG";
    // The album and file name identify the picture within the library; both are
    // percent-encoded so the address stays one unambiguous URL whatever the names hold.
    m_urls[typeForExtension(extension)] = "assets-library://asset/asset." + ext + "?id=" + percentEncode(m_albumName) + "/" + percentEncode(fileName()) + "&ext=" + ext;
}

std::string PhotoAsset::fileName() const
{
    return m_path.filename().string();
}

std::string PhotoAsset::url() const
{
    return m_urls.empty() ? std::string() : m_urls.begin()->second;
}

long PhotoAsset::thumbnailDecodeCount()
{
    return g_thumbnailDecodes.load();
}

long PhotoAsset::mainThreadReadCount()
{
    return g_mainThreadReads.load();
}

ImagePtr PhotoAsset::thumbnail() const
{
    if (!isPhoto())
        return nullptr;
    // The main thread never waits for a decode (one waiting for the pixel budget may take
    // seconds): when another thread decodes, it decodes its own.
    const bool mayWait = !onMainThread();
    bool claimed = false;
    {
        std::unique_lock lock(m_thumbnailMutex);
        if (mayWait)
            m_thumbnailDecoded.wait(lock, [&] { return m_thumbnail || !m_thumbnailDecoding; });
        if (m_thumbnail)
            return m_thumbnail;
        if (!m_thumbnailDecoding)
            m_thumbnailDecoding = claimed = true;
    }
    // The first thumbnail published stays the one answer. Whatever the decode ends in (a
    // picture, nothing, a throw), the claim goes and the waiters look again: a decode that
    // failed is tried again by the next asker, as it always was.
    auto publish = [&](ImagePtr made) {
        {
            std::lock_guard lock(m_thumbnailMutex);
            if (made && !m_thumbnail)
                m_thumbnail = std::move(made);
            if (claimed)
                m_thumbnailDecoding = false;
            made = m_thumbnail;
        }
        m_thumbnailDecoded.notify_all();
        return made;
    };
    ImagePtr made;
    try {
        made = decodeThumbnail();
    } catch (...) {
        publish(nullptr);
        throw;
    }
    return publish(std::move(made));
}

ImagePtr PhotoAsset::decodeThumbnail() const
{
    auto data = readFile(m_path);
    if (!data)
        return nullptr;
    ++g_thumbnailDecodes;
    // One frame, measured before it is decoded and made no larger than the tile needs as soon as
    // it is: a GIF's first frame composed (an ordinary 4K one too; a screen no ordinary file
    // declares gives the failure picture), a JPEG or a PNG read row by row at a reduced size.
    auto picture = ImageDecoder::decodeForView(*data, 1.0, thumbnailPixelSize, ImageDecoder::Fit::Fill);
    if (!picture)
        return nullptr;
    Bitmap square = centreSquare((*picture)->bitmap());
    picture->reset();
    Bitmap scaled = scaleBitmap(square, thumbnailPixelSize, thumbnailPixelSize);
    if (scaled.isEmpty())
        return nullptr;
    return Image::make(std::move(scaled), 2.0);
}

ImagePtr PhotoAsset::cachedThumbnail() const
{
    std::lock_guard lock(m_thumbnailMutex);
    return m_thumbnail;
}

ImagePtr PhotoAsset::fullScreenImage() const
{
    if (!isPhoto())
        return nullptr;
    if (onMainThread())
        ++g_mainThreadReads;
    auto data = readFile(m_path);
    if (!data)
        return nullptr;
    DecodeOptions options;
    options.maxPixelSize = fullScreenPixelSize;
    auto first = firstFrameOf(*data, options);
    if (!first)
        return nullptr;
    Bitmap frame = std::move(*first);
    const int longer = std::max(frame.width, frame.height);
    if (longer <= fullScreenPixelSize)
        return Image::make(std::move(frame), 1.0);
    const double factor = static_cast<double>(fullScreenPixelSize) / longer;
    return Image::make(scaleBitmap(frame, std::max(1, static_cast<int>(frame.width * factor)), std::max(1, static_cast<int>(frame.height * factor))), 1.0);
}

std::expected<std::string, std::string> PhotoAsset::bytes() const
{
    if (onMainThread())
        ++g_mainThreadReads;
    auto data = readFile(m_path);
    if (!data)
        return std::unexpected("cannot read " + fileName());
    return std::move(*data);
}

std::expected<SharedBytes, std::string> PhotoAsset::sharedBytes() const
{
    if (onMainThread())
        ++g_mainThreadReads;
    auto data = readFileBytes(m_path);
    if (!data)
        return std::unexpected("cannot read " + fileName());
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*data));
}

bool sameAsset(const PhotoAssetPtr& a, const PhotoAssetPtr& b)
{
    if (!a || !b)
        return !a && !b;
    return a == b || a->isSameAsset(*b);
}

} // namespace kit
