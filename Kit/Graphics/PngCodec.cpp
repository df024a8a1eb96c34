#include "Kit/Graphics/PngCodec.h"

#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PixelConversion.h"

#include <png.h>

#include <algorithm>
#include <atomic>

#include <cstring>
#include <memory>
#include <optional>

namespace kit {

namespace {
std::atomic<bool> g_ignoreChecksums {false};
}

void PngCodec::setChecksumsIgnoredForFuzzing(bool ignored)
{
    g_ignoreChecksums = ignored;
}

bool PngCodec::matches(std::string_view bytes)
{
    return bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

namespace {

struct Source {
    std::string_view bytes;
    size_t offset = 0;
};

// Everything the reader touches between setjmp and a possible longjmp lives here, made before
// setjmp, so the jump skips no C++ object.
struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Source source;
    std::uint64_t pictureData = 0; // bytes of compressed picture data in the file
    Bitmap bitmap;
    std::vector<png_bytep> rows;
    // A reduced read: one row of the file at a time, and the sums of the reduced row it falls in.
    std::vector<png_byte> row;
    std::vector<std::uint32_t> sums;
    PixelBudget::Charge charge;
    bool premultiplied = false;
    std::string error;
    // Given, the pixels are handed here a row of the file at a time instead of making a bitmap.
    const std::function<bool(const PngCodec::RowsHeader&)>* begin = nullptr;
    const PngCodec::PixelSink* sink = nullptr;
    // Asked every few rows handed to the sink: true once nobody waits for them.
    std::function<bool()> abandoned;
};

void onPngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    state->error = std::string("PNG: ") + (message ? message : "damaged data");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readPngBytes(png_structp png, png_bytep out, size_t length)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (source->bytes.size() - source->offset < length)
        png_error(png, "the data ends before the picture does");
    std::memcpy(out, source->bytes.data() + source->offset, length);
    source->offset += length;
}

// Walks the chunk list before libpng sees it: every chunk must fit in the data and the list
// must end with IEND. A chunk claiming more bytes than the file has would otherwise send
// libpng through long loops over data that is not there. Gives the bytes of compressed
// picture data (the IDAT chunks) the file holds.
std::expected<std::uint64_t, std::string> checkChunks(std::string_view bytes)
{
    size_t at = 8;
    std::uint64_t pictureData = 0;
    for (;;) {
        if (bytes.size() - at < 12)
            return std::unexpected("PNG: the data ends before the picture does");
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        const std::uint32_t length = std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        if (length > 0x7FFFFFFFu || bytes.size() - at - 12 < length)
            return std::unexpected("PNG: a chunk runs past the end of the data");
        if (std::memcmp(p + 4, "IEND", 4) == 0)
            return pictureData;
        if (std::memcmp(p + 4, "IDAT", 4) == 0)
            pictureData += length;
        at += 12 + static_cast<size_t>(length);
    }
}

// The most bytes `compressed` bytes of deflate data can inflate to: a match of 258 bytes is
// coded in two bits at the least (a length code and a distance code of one bit each), 1032
// bytes for every byte; a few matches more cover a stream's last bits.
std::uint64_t mostInflated(std::uint64_t compressed)
{
    return compressed * 1032 + 4 * 258;
}

// Reads the picture row by row into a bitmap `factor` times smaller each way: each of its pixels
// is the mean of the file's pixels it covers, premultiplied first (as the bitmap keeps them), so
// a transparent pixel lends no colour to its neighbours. Only one row of the file is held.
void readReduced(ReadState& s, png_uint_32 width, png_uint_32 height, int factor)
{
    const int outWidth = static_cast<int>((width + factor - 1) / factor);
    const int outHeight = static_cast<int>((height + factor - 1) / factor);
    s.bitmap = Bitmap::make(outWidth, outHeight);
    s.row.resize(static_cast<size_t>(width) * 4);
    s.sums.assign(static_cast<size_t>(outWidth) * 4, 0);
    png_uint_32 rowsIn = 0;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(s.png, s.row.data(), nullptr);
        for (png_uint_32 x = 0; x < width; ++x) {
            const png_byte* p = &s.row[static_cast<size_t>(x) * 4];
            std::uint32_t* sum = &s.sums[static_cast<size_t>(x / factor) * 4];
            sum[0] += premultiplyChannel(p[0], p[3]);
            sum[1] += premultiplyChannel(p[1], p[3]);
            sum[2] += premultiplyChannel(p[2], p[3]);
            sum[3] += p[3];
        }
        ++rowsIn;
        if (rowsIn < static_cast<png_uint_32>(factor) && y + 1 < height)
            continue;
        std::uint8_t* out = s.bitmap.row(static_cast<int>(y / factor));
        for (int ox = 0; ox < outWidth; ++ox) {
            const png_uint_32 columns = std::min<png_uint_32>(width - static_cast<png_uint_32>(ox) * factor, factor);
            const std::uint32_t count = columns * rowsIn;
            for (int c = 0; c < 4; ++c)
                out[ox * 4 + c] = static_cast<std::uint8_t>((s.sums[static_cast<size_t>(ox) * 4 + c] + count / 2) / count);
        }
        std::fill(s.sums.begin(), s.sums.end(), 0);
        rowsIn = 0;
    }
    s.premultiplied = true;
}

// Adam7's seven passes: the first pixel of each (x, y) and the steps between its pixels. Each
// pass's pixels are a subsample of the picture, and the first passes together are exact ones:
// the first alone every 8th pixel each way, the first three every 4th, the first five every 2nd.
struct Pass {
    png_uint_32 x, y, dx, dy;
};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Reads an interlaced picture `factor` times smaller each way: only the passes that hold every
// `factor`th pixel each way, row by row (libpng hands each pass's rows as they are, narrower
// than the picture), each pixel put where it falls in the reduced bitmap; the passes after them
// are never inflated. Only one row of the file is held.
void readPasses(ReadState& s, png_uint_32 width, png_uint_32 height, int factor)
{
    const int passes = factor == 8 ? 1 : factor == 4 ? 3 : 5;
    s.bitmap = Bitmap::make(static_cast<int>((width + factor - 1) / factor), static_cast<int>((height + factor - 1) / factor));
    s.row.resize(static_cast<size_t>(width) * 4);
    for (int p = 0; p < passes; ++p) {
        const Pass& pass = kAdam7[p];
        // A pass with no pixel in a picture this small is skipped by libpng too.
        if (width <= pass.x || height <= pass.y)
            continue;
        const png_uint_32 columns = (width - pass.x + pass.dx - 1) / pass.dx;
        for (png_uint_32 y = pass.y; y < height; y += pass.dy) {
            png_read_row(s.png, s.row.data(), nullptr);
            std::uint8_t* out = s.bitmap.row(static_cast<int>(y / factor));
            for (png_uint_32 i = 0; i < columns; ++i) {
                const png_byte* in = &s.row[static_cast<size_t>(i) * 4];
                std::uint8_t* to = out + static_cast<size_t>((pass.x + i * pass.dx) / factor) * 4;
                to[0] = premultiplyChannel(in[0], in[3]);
                to[1] = premultiplyChannel(in[1], in[3]);
                to[2] = premultiplyChannel(in[2], in[3]);
                to[3] = in[3];
            }
        }
    }
    s.premultiplied = true;
}

// Hands each row of the file on as it is read, premultiplied: whole rows top first, or an
// interlaced file's passes as they come (each pass's rows hold every so many pixels).
void readToSink(ReadState& s, png_uint_32 width, png_uint_32 height, bool interlaced)
{
    s.row.resize(static_cast<size_t>(width) * 4);
    png_uint_32 handed = 0;
    auto handOn = [&](png_uint_32 y, png_uint_32 x0, png_uint_32 step, png_uint_32 count) {
        if (s.abandoned && ++handed % 16 == 0 && s.abandoned())
            png_error(s.png, abandonedDecodeError.data());
        for (png_uint_32 i = 0; i < count; ++i) {
            png_byte* p = &s.row[static_cast<size_t>(i) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = premultiplyChannel(p[c], p[3]);
        }
        (*s.sink)(static_cast<int>(y), static_cast<int>(x0), static_cast<int>(step), s.row.data(), static_cast<int>(count));
    };
    if (!interlaced) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(s.png, s.row.data(), nullptr);
            handOn(y, 0, 1, width);
        }
        return;
    }
    // libpng skips the passes that hold no pixel of a small picture, as this does.
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 rows = PNG_PASS_ROWS(height, pass), columns = PNG_PASS_COLS(width, pass);
        if (rows == 0 || columns == 0)
            continue;
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(s.png, s.row.data(), nullptr);
            handOn(PNG_ROW_FROM_PASS_ROW(r, pass), PNG_PASS_START_COL(pass), png_uint_32 {1} << PNG_PASS_COL_SHIFT(pass), columns);
        }
    }
}

bool runRead(ReadState& s, const DecodeOptions& options)
{
    const DecodeLimits& limits = options.limits;
    if (setjmp(png_jmpbuf(s.png)))
        return false;
    png_set_read_fn(s.png, &s.source, readPngBytes);
    if (g_ignoreChecksums) {
        png_set_crc_action(s.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
        png_set_option(s.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    }
    // libpng refuses larger sizes in the header itself, before anything is allocated.
    png_set_user_limits(s.png, static_cast<png_uint_32>(limits.maxDimension), static_cast<png_uint_32>(limits.maxDimension));
    png_set_chunk_malloc_max(s.png, 8 * 1024 * 1024);
    png_read_info(s.png, s.info);
    const png_uint_32 width = png_get_image_width(s.png, s.info), height = png_get_image_height(s.png, s.info);
    // A picture may be read at a reduced size, which is all it then holds (with a row of the
    // file): the frame limit weighs that, and the file's own size, read through, has its cap.
    // Read row by row to a sink it holds nothing but a row, and its own size has the same cap:
    // the same files a view's reduced read takes. An interlaced one comes in passes over the
    // whole picture; its first passes are the reduced picture's pixels.
    const bool interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
    const int factor = s.sink ? 1 : reducedReadFactor(width, height, options.maxPixelSize);
    const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
    const std::int64_t held = static_cast<std::int64_t>((width + factor - 1) / factor) * ((height + factor - 1) / factor);
    const bool readThrough = s.sink || factor > 1;
    if ((!s.sink && held > limits.maxFramePixels) || (readThrough && pixels > limits.maxReducedSourcePixels)) {
        s.error = "PNG: " + std::to_string(width) + "x" + std::to_string(height) + " is larger than allowed";
        return false;
    }
    // The rows must come from the data in hand before a byte is allocated for them: a file too
    // small to hold the filtered rows, however well compressed, is cut short or lies about its
    // size (126 bytes declaring 6000 x 6000).
    const std::uint64_t rowBits = static_cast<std::uint64_t>(width) * png_get_bit_depth(s.png, s.info) * png_get_channels(s.png, s.info);
    if (((rowBits + 7) / 8 + 1) * height > mostInflated(s.pictureData)) {
        s.error = "PNG: the data ends before the picture does";
        return false;
    }
    // Whatever the file holds (palette, grey, 1 to 16 bits, tRNS), read 8-bit B, G, R, A.
    png_set_expand(s.png);
    png_set_scale_16(s.png);
    png_set_gray_to_rgb(s.png);
    png_set_bgr(s.png);
    png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    // Read reduced, an interlaced file's passes come as they are; read whole, libpng puts each
    // pass's pixels in place.
    const bool byPasses = interlaced && factor > 1;
    if (!byPasses && !s.sink)
        png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != static_cast<size_t>(width) * 4) {
        s.error = "PNG: unsupported pixel layout";
        return false;
    }
    if (s.sink) {
        if (!(*s.begin)(PngCodec::RowsHeader {static_cast<int>(width), static_cast<int>(height), interlaced})) {
            s.error = "PNG: not read";
            return false;
        }
        readToSink(s, width, height, interlaced);
        png_read_end(s.png, nullptr);
        return true;
    }
    s.charge = PixelBudget::shared().acquire(static_cast<std::size_t>(held) * 4);
    if (byPasses) {
        // The passes after those read are never inflated: the read stops here.
        readPasses(s, width, height, factor);
        return true;
    }
    if (factor > 1) {
        readReduced(s, width, height, factor);
        png_read_end(s.png, nullptr);
        return true;
    }
    s.bitmap = Bitmap::make(static_cast<int>(width), static_cast<int>(height));
    s.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        s.rows[y] = s.bitmap.row(static_cast<int>(y));
    png_read_image(s.png, s.rows.data());
    png_read_end(s.png, nullptr);
    return true;
}

// Reads the file through runRead: into a bitmap, or (with `begin` and `sink`) to the sink.
std::expected<std::unique_ptr<ReadState>, std::string> readPng(std::string_view bytes, const DecodeOptions& options,
    const std::function<bool(const PngCodec::RowsHeader&)>* begin = nullptr, const PngCodec::PixelSink* sink = nullptr)
{
    if (!PngCodec::matches(bytes))
        return std::unexpected("not PNG data");
    auto pictureData = checkChunks(bytes);
    if (!pictureData)
        return std::unexpected(pictureData.error());
    auto state = std::make_unique<ReadState>();
    state->source.bytes = bytes;
    state->pictureData = *pictureData;
    state->begin = begin;
    state->sink = sink;
    state->abandoned = options.abandoned;
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.get(), onPngError, onWarning);
    if (!state->png)
        return std::unexpected("PNG: out of memory");
    state->info = png_create_info_struct(state->png);
    bool ok = state->info && runRead(*state, options);
    png_destroy_read_struct(&state->png, &state->info, nullptr);
    if (!ok)
        return std::unexpected(state->error.empty() ? "PNG: damaged data" : state->error);
    return state;
}

} // namespace

std::expected<ImagePtr, std::string> PngCodec::decode(std::string_view bytes, const DecodeOptions& options)
{
    auto state = readPng(bytes, options);
    if (!state)
        return std::unexpected(state.error());
    if (!(*state)->premultiplied)
        premultiplyInPlace((*state)->bitmap);
    return Image::make(std::move((*state)->bitmap), options.scale);
}

std::expected<void, std::string> PngCodec::readRows(std::string_view bytes, const DecodeLimits& limits,
    const std::function<bool(const RowsHeader&)>& begin, const PixelSink& pixels, const std::function<bool()>& abandoned)
{
    DecodeOptions options;
    options.limits = limits;
    options.abandoned = abandoned;
    auto state = readPng(bytes, options, &begin, &pixels);
    if (!state)
        return std::unexpected(state.error());
    return {};
}

std::expected<std::string, std::string> PngCodec::encode(const Bitmap& bitmap)
{
    if (bitmap.isEmpty())
        return std::unexpected("PNG: nothing to encode");
    std::vector<std::uint8_t> straight = straightBgraFromBitmap(bitmap);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width);
    image.height = static_cast<png_uint_32>(bitmap.height);
    image.format = PNG_FORMAT_BGRA;
    if (isOpaque(bitmap)) {
        // Drop the alpha bytes: the file gets smaller and reads back the same.
        size_t n = static_cast<size_t>(bitmap.width) * bitmap.height;
        for (size_t i = 0; i < n; ++i)
            std::memmove(&straight[i * 3], &straight[i * 4], 3);
        straight.resize(n * 3);
        image.format = PNG_FORMAT_BGR;
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, straight.data(), 0, nullptr))
        return std::unexpected(std::string("PNG: ") + image.message);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, straight.data(), 0, nullptr))
        return std::unexpected(std::string("PNG: ") + image.message);
    out.resize(size);
    return out;
}

} // namespace kit
