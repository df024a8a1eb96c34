#include "Kit/Graphics/GifDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kit {

namespace {

struct Reader {
    std::string_view bytes;
    size_t offset = 0;
};

int readBytes(GifFileType* gif, GifByteType* out, int length)
{
    auto* r = static_cast<Reader*>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(std::max(length, 0)), r->bytes.size() - r->offset);
    std::memcpy(out, r->bytes.data() + r->offset, n);
    r->offset += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

std::string gifDecodeError(const char* what, int code)
{
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + what + (text ? std::string(": ") + text : std::string());
}

// Rows of an interlaced image in the order they are stored.
std::vector<int> interlacedRows(int height)
{
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass])
            rows.push_back(y);
    return rows;
}

} // namespace

bool GifDecoder::matches(std::string_view bytes)
{
    return bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a");
}

std::expected<ImagePtr, std::string> GifDecoder::decode(std::string_view bytes, const DecodeOptions& options)
{
    if (!matches(bytes))
        return std::unexpected("not GIF data");
    Reader reader{bytes, 0};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readBytes, &error));
    if (!gif)
        return std::unexpected(gifDecodeError("cannot read the header", error));

    const auto& limits = options.limits;
    const int width = gif->SWidth, height = gif->SHeight;
    const std::int64_t canvasPixels = static_cast<std::int64_t>(width) * height;
    if (width <= 0 || height <= 0)
        return std::unexpected("GIF: the picture has no size");
    if (width > limits.maxDimension || height > limits.maxDimension || canvasPixels > limits.maxFramePixels)
        return std::unexpected("GIF: " + std::to_string(width) + "x" + std::to_string(height) + " is larger than allowed");
    if (gif->SColorMap && gif->SBackGroundColor >= gif->SColorMap->ColorCount)
        return std::unexpected("GIF: the background colour index is past the palette");

    Bitmap canvas = Bitmap::make(width, height);
    Bitmap saved; // the canvas before a frame that restores to previous
    std::vector<Bitmap> frames;
    std::vector<double> delays;
    std::vector<GifPixelType> line;
    int loopCount = 1;
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};

    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return std::unexpected(gifDecodeError("bad record", gif->Error));
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR)
                return std::unexpected(gifDecodeError("bad extension", gif->Error));
            bool netscape = false;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            else if (code == APPLICATION_EXT_FUNC_CODE && ext && ext[0] == 11
                && (std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0))
                netscape = true;
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR)
                    return std::unexpected(gifDecodeError("bad extension", gif->Error));
                if (netscape && ext && ext[0] >= 3 && ext[1] == 1) {
                    loopCount = ext[2] | (ext[3] << 8);
                    netscape = false;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return std::unexpected("GIF: unknown record");

        if (static_cast<int>(frames.size()) >= limits.maxFrames)
            return std::unexpected("GIF: more frames than allowed");
        if (canvasPixels * static_cast<std::int64_t>(frames.size() + 1) > limits.maxTotalPixels)
            return std::unexpected("GIF: the animation is larger than allowed");
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return std::unexpected(gifDecodeError("bad image descriptor", gif->Error));
        const GifImageDesc& desc = gif->Image;
        const ColorMapObject* palette = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!palette)
            return std::unexpected("GIF: a frame has no palette");
        if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > 65535 || desc.Height > 65535)
            return std::unexpected("GIF: a frame has no size");

        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            saved = canvas;
        line.resize(static_cast<size_t>(desc.Width));
        std::vector<int> rows;
        if (desc.Interlace)
            rows = interlacedRows(desc.Height);
        for (int i = 0; i < desc.Height; ++i) {
            if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR)
                return std::unexpected(gifDecodeError("the frame data is cut short or damaged", gif->Error));
            const int y = desc.Top + (desc.Interlace ? rows[static_cast<size_t>(i)] : i);
            if (y < 0 || y >= height)
                continue;
            auto* out = reinterpret_cast<std::uint32_t*>(canvas.row(y));
            for (int x = 0; x < desc.Width; ++x) {
                const int cx = desc.Left + x;
                if (cx >= width)
                    break;
                const int index = line[static_cast<size_t>(x)];
                // Transparent pixels, and indices a damaged file points past its palette, leave
                // what is below.
                if (index == gcb.TransparentColor || index >= palette->ColorCount)
                    continue;
                const GifColorType& c = palette->Colors[index];
                out[cx] = 0xFF000000u | (std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue;
            }
        }
        frames.push_back(canvas);
        delays.push_back(gcb.DelayTime <= 1 ? 0.1 : gcb.DelayTime / 100.0);

        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            // The background is shown as transparent, as browsers do.
            const int x0 = std::clamp(desc.Left, 0, width), x1 = std::clamp(desc.Left + desc.Width, 0, width);
            const int y0 = std::clamp(desc.Top, 0, height), y1 = std::clamp(desc.Top + desc.Height, 0, height);
            for (int y = y0; y < y1; ++y)
                std::memset(canvas.row(y) + static_cast<size_t>(x0) * 4, 0, static_cast<size_t>(x1 - x0) * 4);
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = std::move(saved);
            saved = {};
        }
        gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
    if (frames.empty())
        return std::unexpected("GIF: no frames");
    if (frames.size() == 1)
        return Image::make(std::move(frames.front()), options.scale);
    return Image::makeAnimated(std::move(frames), std::move(delays), options.scale, loopCount);
}

} // namespace kit
