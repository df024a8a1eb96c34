#include "Kit/Graphics/GifDecoder.h"

#include "Kit/Graphics/ArrivingRows.h"

#include <gif_lib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <unistd.h>

namespace kit {

// Named rather than anonymous: the frame reader's state holds these types.
namespace gif_decoding {

struct Reader {
    std::string_view bytes;
    size_t offset = 0;
    // A file instead: read from its start through the descriptor a block at a time (giflib asks
    // for a few bytes at once, and a system call for each would cost more than decoding them).
    int fd = -1;
    std::vector<char> block;
    size_t blockAt = 0, blockLength = 0;
    off_t fileOffset = 0;
};

constexpr size_t kFileBlock = 64 * 1024;

std::atomic<std::int64_t> g_framesComposed{0};
std::atomic<std::int64_t> g_canvasPixels{0};

int readBytes(GifFileType* gif, GifByteType* out, int length)
{
    auto* r = static_cast<Reader*>(gif->UserData);
    const size_t wanted = static_cast<size_t>(std::max(length, 0));
    if (r->fd < 0) {
        size_t n = std::min(wanted, r->bytes.size() - r->offset);
        std::memcpy(out, r->bytes.data() + r->offset, n);
        r->offset += n;
        return static_cast<int>(n);
    }
    size_t done = 0;
    while (done < wanted) {
        if (r->blockAt == r->blockLength) {
            if (r->block.empty())
                r->block.resize(kFileBlock);
            ssize_t got;
            do
                got = ::pread(r->fd, r->block.data(), r->block.size(), r->fileOffset);
            while (got < 0 && errno == EINTR);
            if (got <= 0)
                break; // the end of the file, or an error: giflib reports the short read
            r->fileOffset += got;
            r->blockAt = 0;
            r->blockLength = static_cast<size_t>(got);
        }
        const size_t n = std::min(wanted - done, r->blockLength - r->blockAt);
        std::memcpy(out + done, r->block.data() + r->blockAt, n);
        r->blockAt += n;
        done += n;
    }
    return static_cast<int>(done);
}

bool fileMatches(int fd)
{
    char head[6];
    ssize_t got;
    do
        got = ::pread(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof head) && GifDecoder::matches(std::string_view(head, sizeof head));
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

// A frame's LZW codes, read from its sub-blocks as giflib hands them over undecoded, turned into
// palette indices a row at a time. A clear code costs nothing but resetting two counters: the
// table's entries past the literals are only ever read below `next`, so every one of them is
// written again before it is used. (giflib's own decoder wipes its whole table at each clear
// code, which let a frame of nothing but clear codes cost seconds.)
class LzwDecoder {
public:
    // Reads the frame's sub-blocks through `gif` once the caller has passed the first to take();
    // data past `maxBytes` is refused.
    LzwDecoder(GifFileType* gif, int minCodeSize, std::int64_t maxBytes)
        : m_gif(gif), m_minCodeSize(minCodeSize), m_clear(1 << minCodeSize), m_maxBytes(maxBytes)
    {
        for (int i = 0; i < m_clear; ++i) {
            m_prefix[i] = kNoCode;
            m_suffix[i] = static_cast<std::uint8_t>(i);
            m_first[i] = static_cast<std::uint8_t>(i);
        }
        restart();
    }

    // Feeds the sub-block giflib gave (null after the last one).
    std::optional<std::string> take(const GifByteType* block)
    {
        if (!block) {
            m_ended = true;
            return std::nullopt;
        }
        m_bytesRead += block[0];
        if (m_bytesRead > m_maxBytes)
            return std::string(kTooLarge);
        m_block = block + 1;
        m_blockLength = block[0];
        m_blockAt = 0;
        return std::nullopt;
    }

    // Fills `out` with `count` indices; an error for damaged or cut short data.
    std::optional<std::string> readRow(std::uint8_t* out, int count)
    {
        int n = 0;
        while (n < count) {
            if (m_stackTop > 0) {
                const int k = std::min(m_stackTop, count - n);
                for (int i = 0; i < k; ++i)
                    out[n++] = m_stack[--m_stackTop];
                continue;
            }
            const int code = nextCode();
            if (code < 0)
                return std::move(m_failure);
            if (code == m_clear) {
                restart();
                continue;
            }
            if (code == m_clear + 1)
                return std::string(kDamaged); // the end before the frame's last pixel
            if (m_previous < 0) {
                if (code > m_clear)
                    return std::string(kDamaged); // a string before the table holds any
                out[n++] = static_cast<std::uint8_t>(code);
                m_previous = code;
                // The first code adds no string, yet the next one is read a bit wider when the
                // first free code no longer fits the width: with a minimum code size of 1 (the
                // codes of 2 bits) the second code is of 3. That is how giflib reads it; for
                // larger sizes the first free code always fits.
                if (m_next == (1 << m_codeSize))
                    ++m_codeSize;
                continue;
            }
            if (code > m_next || (code == m_next && m_next >= kCodes))
                return std::string(kDamaged);
            if (m_next < kCodes) {
                // The new string is the one before and the first index of this one (of the one
                // before, when this code is the string being made).
                m_prefix[m_next] = static_cast<std::uint16_t>(m_previous);
                m_first[m_next] = m_first[m_previous];
                m_suffix[m_next] = code == m_next ? m_first[m_previous] : m_first[code];
                if (++m_next == (1 << m_codeSize) && m_codeSize < 12)
                    ++m_codeSize;
            }
            for (int c = code; c != kNoCode; c = m_prefix[c])
                m_stack[m_stackTop++] = m_suffix[c];
            m_previous = code;
        }
        return std::nullopt;
    }

    // Reads the frame's sub-blocks after its last pixel, up to its terminator.
    std::optional<std::string> finish()
    {
        while (!m_ended) {
            GifByteType* block = nullptr;
            if (DGifGetCodeNext(m_gif, &block) == GIF_ERROR)
                return gifDecodeError("the frame data is cut short or damaged", m_gif->Error);
            if (auto error = take(block))
                return error;
        }
        return std::nullopt;
    }

    static constexpr const char* kTooLarge = "GIF: a frame's compressed data is larger than its pixels can need";

private:
    static constexpr int kCodes = 4096;
    static constexpr std::uint16_t kNoCode = 0xFFFF;
    static constexpr const char* kDamaged = "GIF: the frame data is cut short or damaged";

    void restart()
    {
        m_codeSize = m_minCodeSize + 1;
        m_next = m_clear + 2;
        m_previous = -1;
    }

    // The next code; -1 at the end of the data or damage, which m_failure then tells.
    int nextCode()
    {
        while (m_bitCount < m_codeSize) {
            if (m_blockAt == m_blockLength && !nextBlock())
                return -1;
            m_bits |= std::uint32_t(m_block[m_blockAt++]) << m_bitCount;
            m_bitCount += 8;
        }
        const int code = static_cast<int>(m_bits & ((1u << m_codeSize) - 1));
        m_bits >>= m_codeSize;
        m_bitCount -= m_codeSize;
        return code;
    }

    // Moves on to the next sub-block that holds data; false, with m_failure set, when there is
    // none.
    bool nextBlock()
    {
        while (m_blockAt == m_blockLength) {
            if (m_ended) {
                m_failure = kDamaged;
                return false;
            }
            GifByteType* block = nullptr;
            if (DGifGetCodeNext(m_gif, &block) == GIF_ERROR) {
                m_failure = gifDecodeError("the frame data is cut short or damaged", m_gif->Error);
                return false;
            }
            if (auto error = take(block)) {
                m_failure = std::move(*error);
                return false;
            }
        }
        return true;
    }

    GifFileType* m_gif;
    const int m_minCodeSize, m_clear;
    const std::int64_t m_maxBytes;
    std::int64_t m_bytesRead = 0;
    const GifByteType* m_block = nullptr;
    int m_blockLength = 0, m_blockAt = 0;
    bool m_ended = false;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
    int m_codeSize = 0, m_next = 0, m_previous = -1;
    std::uint16_t m_prefix[kCodes];
    std::uint8_t m_suffix[kCodes];
    std::uint8_t m_first[kCodes];
    std::uint8_t m_stack[kCodes];
    int m_stackTop = 0;
    std::string m_failure;
};

} // namespace gif_decoding

bool GifDecoder::matches(std::string_view bytes)
{
    return bytes.size() >= 6 && (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a");
}

struct GifFrameReader::State {
    gif_decoding::Reader reader;
    std::unique_ptr<GifFileType, gif_decoding::GifCloser> gif;
    DecodeLimits limits;
    Bitmap saved; // the canvas before a frame that restores to previous
    std::vector<std::uint8_t> line;
    std::vector<int> rows;
    // What the frame last read leaves behind it, applied before the next one is drawn.
    int disposal = DISPOSAL_UNSPECIFIED;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool ended = false;
    bool drawn = false; // whether a frame has been drawn on the canvas (it is empty until then)
    std::string failure; // what ended a first frame that made only part of the canvas
    // The pixels the frames read so far declared: each is decoded whole, however little of it
    // lands on the canvas.
    std::int64_t framePixels = 0;
};

GifFrameReader::~GifFrameReader() = default;

std::expected<std::unique_ptr<GifFrameReader>, std::string> GifFrameReader::open(std::string_view bytes, const DecodeLimits& limits)
{
    return openReader(bytes, -1, limits);
}

std::expected<std::unique_ptr<GifFrameReader>, std::string> GifFrameReader::open(int fd, const DecodeLimits& limits)
{
    return openReader({}, fd, limits);
}

std::expected<std::unique_ptr<GifFrameReader>, std::string> GifFrameReader::openReader(std::string_view bytes, int fd, const DecodeLimits& limits)
{
    if (fd >= 0 ? !gif_decoding::fileMatches(fd) : !GifDecoder::matches(bytes))
        return std::unexpected("not GIF data");
    std::unique_ptr<GifFrameReader> out(new GifFrameReader);
    out->m_state = std::make_unique<State>();
    State& s = *out->m_state;
    s.reader.bytes = bytes;
    s.reader.fd = fd;
    s.limits = limits;
    int error = 0;
    s.gif.reset(DGifOpen(&s.reader, gif_decoding::readBytes, &error));
    if (!s.gif)
        return std::unexpected(gif_decoding::gifDecodeError("cannot read the header", error));

    const int width = s.gif->SWidth, height = s.gif->SHeight;
    const std::int64_t canvasPixels = static_cast<std::int64_t>(width) * height;
    if (width <= 0 || height <= 0)
        return std::unexpected("GIF: the picture has no size");
    if (width > limits.maxDimension || height > limits.maxDimension || canvasPixels > limits.maxFramePixels)
        return std::unexpected("GIF: " + std::to_string(width) + "x" + std::to_string(height) + " is larger than allowed");
    if (s.gif->SColorMap && s.gif->SBackGroundColor >= s.gif->SColorMap->ColorCount)
        return std::unexpected("GIF: the background colour index is past the palette");
    // The canvas is made by the first frame, as its rows arrive: a header whose data never
    // comes costs none.
    out->m_width = width;
    out->m_height = height;
    return out;
}

std::expected<bool, std::string> GifFrameReader::next()
{
    State& s = *m_state;
    if (s.ended)
        return false;
    if (!s.failure.empty())
        return std::unexpected(s.failure);
    GifFileType* gif = s.gif.get();
    const int width = m_width, height = m_height;
    const std::int64_t canvasPixels = static_cast<std::int64_t>(width) * height;
    // Damage in the first frame leaves a canvas with only some of its rows made: it goes, and
    // the reader reads nothing more.
    bool canvasMadeHere = false;
    auto failed = [&](std::string error) {
        if (canvasMadeHere) {
            gif_decoding::g_canvasPixels.fetch_add(static_cast<std::int64_t>(rowsMade(m_canvas)) * width, std::memory_order_relaxed);
            m_canvas = {};
            s.failure = error;
        }
        return std::unexpected(std::move(error));
    };

    // What the frame before leaves behind.
    if (s.disposal == DISPOSE_BACKGROUND) {
        // The background is shown as transparent, as browsers do.
        for (int y = s.y0; y < s.y1; ++y)
            std::memset(m_canvas.row(y) + static_cast<size_t>(s.x0) * 4, 0, static_cast<size_t>(s.x1 - s.x0) * 4);
    } else if (s.disposal == DISPOSE_PREVIOUS)
        std::swap(m_canvas, s.saved); // both buffers are kept for the next frame that needs them
    s.disposal = DISPOSAL_UNSPECIFIED;

    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return std::unexpected(gif_decoding::gifDecodeError("bad record", gif->Error));
        if (record == TERMINATE_RECORD_TYPE) {
            s.ended = true;
            return false;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                return std::unexpected(gif_decoding::gifDecodeError("bad extension", gif->Error));
            bool netscape = false;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
                DGifExtensionToGCB(ext[0], ext + 1, &gcb);
            else if (code == APPLICATION_EXT_FUNC_CODE && ext && ext[0] == 11
                && (std::memcmp(ext + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(ext + 1, "ANIMEXTS1.0", 11) == 0))
                netscape = true;
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR)
                    return std::unexpected(gif_decoding::gifDecodeError("bad extension", gif->Error));
                if (netscape && ext && ext[0] >= 3 && ext[1] == 1) {
                    m_loopCount = ext[2] | (ext[3] << 8);
                    netscape = false;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return std::unexpected("GIF: unknown record");
        break;
    }

    const DecodeLimits& limits = s.limits;
    if (m_framesRead >= limits.maxFrames)
        return std::unexpected("GIF: more frames than allowed");
    if (canvasPixels * static_cast<std::int64_t>(m_framesRead + 1) > limits.maxTotalPixels)
        return std::unexpected("GIF: the animation is larger than allowed");
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return std::unexpected(gif_decoding::gifDecodeError("bad image descriptor", gif->Error));
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* palette = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!palette)
        return std::unexpected("GIF: a frame has no palette");
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > 65535 || desc.Height > 65535)
        return std::unexpected("GIF: a frame has no size");
    // A frame may declare far more than the logical screen (a 1 x 1 screen with a frame of
    // 65535 x 65535): the decoder reads every one of its pixels, so its own area counts against
    // the limits, before its data is read.
    const std::int64_t area = static_cast<std::int64_t>(desc.Width) * desc.Height;
    if (area > limits.maxFramePixels || s.framePixels + area > limits.maxTotalPixels)
        return std::unexpected("GIF: a frame of " + std::to_string(desc.Width) + "x" + std::to_string(desc.Height) + " is larger than allowed");
    s.framePixels += area;

    // A frame that restores to the picture before it, drawn on a canvas no frame has drawn on
    // yet, restores to the empty canvas: clearing its rectangle does that, with no copy of the
    // canvas (a first frame so made, read for a tile, would otherwise cost a second canvas).
    const bool restoresToEmpty = gcb.DisposalMode == DISPOSE_PREVIOUS && !s.drawn;
    // The frame's codes, read whole or refused as soon as they pass what its pixels can need;
    // a frame with none ends here, before a canvas is made for it.
    int minCodeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &minCodeSize, &block) == GIF_ERROR)
        return std::unexpected(gif_decoding::gifDecodeError("the frame data is cut short or damaged", gif->Error));
    if (minCodeSize < 1 || minCodeSize > 8)
        return std::unexpected("GIF: the frame data is cut short or damaged");
    if (m_canvas.isEmpty()) {
        // A screen no ordinary first frame leaves uncovered is made only for one that covers it:
        // its rows are then paid for as they arrive, and a few bytes with a small frame on a
        // screen of 6000 x 4000 cost no 92 MiB of transparent canvas.
        if (canvasPixels > kMostUncoveredCanvasPixels && (desc.Left > 0 || desc.Top > 0 || desc.Left + desc.Width < width || desc.Top + desc.Height < height))
            return std::unexpected("GIF: a screen of " + std::to_string(width) + "x" + std::to_string(height) + " that its first frame does not cover");
        m_canvas = bitmapOfArrivingRows(width, height);
        canvasMadeHere = true;
    }
    if (gcb.DisposalMode == DISPOSE_PREVIOUS && !restoresToEmpty) {
        if (s.saved.pixels.empty())
            gif_decoding::g_canvasPixels.fetch_add(canvasPixels, std::memory_order_relaxed);
        s.saved = m_canvas; // copied into the kept buffer once it has the size
    }
    s.drawn = true;
    // The frame's colours as canvas pixels; 0 leaves what is below: the transparent index, and
    // indices a damaged file points past its palette.
    std::uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        if (i == gcb.TransparentColor || i >= palette->ColorCount)
            colours[i] = 0;
        else {
            const GifColorType& c = palette->Colors[i];
            colours[i] = 0xFF000000u | (std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue;
        }
    }
    s.line.resize(static_cast<size_t>(desc.Width));
    if (desc.Interlace) {
        s.rows.clear();
        static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < desc.Height; y += step[pass])
                s.rows.push_back(y);
    }
    gif_decoding::LzwDecoder lzw(gif, minCodeSize, maxCodeBytes(area));
    if (auto error = lzw.take(block))
        return failed(std::move(*error));
    const int x0 = std::clamp(desc.Left, 0, width), x1 = std::clamp(desc.Left + desc.Width, 0, width);
    for (int i = 0; i < desc.Height; ++i) {
        if (auto error = lzw.readRow(s.line.data(), desc.Width))
            return failed(std::move(*error));
        const int y = desc.Top + (desc.Interlace ? s.rows[static_cast<size_t>(i)] : i);
        if (y < 0 || y >= height || x0 >= x1)
            continue;
        makeRowsUpTo(m_canvas, y + 1);
        auto* out = reinterpret_cast<std::uint32_t*>(m_canvas.row(y));
        const GifPixelType* in = s.line.data() + (x0 - desc.Left);
        // A select, not a branch: in dithered or grainy frames transparent pixels come and go
        // at random, and mispredicted branches cost more than the store.
        for (int x = x0; x < x1; ++x, ++in) {
            const std::uint32_t c = colours[*in];
            out[x] = c ? c : out[x];
        }
    }
    if (auto error = lzw.finish())
        return failed(std::move(*error));
    if (canvasMadeHere) {
        completeRows(m_canvas);
        gif_decoding::g_canvasPixels.fetch_add(canvasPixels, std::memory_order_relaxed);
    }
    m_delay = GifDecoder::playedDelay(gcb.DelayTime);
    ++m_framesRead;
    gif_decoding::g_framesComposed.fetch_add(1, std::memory_order_relaxed);

    s.disposal = restoresToEmpty ? DISPOSE_BACKGROUND : gcb.DisposalMode;
    if (s.disposal == DISPOSE_BACKGROUND) {
        s.x0 = x0, s.x1 = x1;
        s.y0 = std::clamp(desc.Top, 0, height), s.y1 = std::clamp(desc.Top + desc.Height, 0, height);
    }
    return true;
}

Bitmap GifFrameReader::takeCanvas()
{
    m_state->ended = true;
    m_state->saved = {};
    return std::move(m_canvas);
}

std::int64_t GifFrameReader::maxCodeBytes(std::int64_t pixels)
{
    // Every code but the clear and end codes gives at least one pixel, and no code is longer
    // than 12 bits. An encoder that clears after every code writes two codes a pixel, each of
    // at most 9 bits (the table never grows past its first width): 18 bits a pixel. One that
    // clears after every k >= 2 codes writes at most (12 k + 12) / k bits a pixel, 18 again.
    // Then the first clear code and the end code.
    return (pixels * 18 + 2 * 12 + 7) / 8 + kCodeBytesSlack;
}

GifFrameReader::Work GifFrameReader::work()
{
    return Work{gif_decoding::g_framesComposed.load(std::memory_order_relaxed), gif_decoding::g_canvasPixels.load(std::memory_order_relaxed)};
}

std::expected<std::vector<double>, std::string> GifFrameReader::delays(std::string_view bytes, const DecodeLimits& limits)
{
    auto frames = layout(bytes, limits);
    if (!frames)
        return std::unexpected(frames.error());
    std::vector<double> out;
    out.reserve(frames->size());
    for (const FrameLayout& frame : *frames)
        out.push_back(frame.delay);
    return out;
}

std::expected<std::vector<GifFrameReader::FrameLayout>, std::string> GifFrameReader::layout(std::string_view bytes, const DecodeLimits& limits)
{
    auto opened = openReader(bytes, -1, limits);
    if (!opened)
        return std::unexpected(opened.error());
    Layout read;
    (*opened)->layoutInto(read, limits);
    if (!read.error.empty())
        return std::unexpected(read.error);
    return std::move(read.frames);
}

GifFrameReader::Layout GifFrameReader::layout(int fd, const DecodeLimits& limits)
{
    return layoutOf({}, fd, limits);
}

GifFrameReader::Layout GifFrameReader::layoutOf(std::string_view bytes, const DecodeLimits& limits)
{
    return layoutOf(bytes, -1, limits);
}

GifFrameReader::Layout GifFrameReader::layoutOf(std::string_view bytes, int fd, const DecodeLimits& limits)
{
    Layout read;
    auto opened = openReader(bytes, fd, limits);
    if (!opened) {
        read.error = opened.error();
        return read;
    }
    read.width = (*opened)->m_state->gif->SWidth;
    read.height = (*opened)->m_state->gif->SHeight;
    (*opened)->layoutInto(read, limits);
    return read;
}

void GifFrameReader::layoutInto(Layout& read, const DecodeLimits& limits)
{
    GifFileType* gif = m_state->gif.get();
    std::vector<FrameLayout>& out = read.frames;
    int delay = 0;
    bool restoresPrevious = false;
    auto fail = [&](std::string error) { read.error = std::move(error); };
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return fail(gif_decoding::gifDecodeError("bad record", gif->Error));
        if (record == TERMINATE_RECORD_TYPE)
            return;
        int code = 0;
        GifByteType* block = nullptr;
        if (record == EXTENSION_RECORD_TYPE) {
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return fail(gif_decoding::gifDecodeError("bad extension", gif->Error));
            bool netscape = false;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                delay = block[2] | (block[3] << 8);
                restoresPrevious = ((block[1] >> 2) & 0x07) == DISPOSE_PREVIOUS;
            } else if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11
                && (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0))
                netscape = true;
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return fail(gif_decoding::gifDecodeError("bad extension", gif->Error));
                if (netscape && block && block[0] >= 3 && block[1] == 1) {
                    read.loopCount = block[2] | (block[3] << 8);
                    netscape = false;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return fail("GIF: unknown record");
        if (static_cast<int>(out.size()) >= limits.maxFrames)
            return fail("GIF: more frames than allowed");
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return fail(gif_decoding::gifDecodeError("bad image descriptor", gif->Error));
        if (DGifGetCode(gif, &code, &block) == GIF_ERROR)
            return fail(gif_decoding::gifDecodeError("the frame data is cut short or damaged", gif->Error));
        // Damage, found at the cost of reading no further than the bound.
        const std::int64_t maxBytes = maxCodeBytes(static_cast<std::int64_t>(gif->Image.Width) * gif->Image.Height);
        std::int64_t codeBytes = 0;
        while (block) {
            codeBytes += block[0];
            if (codeBytes > maxBytes)
                return fail(gif_decoding::LzwDecoder::kTooLarge);
            if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
                return fail(gif_decoding::gifDecodeError("the frame data is cut short or damaged", gif->Error));
        }
        out.push_back(FrameLayout{GifDecoder::playedDelay(delay), gif->Image.Width, gif->Image.Height, codeBytes, restoresPrevious});
        delay = 0;
        restoresPrevious = false;
    }
}

std::optional<std::string> GifFrameReader::exceedsLimits(const Layout& layout, const DecodeLimits& limits)
{
    const std::int64_t canvas = static_cast<std::int64_t>(layout.width) * layout.height;
    if (layout.width > limits.maxDimension || layout.height > limits.maxDimension || canvas > limits.maxFramePixels)
        return "GIF: " + std::to_string(layout.width) + "x" + std::to_string(layout.height) + " is larger than allowed";
    if (layout.frames.size() > static_cast<std::size_t>(std::max(limits.maxFrames, 0)))
        return std::string("GIF: more frames than allowed");
    std::int64_t kept = 0, decoded = 0;
    for (const FrameLayout& frame : layout.frames) {
        const std::int64_t area = static_cast<std::int64_t>(frame.width) * frame.height;
        kept += canvas;
        decoded += area;
        if (area > limits.maxFramePixels || kept > limits.maxTotalPixels || decoded > limits.maxTotalPixels)
            return std::string("GIF: the animation is larger than allowed");
    }
    return std::nullopt;
}

std::expected<GifFrameReader::Layout, std::string> GifFrameReader::checkedLayout(std::string_view bytes, const DecodeLimits& limits)
{
    // One frame past the limit is laid out, so a file of too many frames is told from one
    // damaged just after the last frame allowed.
    DecodeLimits counting = limits;
    counting.maxFrames = std::max(limits.maxFrames, 0) + (limits.maxFrames < std::numeric_limits<int>::max() ? 1 : 0);
    Layout read = layoutOf(bytes, counting);
    if (read.width <= 0 || read.height <= 0)
        return std::unexpected(read.error.empty() ? std::string("GIF: the picture has no size") : read.error);
    if (auto over = exceedsLimits(read, limits))
        return std::unexpected(std::move(*over));
    return read;
}

std::expected<ImagePtr, std::string> GifDecoder::decode(std::string_view bytes, const DecodeOptions& options)
{
    // What every frame declares is known before any is decoded: a file over the limits is
    // refused at the cost of reading its blocks, not after decoding the frames that fit.
    const GifFrameReader::Layout layout = GifFrameReader::layoutOf(bytes, options.limits);
    if (!layout.error.empty())
        return std::unexpected(layout.error);
    if (auto over = GifFrameReader::exceedsLimits(layout, options.limits))
        return std::unexpected(std::move(*over));
    auto reader = GifFrameReader::open(bytes, options.limits);
    if (!reader)
        return std::unexpected(reader.error());
    GifFrameReader& r = **reader;
    std::vector<Bitmap> frames;
    std::vector<double> delays;
    for (;;) {
        auto read = r.next();
        if (!read)
            return std::unexpected(read.error());
        if (!*read)
            break;
        frames.push_back(r.canvas());
        delays.push_back(r.delay());
    }
    if (frames.empty())
        return std::unexpected("GIF: no frames");
    if (frames.size() == 1)
        return Image::make(std::move(frames.front()), options.scale);
    return Image::makeAnimated(std::move(frames), std::move(delays), options.scale, r.loopCount());
}

} // namespace kit
