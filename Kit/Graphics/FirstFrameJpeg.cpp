#include "Kit/Graphics/FirstFrameJpeg.h"

#include "Kit/Core/ScratchFile.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageOrientation.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PngCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace kit {

namespace {

thread_local int t_passes = 0;
thread_local bool t_setAside = false;

// How many upright rows are encoded between two asks whether anyone still waits.
constexpr int kRowsBetweenAsks = 16;

// The most a block of rows on its way to a scratch file holds (written whole, in one write), and
// a band of upright rows read back: large enough that a quarter-turned photo's band is read in
// runs of a hundred pixels and more, small beside the budget.
constexpr std::size_t kBlockBytes = std::size_t {8} << 20;

// Where the upright rows go: a JPEG encoder of the frame, its bytes handed on to `write`. With
// a byte limit, past `maxBytes` bytes it takes no more rows (over()) and finishes nothing, so a
// frame too large stops being encoded at once; reduceFurther() then has the rows start again,
// after `discard`, for the frame at half the sides (each 2 x 2, 4 x 4... block of pixels
// averaged; a part block at the right or bottom edge over the pixels it has).
class UprightRows {
public:
    UprightRows(const std::function<void(std::string_view)>& write, double quality)
        : m_write(write), m_quality(quality)
    {
    }
    UprightRows(const std::function<void(std::string_view)>& write, double quality, std::size_t maxBytes, std::function<void()> discard)
        : m_write(write), m_quality(quality), m_maxBytes(maxBytes), m_discard(std::move(discard))
    {
    }

    // The most it holds beside the encoder, for rows `width` pixels wide: a reduced row's sums
    // and the reduced row, when it may reduce.
    std::size_t heldBytes(int width) const
    {
        const int factor = std::max(m_factor, m_discard ? 2 : 1);
        return factor == 1 ? 0 : static_cast<std::size_t>((width + factor - 1) / factor) * 4 * (sizeof(std::uint64_t) + 1);
    }

    std::expected<void, std::string> start(int width, int height)
    {
        m_width = width, m_height = height, m_rowsIn = 0, m_bytes = 0;
        if (m_factor > 1) {
            m_sums.assign(static_cast<std::size_t>(reduced(width)) * 4, 0);
            m_row.resize(m_sums.size());
        }
        auto encoder = JpegCodec::RowEncoder::start(reduced(width), reduced(height), m_quality, [this](std::string_view bytes) {
            m_bytes += bytes.size();
            m_write(bytes);
        });
        if (!encoder)
            return std::unexpected(encoder.error());
        m_encoder = std::move(*encoder);
        return {};
    }

    bool over() const { return m_bytes > m_maxBytes; }

    // After rows over the limit: whether the frame is to be encoded again at half the sides,
    // what was handed on discarded (not when it is one pixel already: no smaller is made).
    bool reduceFurther()
    {
        if (!over() || (reduced(m_width) == 1 && reduced(m_height) == 1))
            return false;
        m_discard();
        m_factor *= 2;
        return true;
    }

    std::expected<void, std::string> row(const std::uint8_t* pixels)
    {
        if (over())
            return {};
        if (m_factor == 1)
            return m_encoder->writeRow(pixels);
        for (int x0 = 0; x0 < m_width; x0 += m_factor) {
            std::uint64_t* sum = &m_sums[static_cast<std::size_t>(x0 / m_factor) * 4];
            const std::uint8_t* end = pixels + static_cast<std::size_t>(std::min(m_width, x0 + m_factor)) * 4;
            for (const std::uint8_t* p = pixels + static_cast<std::size_t>(x0) * 4; p != end; p += 4)
                sum[0] += p[0], sum[1] += p[1], sum[2] += p[2], sum[3] += p[3];
        }
        ++m_rowsIn;
        if (m_rowsIn % m_factor != 0 && m_rowsIn != m_height)
            return {};
        const std::uint64_t rows = static_cast<std::uint64_t>(m_rowsIn - (m_rowsIn - 1) / m_factor * m_factor);
        for (int x = 0; x < reduced(m_width); ++x) {
            const std::uint64_t count = static_cast<std::uint64_t>(std::min(m_factor, m_width - x * m_factor)) * rows;
            for (int c = 0; c < 4; ++c) {
                std::uint64_t& sum = m_sums[static_cast<std::size_t>(x) * 4 + c];
                m_row[static_cast<std::size_t>(x) * 4 + c] = static_cast<std::uint8_t>((sum + count / 2) / count);
                sum = 0;
            }
        }
        return m_encoder->writeRow(m_row.data());
    }

    std::expected<void, std::string> finish()
    {
        if (over())
            return {};
        return m_encoder->finish();
    }

private:
    int reduced(int side) const { return (side + m_factor - 1) / m_factor; }

    const std::function<void(std::string_view)>& m_write;
    double m_quality;
    std::size_t m_maxBytes = std::numeric_limits<std::size_t>::max();
    std::function<void()> m_discard;
    int m_factor = 1;
    int m_width = 0, m_height = 0, m_rowsIn = 0;
    std::size_t m_bytes = 0;
    std::unique_ptr<JpegCodec::RowEncoder> m_encoder;
    std::vector<std::uint64_t> m_sums;
    std::vector<std::uint8_t> m_row;
};

// A picture file read a row of the file at a time: its stored size and turn, and a read that
// decodes the frame once, handing every pixel on (as PngCodec::PixelSink: premultiplied).
struct FileRows {
    int width = 0, height = 0;
    ImageOrientation orientation = ImageOrientation::Up;
    bool wholeRowsInOrder = true;
    std::size_t libraryBytes = 0;
    std::function<std::expected<void, std::string>(const PngCodec::PixelSink&)> read;
};

// A file's rows through `readRows(begin, sink)`: its header alone first (the reader stops before
// the first row), `take` learning the size from it; then the read that decodes the frame once.
template <typename Header, typename ReadRows, typename Take>
std::expected<FileRows, std::string> fileRows(ReadRows readRows, Take take)
{
    FileRows rows;
    bool heard = false;
    const PngCodec::PixelSink none = [](int, int, int, const std::uint8_t*, int) {};
    auto header = readRows(
        [&](const Header& h) {
            take(h, rows);
            heard = true;
            return false;
        },
        none);
    if (!heard)
        return std::unexpected(header.error());
    rows.read = [readRows](const PngCodec::PixelSink& sink) { return readRows([](const Header&) { return true; }, sink); };
    return rows;
}

std::expected<FileRows, std::string> jpegRows(std::string_view file, const DecodeLimits& limits, const std::function<bool()>& abandoned)
{
    auto readRows = [file, limits, abandoned](const std::function<bool(const JpegCodec::RowsHeader&)>& begin, const PngCodec::PixelSink& sink) {
        int width = 0;
        return JpegCodec::readRows(
            file, limits,
            [&](const JpegCodec::RowsHeader& h) {
                width = h.width;
                return begin(h);
            },
            [&](int y, const std::uint8_t* row) { sink(y, 0, 1, row, width); }, abandoned);
    };
    return fileRows<JpegCodec::RowsHeader>(readRows, [](const JpegCodec::RowsHeader& h, FileRows& rows) {
        rows.width = h.width, rows.height = h.height, rows.orientation = h.orientation, rows.libraryBytes = h.libraryBytes;
    });
}

std::expected<FileRows, std::string> pngRows(std::string_view file, const DecodeLimits& limits, const std::function<bool()>& abandoned)
{
    auto readRows = [file, limits, abandoned](const std::function<bool(const PngCodec::RowsHeader&)>& begin, const PngCodec::PixelSink& sink) {
        return PngCodec::readRows(file, limits, begin, sink, abandoned);
    };
    return fileRows<PngCodec::RowsHeader>(readRows, [](const PngCodec::RowsHeader& h, FileRows& rows) {
        rows.width = h.width, rows.height = h.height, rows.wholeRowsInOrder = !h.interlaced;
    });
}

// Where the stored pixel (x, y) of a w x h picture shows once turned upright (the inverse of
// orientBitmap's lookup).
void upright(ImageOrientation o, int w, int h, int x, int y, int& u, int& v)
{
    switch (o) {
    case ImageOrientation::Up: u = x, v = y; return;
    case ImageOrientation::UpMirrored: u = w - 1 - x, v = y; return;
    case ImageOrientation::Down: u = w - 1 - x, v = h - 1 - y; return;
    case ImageOrientation::DownMirrored: u = x, v = h - 1 - y; return;
    case ImageOrientation::Right: u = h - 1 - y, v = x; return;
    case ImageOrientation::Left: u = y, v = w - 1 - x; return;
    case ImageOrientation::LeftMirrored: u = y, v = x; return;
    case ImageOrientation::RightMirrored: u = h - 1 - y, v = w - 1 - x; return;
    }
}

// A rectangle of the upright frame held in memory, `width` pixels a row.
struct UprightRect {
    int u0 = 0, v0 = 0, width = 0, height = 0;
};

// The upright rectangle the stored rows [top, bottom) of a w x h picture land in: a turn maps
// the stored rectangle's opposite corners to the upright one's.
UprightRect rectOfStoredRows(ImageOrientation o, int w, int h, int top, int bottom)
{
    int ua = 0, va = 0, ub = 0, vb = 0;
    upright(o, w, h, 0, top, ua, va);
    upright(o, w, h, w - 1, bottom - 1, ub, vb);
    return {std::min(ua, ub), std::min(va, vb), std::abs(ua - ub) + 1, std::abs(va - vb) + 1};
}

// Puts `count` stored pixels of row y (from column x0, every step-th) where they show upright in
// `rect`, held at `to`; every one of them must land in it. A turn maps a stored row onto a line
// of the upright frame, so each next pixel's place is one fixed step on.
void place(ImageOrientation o, int w, int h, const UprightRect& rect, std::uint8_t* to, int y, int x0, int step, const std::uint8_t* pixels, int count)
{
    int u = 0, v = 0, uNext = 0, vNext = 0;
    upright(o, w, h, x0, y, u, v);
    upright(o, w, h, x0 + step, y, uNext, vNext);
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(v - rect.v0) * rect.width + (u - rect.u0);
    const std::ptrdiff_t next = static_cast<std::ptrdiff_t>(vNext - v) * rect.width + (uNext - u);
    for (int i = 0; i < count; ++i, at += next)
        std::memcpy(to + at * 4, pixels + static_cast<std::size_t>(i) * 4, 4);
}

// How a picture whose rows do not arrive upright and in order is gathered: its stored pixels
// put where they show, then its upright rows had top first once the decode has ended.
class Gathered {
public:
    virtual ~Gathered() = default;
    virtual void put(int y, int x0, int step, const std::uint8_t* pixels, int count) = 0;
    // After the decode: every pixel put, or why not.
    virtual std::expected<void, std::string> finish() = 0;
    // Upright row v (v = 0, 1, ... in turn); valid until the next call.
    virtual std::expected<const std::uint8_t*, std::string> row(int v) = 0;
    // The bytes it holds in memory from the decode's end on.
    virtual std::size_t heldBytes() const = 0;
};

// The whole upright frame in memory.
class GatheredInMemory final : public Gathered {
public:
    GatheredInMemory(ImageOrientation o, int w, int h, int outWidth, int outHeight)
        : m_o(o), m_w(w), m_h(h), m_whole {0, 0, outWidth, outHeight}
        , m_frame(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 4)
    {
    }
    void put(int y, int x0, int step, const std::uint8_t* pixels, int count) override { place(m_o, m_w, m_h, m_whole, m_frame.data(), y, x0, step, pixels, count); }
    std::expected<void, std::string> finish() override { return {}; }
    std::expected<const std::uint8_t*, std::string> row(int v) override { return &m_frame[static_cast<std::size_t>(v) * m_whole.width * 4]; }
    std::size_t heldBytes() const override { return m_frame.size(); }

private:
    ImageOrientation m_o;
    int m_w, m_h;
    UprightRect m_whole;
    std::vector<std::uint8_t> m_frame;
};

// The upright frame set aside in a scratch file, through one buffer of at most a block. Whole
// stored rows arriving top first (a turned JPEG's) gather in a block laid out as the upright
// rectangle they land in, written once full with one write, row-major, at the block's own place:
// the blocks lie one after another in the order they came, each as many bytes as its stored
// rows, so a quarter turn's block (a narrow column of the upright frame) is not written a short
// run of each upright row at a time. Rows arriving otherwise (an interlaced PNG's passes, never
// turned) make one block of the whole frame, row-major: each changes the upright row it falls
// in, read, changed and written back. Read back a band of upright rows at a time, one read per
// block the band crosses (the band's rows of a block's rectangle lie together in the file),
// scattered straight to their places in the band's rows. A block (kBlockBytes) and a band are
// each at most the one buffer; the larger they are, the fewer the writes and the reads, a quarter
// turn's band taking a run of a few hundred pixels of each of its rows from every block.
class GatheredAside final : public Gathered {
public:
    GatheredAside(ScratchFile file, const FileRows& rows, int outWidth, int outHeight, std::size_t blockBytes)
        : m_file(std::move(file)), m_o(rows.orientation), m_w(rows.width), m_h(rows.height), m_outWidth(outWidth), m_outHeight(outHeight)
        , m_wholeRows(rows.wholeRowsInOrder)
    {
        const std::size_t storedRowBytes = static_cast<std::size_t>(m_w) * 4, rowBytes = static_cast<std::size_t>(outWidth) * 4;
        m_blockRows = static_cast<int>(std::clamp<std::size_t>(blockBytes / storedRowBytes, 1, static_cast<std::size_t>(m_h)));
        m_readRows = static_cast<int>(std::clamp<std::size_t>(blockBytes / rowBytes, 1, static_cast<std::size_t>(outHeight)));
        m_buffer.resize(std::max({static_cast<std::size_t>(m_blockRows) * storedRowBytes, static_cast<std::size_t>(m_readRows) * rowBytes, rowBytes}));
    }

    // What the buffer takes: known before it is made, to be charged first.
    static std::size_t bufferBytes(int w, int h, int outWidth, int outHeight, std::size_t blockBytes)
    {
        const std::size_t storedRowBytes = static_cast<std::size_t>(w) * 4, rowBytes = static_cast<std::size_t>(outWidth) * 4;
        const std::size_t blockRows = std::clamp<std::size_t>(blockBytes / storedRowBytes, 1, static_cast<std::size_t>(h));
        const std::size_t readRows = std::clamp<std::size_t>(blockBytes / rowBytes, 1, static_cast<std::size_t>(outHeight));
        return std::max({blockRows * storedRowBytes, readRows * rowBytes, rowBytes});
    }

    void put(int y, int x0, int step, const std::uint8_t* pixels, int count) override
    {
        if (!m_failure.empty())
            return;
        if (m_wholeRows) {
            if (y == m_blockTop + m_blockRows)
                writeBlock();
            if (y == m_blockTop) // a new block: the rectangle its rows land in
                m_rect = rectOfStoredRows(m_o, m_w, m_h, y, std::min(m_h, y + m_blockRows));
            place(m_o, m_w, m_h, m_rect, m_buffer.data(), y, x0, step, pixels, count);
            m_storedRows = y + 1;
            return;
        }
        // Not turned (a turned picture's rows come whole): the stored row is the upright row.
        const std::uint64_t at = static_cast<std::uint64_t>(y) * m_outWidth * 4;
        const std::size_t rowBytes = static_cast<std::size_t>(m_outWidth) * 4;
        const UprightRect one {0, y, m_outWidth, 1};
        auto changed = m_file.read(at, m_buffer.data(), rowBytes);
        if (changed) {
            place(m_o, m_w, m_h, one, m_buffer.data(), y, x0, step, pixels, count);
            changed = m_file.write(at, m_buffer.data(), rowBytes);
        }
        if (!changed)
            m_failure = changed.error();
    }

    std::expected<void, std::string> finish() override
    {
        if (m_wholeRows && m_failure.empty() && m_storedRows > m_blockTop)
            writeBlock();
        if (!m_failure.empty())
            return std::unexpected(m_failure);
        return {};
    }

    std::expected<const std::uint8_t*, std::string> row(int v) override
    {
        const std::size_t rowBytes = static_cast<std::size_t>(m_outWidth) * 4;
        if (v < m_readTop || v >= m_readTop + m_readCount) {
            m_readTop = v;
            m_readCount = std::min(m_readRows, m_outHeight - v);
            if (auto read = readBand(); !read)
                return std::unexpected(read.error());
        }
        return &m_buffer[static_cast<std::size_t>(v - m_readTop) * rowBytes];
    }

    std::size_t heldBytes() const override { return m_buffer.size(); }

private:
    // A block as it lies in the file: the upright rectangle it covers, row-major from `offset`.
    struct Block {
        UprightRect rect;
        std::uint64_t offset = 0;
    };

    int blockCount() const { return m_wholeRows ? (m_h + m_blockRows - 1) / m_blockRows : 1; }

    Block block(int i) const
    {
        if (!m_wholeRows)
            return {UprightRect {0, 0, m_outWidth, m_outHeight}, 0};
        const int top = i * m_blockRows;
        return {rectOfStoredRows(m_o, m_w, m_h, top, std::min(m_h, top + m_blockRows)), static_cast<std::uint64_t>(top) * static_cast<std::uint64_t>(m_w) * 4};
    }

    // The block's rows written whole at its place, and the next block begun after them.
    void writeBlock()
    {
        const std::uint64_t at = static_cast<std::uint64_t>(m_blockTop) * static_cast<std::uint64_t>(m_w) * 4;
        if (auto written = m_file.write(at, m_buffer.data(), static_cast<std::size_t>(m_rect.width) * static_cast<std::size_t>(m_rect.height) * 4); !written)
            m_failure = written.error();
        m_blockTop += m_blockRows;
    }

    // The upright rows [m_readTop, m_readTop + m_readCount) into the buffer, from each block they
    // cross: a block of whole upright rows lands as it is; a narrower one's runs, each its
    // rectangle's width, are scattered to their rows, as many as a read takes at a time.
    std::expected<void, std::string> readBand()
    {
        const std::size_t rowBytes = static_cast<std::size_t>(m_outWidth) * 4;
        constexpr std::size_t kPiecesPerRead = 1024;
        iovec pieces[kPiecesPerRead];
        for (int i = 0; i < blockCount(); ++i) {
            const Block b = block(i);
            const int first = std::max(m_readTop, b.rect.v0), end = std::min(m_readTop + m_readCount, b.rect.v0 + b.rect.height);
            if (first >= end)
                continue;
            const std::size_t run = static_cast<std::size_t>(b.rect.width) * 4;
            std::uint64_t at = b.offset + static_cast<std::uint64_t>(first - b.rect.v0) * run;
            // Where the block's run of upright row v goes.
            auto to = [&](int v) { return &m_buffer[static_cast<std::size_t>(v - m_readTop) * rowBytes + static_cast<std::size_t>(b.rect.u0) * 4]; };
            if (b.rect.width == m_outWidth) {
                if (auto read = m_file.read(at, to(first), static_cast<std::size_t>(end - first) * rowBytes); !read)
                    return read;
                continue;
            }
            for (int v = first; v < end;) {
                std::size_t count = 0;
                for (; v < end && count < kPiecesPerRead; ++v)
                    pieces[count++] = iovec {to(v), run};
                if (auto read = m_file.read(at, std::span<const iovec>(pieces, count)); !read)
                    return read;
                at += count * run;
            }
        }
        return {};
    }

    ScratchFile m_file;
    ImageOrientation m_o;
    int m_w, m_h, m_outWidth, m_outHeight;
    bool m_wholeRows;
    int m_blockRows = 1, m_readRows = 1;
    std::vector<std::uint8_t> m_buffer;
    int m_blockTop = 0, m_storedRows = 0;
    UprightRect m_rect;
    int m_readTop = 0, m_readCount = 0;
    std::string m_failure;
};

// One try of a picture whose rows come top first and stay rows: its file decoded, each row
// handed to `out` as it comes (`mirrored`: a row's room to be mirrored in).
std::expected<void, std::string> encodeStraight(const FileRows& rows, UprightRows& out, int outWidth, int outHeight,
    std::vector<std::uint8_t>& mirrored)
{
    const ImageOrientation o = rows.orientation;
    if (auto started = out.start(outWidth, outHeight); !started)
        return started;
    std::string failure;
    ++t_passes;
    auto read = rows.read([&](int, int, int, const std::uint8_t* pixels, int count) {
        if (out.over())
            return;
        const std::uint8_t* row = pixels;
        if (o == ImageOrientation::UpMirrored) {
            for (int x = 0; x < count; ++x)
                std::memcpy(&mirrored[static_cast<std::size_t>(count - 1 - x) * 4], pixels + static_cast<std::size_t>(x) * 4, 4);
            row = mirrored.data();
        }
        if (auto written = out.row(row); !written && failure.empty())
            failure = written.error();
    });
    if (!read)
        return std::unexpected(read.error());
    if (!failure.empty())
        return std::unexpected(failure);
    return out.finish();
}

std::expected<void, std::string> encodeRows(const FileRows& rows, UprightRows& out, PixelBudget& budget,
    const FirstFrameJpeg::Gathering& gathering, const std::function<bool()>& abandoned)
{
    const ImageOrientation o = rows.orientation;
    const int w = rows.width, h = rows.height;
    const int outWidth = swapsWidthAndHeight(o) ? h : w, outHeight = swapsWidthAndHeight(o) ? w : h;
    const std::size_t rowBytes = static_cast<std::size_t>(outWidth) * 4;
    // The decoder's row and what the library keeps while it reads, and a reduced row's.
    const std::size_t decoder = static_cast<std::size_t>(w) * 4 + rows.libraryBytes + out.heldBytes(outWidth);
    // Rows that come top first and stay rows go straight on; each try reads the file again.
    if (rows.wholeRowsInOrder && (o == ImageOrientation::Up || o == ImageOrientation::UpMirrored)) {
        PixelBudget::Charge charge = budget.acquire(decoder + rowBytes);
        std::vector<std::uint8_t> mirrored(rowBytes);
        std::expected<void, std::string> tried;
        do {
            tried = encodeStraight(rows, out, outWidth, outHeight, mirrored);
        } while (tried && out.reduceFurther());
        return tried;
    }
    // Any other order is gathered upright, the file decoded once: in memory when the whole
    // upright frame fits beside the decoder, else set aside in a scratch file off the budget.
    // Every try encodes what was gathered.
    const std::size_t frameBytes = static_cast<std::size_t>(outHeight) * rowBytes;
    const std::size_t capacity = budget.capacity();
    const std::size_t room = gathering.inMemoryBytes ? gathering.inMemoryBytes : capacity > decoder ? capacity - decoder : 0;
    std::unique_ptr<Gathered> gathered;
    PixelBudget::Charge charge;
    t_setAside = frameBytes > room;
    if (!t_setAside) {
        charge = budget.acquire(decoder + frameBytes);
        gathered = std::make_unique<GatheredInMemory>(o, w, h, outWidth, outHeight);
    } else {
        auto file = ScratchFile::create(gathering.scratchFolder, frameBytes);
        if (!file)
            return std::unexpected("cannot set the picture's rows aside to turn them: " + file.error());
        const std::size_t block = gathering.inMemoryBytes ? std::min(gathering.inMemoryBytes, kBlockBytes) : kBlockBytes;
        charge = budget.acquire(decoder + GatheredAside::bufferBytes(w, h, outWidth, outHeight, block));
        gathered = std::make_unique<GatheredAside>(std::move(*file), rows, outWidth, outHeight, block);
    }
    ++t_passes;
    auto read = rows.read([&](int y, int x0, int step, const std::uint8_t* pixels, int count) { gathered->put(y, x0, step, pixels, count); });
    if (!read)
        return std::unexpected(read.error());
    if (auto finished = gathered->finish(); !finished)
        return finished;
    // The decoder's memory is gone: the rows are encoded holding only what is gathered.
    charge.keepOnly(gathered->heldBytes() + out.heldBytes(outWidth));
    do {
        if (auto started = out.start(outWidth, outHeight); !started)
            return started;
        for (int v = 0; v < outHeight && !out.over(); ++v) {
            if (v % kRowsBetweenAsks == 0 && abandoned && abandoned())
                return std::unexpected(std::string(abandonedDecodeError));
            auto row = gathered->row(v);
            if (!row)
                return std::unexpected(row.error());
            if (auto written = out.row(*row); !written)
                return written;
        }
        if (auto finished = out.finish(); !finished)
            return finished;
    } while (out.reduceFurther());
    return {};
}

std::expected<void, std::string> encodeGif(std::string_view file, UprightRows& out, PixelBudget& budget, const DecodeLimits& full)
{
    auto reader = GifFrameReader::open(file, limitsForOneFrame(full));
    if (!reader)
        return std::unexpected(reader.error());
    // The first frame is composed on the whole screen as a viewer shows it. Its canvas is charged
    // here, once, and the reader told so: a reader charging itself beside this charge would wait
    // for room while holding it, for ever once the two no longer fit together.
    GifFrameReader& r = **reader;
    const PixelBudget::Charge charge = budget.acquire(r.canvasBytes() + out.heldBytes(r.canvasWidth()));
    r.setPrepaid(charge.bytes());
    ++t_passes;
    auto read = r.next();
    if (!read)
        return std::unexpected(read.error());
    if (!*read)
        return std::unexpected("GIF: no frames");
    const Bitmap& canvas = r.canvas();
    do {
        if (auto started = out.start(canvas.width, canvas.height); !started)
            return started;
        for (int y = 0; y < canvas.height && !out.over(); ++y)
            if (auto written = out.row(canvas.row(y)); !written)
                return written;
        if (auto finished = out.finish(); !finished)
            return finished;
    } while (out.reduceFurther());
    return {};
}

// The first frame through `out`; the decode and set-aside counts add up. A JPEG's or a PNG's
// rows ask `abandoned` every few rows (a GIF's first frame is within one frame's limits).
std::expected<void, std::string> encodeFirstFrame(std::string_view file, UprightRows& out, PixelBudget& budget,
    const DecodeLimits& full, const FirstFrameJpeg::Gathering& gathering, const std::function<bool()>& abandoned)
{
    if (abandoned && abandoned())
        return std::unexpected(std::string(abandonedDecodeError));
    if (GifDecoder::matches(file))
        return encodeGif(file, out, budget, full);
    std::expected<FileRows, std::string> rows = std::unexpected(file.empty() ? "no picture data" : "not a picture format the app reads");
    if (JpegCodec::matches(file))
        rows = jpegRows(file, full, abandoned);
    else if (PngCodec::matches(file))
        rows = pngRows(file, full, abandoned);
    if (!rows)
        return std::unexpected(rows.error());
    return encodeRows(*rows, out, budget, gathering, abandoned);
}

} // namespace

std::expected<void, std::string> FirstFrameJpeg::encode(std::string_view file, double quality, const std::function<void(std::string_view bytes)>& write,
    PixelBudget& budget, const DecodeLimits& full, const Gathering& gathering, const std::function<bool()>& abandoned)
{
    t_passes = 0;
    t_setAside = false;
    UprightRows out(write, quality);
    // Once told to stop, it stays told; and however far the work got (a codec's own words for the
    // stop differ), work stopped for nobody says so.
    bool told = false;
    std::function<bool()> asked;
    if (abandoned)
        asked = [&] { return told || (told = abandoned()); };
    auto encoded = encodeFirstFrame(file, out, budget, full, gathering, asked);
    if (!encoded && told)
        return std::unexpected(std::string(abandonedDecodeError));
    return encoded;
}

std::expected<std::string, std::string> FirstFrameJpeg::encodeWithin(std::string_view file, double quality, std::size_t maxBytes,
    PixelBudget& budget, const DecodeLimits& full, const Gathering& gathering)
{
    t_passes = 0;
    t_setAside = false;
    std::string bytes;
    const std::function<void(std::string_view)> append = [&bytes](std::string_view piece) { bytes.append(piece); };
    UprightRows out(append, quality, maxBytes, [&bytes] { bytes.clear(); });
    if (auto encoded = encodeFirstFrame(file, out, budget, full, gathering, {}); !encoded)
        return std::unexpected(encoded.error());
    if (out.over())
        return std::unexpected("the picture cannot be made as small as " + std::to_string(maxBytes) + " bytes");
    return bytes;
}

int FirstFrameJpeg::decodePassesForTesting()
{
    return t_passes;
}

bool FirstFrameJpeg::rowsSetAsideForTesting()
{
    return t_setAside;
}

} // namespace kit
