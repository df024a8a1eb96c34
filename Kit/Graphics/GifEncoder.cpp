#include "Kit/Graphics/GifEncoder.h"

#include "Kit/Graphics/ColorQuantizer.h"
#include "Kit/Graphics/PixelConversion.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace kit {

namespace {

constexpr std::uint32_t kTransparent = 0; // a pixel of the working canvases: 0 or 0xFF000000 | rgb
constexpr int kMaxColors = 255;           // one palette entry stays free for transparency

bool opaque(std::uint32_t p) { return p >> 24; }

// One frame as it will be written.
struct Record {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<GifPixelType> indices;
    std::vector<std::uint32_t> palette; // rgb; index palette.size() is transparent
    int disposal = DISPOSE_DO_NOT;
    int delay = 10; // hundredths of a second

    int transparentIndex() const { return static_cast<int>(palette.size()); }

    // Grows the record to the whole canvas; the new pixels are transparent, so what it shows
    // does not change.
    void growTo(int canvasWidth, int canvasHeight)
    {
        std::vector<GifPixelType> grown(static_cast<size_t>(canvasWidth) * canvasHeight, static_cast<GifPixelType>(transparentIndex()));
        for (int y = 0; y < height; ++y)
            std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                grown.begin() + static_cast<std::ptrdiff_t>(top + y) * canvasWidth + left);
        indices = std::move(grown);
        left = top = 0;
        width = canvasWidth;
        height = canvasHeight;
    }
};

int writeBytes(GifFileType* gif, const GifByteType* bytes, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return length;
}

struct GifWriterCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

std::string gifEncodeError(const char* what, int code)
{
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + what + (text ? std::string(": ") + text : std::string());
}

// The frame's pixels on a canvas of the given size: 0 for transparent, 0xFF000000 | rgb for
// drawn pixels, colour taken out of premultiplication.
std::vector<std::uint32_t> sourcePixels(const Bitmap& frame, int width, int height)
{
    std::vector<std::uint32_t> out(static_cast<size_t>(width) * height, kTransparent);
    const int w = std::min(width, frame.width), h = std::min(height, frame.height);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* s = frame.row(y);
        std::uint32_t* d = out.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < w; ++x, s += 4) {
            const std::uint8_t a = s[3];
            if (a < 128)
                continue;
            std::uint32_t b = unpremultiplyChannel(s[0], a), g = unpremultiplyChannel(s[1], a), r = unpremultiplyChannel(s[2], a);
            d[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return out;
}

bool writeRecord(GifFileType* gif, const Record& r)
{
    int bits = 1;
    while ((1 << bits) < r.transparentIndex() + 1)
        ++bits;
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(1 << bits, nullptr), GifFreeMapObject);
    if (!map)
        return false;
    for (int i = 0; i < (1 << bits); ++i) {
        std::uint32_t c = i < static_cast<int>(r.palette.size()) ? r.palette[static_cast<size_t>(i)] : 0;
        map->Colors[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
    }
    GraphicsControlBlock gcb{r.disposal, false, r.delay, r.transparentIndex()};
    GifByteType ext[4];
    size_t length = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), ext) == GIF_ERROR)
        return false;
    if (EGifPutImageDesc(gif, r.left, r.top, r.width, r.height, false, map.get()) == GIF_ERROR)
        return false;
    for (int y = 0; y < r.height; ++y)
        if (EGifPutLine(gif, const_cast<GifPixelType*>(r.indices.data()) + static_cast<size_t>(y) * r.width, r.width) == GIF_ERROR)
            return false;
    return true;
}

} // namespace

std::expected<std::string, std::string> GifEncoder::encode(const Image& image)
{
    return encode(image.frames(), image.delays(), image.loopCount());
}

std::expected<std::string, std::string> GifEncoder::encode(const std::vector<Bitmap>& frames, const std::vector<double>& delays, int loopCount)
{
    if (frames.empty() || frames.front().isEmpty())
        return std::unexpected("GIF: nothing to encode");
    const int width = frames.front().width, height = frames.front().height;
    if (width > 65535 || height > 65535)
        return std::unexpected("GIF: too large for the format");
    const size_t n = static_cast<size_t>(width) * height;

    std::string out;
    int error = 0;
    std::unique_ptr<GifFileType, GifWriterCloser> gif(EGifOpen(&out, writeBytes, &error));
    if (!gif)
        return std::unexpected(gifEncodeError("cannot start", error));
    EGifSetGifVersion(gif.get(), true);
    if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) == GIF_ERROR)
        return std::unexpected(gifEncodeError("cannot write the header", gif->Error));
    if (frames.size() > 1 && loopCount != 1) {
        const int loops = std::clamp(loopCount, 0, 65535);
        const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        const GifByteType block[] = {1, static_cast<GifByteType>(loops & 255), static_cast<GifByteType>(loops >> 8)};
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
            || EGifPutExtensionBlock(gif.get(), sizeof app, app) == GIF_ERROR
            || EGifPutExtensionBlock(gif.get(), sizeof block, block) == GIF_ERROR
            || EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
            return std::unexpected(gifEncodeError("cannot write the loop count", gif->Error));
    }

    std::vector<std::uint32_t> screen(n, kTransparent);  // what a viewer shows so far
    std::vector<std::uint32_t> previousSource;            // the source of the frame before
    std::unique_ptr<Record> pending;                       // written once the next frame is known
    std::vector<std::uint8_t> drawn(n);

    for (size_t f = 0; f < frames.size(); ++f) {
        std::vector<std::uint32_t> source = sourcePixels(frames[f], width, height);
        bool cleared = f == 0;
        if (pending) {
            bool needsClear = false;
            for (size_t i = 0; i < n && !needsClear; ++i)
                needsClear = !opaque(source[i]) && opaque(screen[i]);
            if (needsClear) {
                pending->growTo(width, height);
                pending->disposal = DISPOSE_BACKGROUND;
                std::fill(screen.begin(), screen.end(), kTransparent);
                cleared = true;
            }
            if (!writeRecord(gif.get(), *pending))
                return std::unexpected(gifEncodeError("cannot write a frame", gif->Error));
        }

        // Pixels whose source changed need a colour of this frame's palette; the others keep
        // what the screen shows, which was chosen for the same source colour.
        std::unordered_map<std::uint32_t, std::uint32_t> histogram;
        for (size_t i = 0; i < n; ++i) {
            bool changed = opaque(source[i]) && (cleared || source[i] != previousSource[i]);
            drawn[i] = changed;
            if (changed)
                ++histogram[source[i] & 0xFFFFFF];
        }
        ColorQuantizer::Histogram entries(histogram.begin(), histogram.end());
        std::sort(entries.begin(), entries.end());
        ColorQuantizer quantizer(ColorQuantizer::palette(std::move(entries), kMaxColors));

        auto record = std::make_unique<Record>();
        record->palette = quantizer.colors();
        std::vector<GifPixelType> index(n, static_cast<GifPixelType>(record->transparentIndex()));
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y) * width + x;
                if (!drawn[i])
                    continue;
                const std::uint32_t s = source[i];
                const int k = quantizer.nearest(s);
                const std::uint32_t q = record->palette[static_cast<size_t>(k)];
                // Keep the screen's colour when it is at least as close as the palette's.
                if (opaque(screen[i]) && ColorQuantizer::distance(screen[i], s) <= ColorQuantizer::distance(q, s)) {
                    drawn[i] = 0;
                    continue;
                }
                index[i] = static_cast<GifPixelType>(k);
                screen[i] = 0xFF000000u | q;
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
        if (x1 < 0) {
            // Nothing changed: one transparent pixel carries the frame's delay.
            x0 = y0 = x1 = y1 = 0;
        }
        record->left = x0;
        record->top = y0;
        record->width = x1 - x0 + 1;
        record->height = y1 - y0 + 1;
        record->indices.resize(static_cast<size_t>(record->width) * record->height);
        for (int y = 0; y < record->height; ++y)
            std::copy_n(index.begin() + static_cast<std::ptrdiff_t>(y0 + y) * width + x0, record->width,
                record->indices.begin() + static_cast<std::ptrdiff_t>(y) * record->width);
        const double delay = f < delays.size() ? delays[f] : 0.1;
        record->delay = std::isfinite(delay) ? static_cast<int>(std::clamp(std::lround(delay * 100), 0L, 65535L)) : 10;
        pending = std::move(record);
        previousSource = std::move(source);
    }
    if (!writeRecord(gif.get(), *pending))
        return std::unexpected(gifEncodeError("cannot write a frame", gif->Error));
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR)
        return std::unexpected(gifEncodeError("cannot finish", error));
    return out;
}

} // namespace kit
