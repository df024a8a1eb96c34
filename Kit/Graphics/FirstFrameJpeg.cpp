#include "Kit/Graphics/FirstFrameJpeg.h"

#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/ImageOrientation.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PngCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kit {

namespace {

thread_local int t_passes = 0;

// A picture file read a row of the file at a time: its stored size and turn, and a read that
// decodes the frame once, handing every pixel on (as PngCodec::PixelSink: premultiplied).
struct FileRows {
    int width = 0, height = 0;
    ImageOrientation orientation = ImageOrientation::Up;
    bool wholeRowsInOrder = true;
    std::size_t libraryBytes = 0;
    std::function<std::expected<void, std::string>(const PngCodec::PixelSink&)> read;
};

// What the pixels of a JPEG or a PNG may number: read through, never held.
DecodeLimits readThroughLimits(const DecodeLimits& full)
{
    DecodeLimits limits = full;
    limits.maxFramePixels = full.maxReducedSourcePixels;
    return limits;
}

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

std::expected<FileRows, std::string> jpegRows(std::string_view file, const DecodeLimits& limits)
{
    auto readRows = [file, limits](const std::function<bool(const JpegCodec::RowsHeader&)>& begin, const PngCodec::PixelSink& sink) {
        int width = 0;
        return JpegCodec::readRows(
            file, limits,
            [&](const JpegCodec::RowsHeader& h) {
                width = h.width;
                return begin(h);
            },
            [&](int y, const std::uint8_t* row) { sink(y, 0, 1, row, width); });
    };
    return fileRows<JpegCodec::RowsHeader>(readRows, [](const JpegCodec::RowsHeader& h, FileRows& rows) {
        rows.width = h.width, rows.height = h.height, rows.orientation = h.orientation, rows.libraryBytes = h.libraryBytes;
    });
}

std::expected<FileRows, std::string> pngRows(std::string_view file, const DecodeLimits& limits)
{
    auto readRows = [file, limits](const std::function<bool(const PngCodec::RowsHeader&)>& begin, const PngCodec::PixelSink& sink) {
        return PngCodec::readRows(file, limits, begin, sink);
    };
    return fileRows<PngCodec::RowsHeader>(readRows, [](const PngCodec::RowsHeader& h, FileRows& rows) {
        rows.width = h.width, rows.height = h.height, rows.wholeRowsInOrder = !h.interlaced;
    });
}

bool swapsSides(ImageOrientation o)
{
    return o == ImageOrientation::Left || o == ImageOrientation::Right || o == ImageOrientation::LeftMirrored || o == ImageOrientation::RightMirrored;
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

std::expected<void, std::string> encodeRows(const FileRows& rows, double quality, const std::function<void(std::string_view)>& write, PixelBudget& budget,
    std::size_t bandBytes)
{
    const ImageOrientation o = rows.orientation;
    const int w = rows.width, h = rows.height;
    const int outWidth = swapsSides(o) ? h : w, outHeight = swapsSides(o) ? w : h;
    const std::size_t rowBytes = static_cast<std::size_t>(outWidth) * 4;
    // Rows that come top first and stay rows go straight on; any other order is gathered in
    // bands of upright rows, the file read once per band: one band of the whole upright frame
    // when it fits beside the decoder's row and what the library keeps, else as few bands of
    // equal height as fit.
    const bool direct = rows.wholeRowsInOrder && (o == ImageOrientation::Up || o == ImageOrientation::UpMirrored);
    const std::size_t beside = static_cast<std::size_t>(w) * 4 + rows.libraryBytes;
    int bandRows = 1;
    if (!direct) {
        const std::size_t room = bandBytes ? bandBytes : (budget.capacity() > beside ? budget.capacity() - beside : 0);
        const int most = static_cast<int>(std::clamp<std::size_t>(room / rowBytes, 1, static_cast<std::size_t>(outHeight)));
        const int bands = (outHeight + most - 1) / most;
        bandRows = (outHeight + bands - 1) / bands;
    }
    // The band, the decoder's row and what the library keeps while it reads.
    PixelBudget::Charge charge = budget.acquire(static_cast<std::size_t>(bandRows) * rowBytes + beside);
    std::vector<std::uint8_t> band(static_cast<std::size_t>(bandRows) * rowBytes);

    auto encoder = JpegCodec::RowEncoder::start(outWidth, outHeight, quality, write);
    if (!encoder)
        return std::unexpected(encoder.error());
    std::string failure;
    if (direct) {
        ++t_passes;
        auto read = rows.read([&](int, int, int, const std::uint8_t* pixels, int count) {
            const std::uint8_t* row = pixels;
            if (o == ImageOrientation::UpMirrored) {
                for (int x = 0; x < count; ++x)
                    std::memcpy(&band[static_cast<std::size_t>(count - 1 - x) * 4], pixels + static_cast<std::size_t>(x) * 4, 4);
                row = band.data();
            }
            if (auto written = (*encoder)->writeRow(row); !written && failure.empty())
                failure = written.error();
        });
        if (!read)
            return std::unexpected(read.error());
    } else {
        for (int top = 0; top < outHeight; top += bandRows) {
            const int bottom = std::min(outHeight, top + bandRows);
            ++t_passes;
            auto read = rows.read([&](int y, int x0, int step, const std::uint8_t* pixels, int count) {
                // Only the pixels that land in the band are looked at: a stored row is one
                // upright row (skipped whole outside the band) unless the sides swap, when it is
                // an upright column and the band takes a run of it.
                int first = 0, last = count;
                if (!swapsSides(o)) {
                    int u = 0, v = 0;
                    upright(o, w, h, x0, y, u, v);
                    if (v < top || v >= bottom)
                        return;
                } else {
                    // v runs with x or against it; the stored columns whose v is in the band.
                    const bool against = o == ImageOrientation::Left || o == ImageOrientation::RightMirrored;
                    const int lowX = against ? w - bottom : top, highX = against ? w - 1 - top : bottom - 1;
                    first = std::max(0, (lowX - x0 + step - 1) / step);
                    last = std::min(count, (highX - x0) / step + 1);
                }
                for (int i = first; i < last; ++i) {
                    int u = 0, v = 0;
                    upright(o, w, h, x0 + i * step, y, u, v);
                    if (v >= top && v < bottom)
                        std::memcpy(&band[static_cast<std::size_t>(v - top) * rowBytes + static_cast<std::size_t>(u) * 4], pixels + static_cast<std::size_t>(i) * 4, 4);
                }
            });
            if (!read)
                return std::unexpected(read.error());
            for (int v = top; v < bottom && failure.empty(); ++v)
                if (auto written = (*encoder)->writeRow(&band[static_cast<std::size_t>(v - top) * rowBytes]); !written)
                    failure = written.error();
        }
    }
    if (!failure.empty())
        return std::unexpected(failure);
    return (*encoder)->finish();
}

std::expected<void, std::string> encodeGif(std::string_view file, double quality, const std::function<void(std::string_view)>& write, PixelBudget& budget,
    const DecodeLimits& full)
{
    auto reader = GifFrameReader::open(file, limitsForOneFrame(full));
    if (!reader)
        return std::unexpected(reader.error());
    // The first frame is composed on the whole screen as a viewer shows it. Its canvas is charged
    // here, once, and the reader told so: a reader charging itself beside this charge would wait
    // for room while holding it, for ever once the two no longer fit together.
    GifFrameReader& r = **reader;
    const PixelBudget::Charge charge = budget.acquire(r.canvasBytes());
    r.setPrepaid(charge.bytes());
    ++t_passes;
    auto read = r.next();
    if (!read)
        return std::unexpected(read.error());
    if (!*read)
        return std::unexpected("GIF: no frames");
    const Bitmap& canvas = r.canvas();
    auto encoder = JpegCodec::RowEncoder::start(canvas.width, canvas.height, quality, write);
    if (!encoder)
        return std::unexpected(encoder.error());
    for (int y = 0; y < canvas.height; ++y)
        if (auto written = (*encoder)->writeRow(canvas.row(y)); !written)
            return written;
    return (*encoder)->finish();
}

} // namespace

std::expected<void, std::string> FirstFrameJpeg::encode(std::string_view file, double quality, const std::function<void(std::string_view bytes)>& write,
    PixelBudget& budget, const DecodeLimits& full, std::size_t bandBytes)
{
    t_passes = 0;
    if (GifDecoder::matches(file))
        return encodeGif(file, quality, write, budget, full);
    std::expected<FileRows, std::string> rows = std::unexpected(file.empty() ? "no picture data" : "not a picture format the app reads");
    if (JpegCodec::matches(file))
        rows = jpegRows(file, readThroughLimits(full));
    else if (PngCodec::matches(file))
        rows = pngRows(file, readThroughLimits(full));
    if (!rows)
        return std::unexpected(rows.error());
    return encodeRows(*rows, quality, write, budget, bandBytes);
}

int FirstFrameJpeg::decodePassesForTesting()
{
    return t_passes;
}

} // namespace kit
