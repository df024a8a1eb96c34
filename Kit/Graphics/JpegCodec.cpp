#include "Kit/Graphics/JpegCodec.h"

#include "Kit/Graphics/ArrivingRows.h"
#include "Kit/Graphics/ImageOrientation.h"
#include "Kit/Graphics/PixelBudget.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace kit {

// Named (not in the file's anonymous namespace): the row encoder's state holds these.
namespace jpeg_codec {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

} // namespace jpeg_codec

namespace {

using jpeg_codec::ErrorManager;

void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    // Warnings are kept quiet. Those that mean the picture data ends early or is damaged would
    // make the library fill the rest with grey or garbage; they end the decode there and then,
    // so a few bytes declaring a huge picture cost the rows their data filled, not every row
    // decoded from nothing.
    if (level >= 0)
        return;
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "the picture data is cut short or damaged");
        std::longjmp(err->jump, 1);
    }
    default:
        break;
    }
}

// Whether anyone still waits for a decode, asked as each scan begins and every so many rows
// within one (the decompressor's client data, when the decode was given
// DecodeOptions::abandoned): a sequential file is one scan, and its rows may take seconds.
struct AbandonWatch {
    static constexpr unsigned kRowsBetweenAsks = 16;
    const std::function<bool()>* abandoned = nullptr;
    int scanAsked = 0;
    unsigned calls = 0;
};

// Called as the library reads: before each row of a scan it takes in and each row it hands out,
// so a file past the scan limit ends as an error does, as soon as its next scan begins.
void onProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    const int scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
    if (auto* watch = static_cast<AbandonWatch*>(cinfo->client_data);
        watch && watch->abandoned && (scan > watch->scanAsked || ++watch->calls % AbandonWatch::kRowsBetweenAsks == 0)) {
        // A new pass over the whole picture begins, or more rows of it: not worth making for nobody.
        watch->scanAsked = scan;
        if ((*watch->abandoned)()) {
            std::snprintf(err->message, sizeof err->message, "%.*s", static_cast<int>(abandonedDecodeError.size()), abandonedDecodeError.data());
            std::longjmp(err->jump, 1);
        }
    }
    if (scan <= JpegCodec::kMaxScans)
        return;
    std::snprintf(err->message, sizeof err->message, "the picture data is damaged: more than %d scans", JpegCodec::kMaxScans);
    std::longjmp(err->jump, 1);
}

// The bytes of the coefficient store a progressive file is decoded through: every component's
// blocks (padded to whole sampling units, as the library pads them) of 64 coefficients.
std::int64_t coefficientBytes(const jpeg_decompress_struct& cinfo)
{
    int maxH = 1, maxV = 1;
    for (int c = 0; c < cinfo.num_components; ++c) {
        maxH = std::max(maxH, cinfo.comp_info[c].h_samp_factor);
        maxV = std::max(maxV, cinfo.comp_info[c].v_samp_factor);
    }
    auto blocks = [](std::int64_t pixels, int factor, int most) {
        const std::int64_t made = (pixels * factor + most * DCTSIZE - 1) / (most * DCTSIZE);
        return (made + factor - 1) / factor * factor;
    };
    std::int64_t total = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const auto& component = cinfo.comp_info[c];
        total += blocks(cinfo.image_width, component.h_samp_factor, maxH) * blocks(cinfo.image_height, component.v_samp_factor, maxV);
    }
    return total * DCTSIZE2 * static_cast<std::int64_t>(sizeof(JCOEF));
}

// A progressive file's coefficients are charged to the pixel budget: the rule may let them
// take what the budget holds, no more.
static_assert(maxProgressiveCoefficientBytes == static_cast<std::int64_t>(PixelBudget::defaultCapacity));

// Everything the decoder touches between setjmp and a possible longjmp lives here, declared
// before setjmp, so no C++ object is skipped by the jump.
struct DecodeState {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    Bitmap bitmap;
    std::vector<std::uint8_t> cmykRow;
    PixelBudget::Charge charge;
    int orientation = 1;
    std::string error;
    // Given, the rows are handed here one at a time through `row` instead of making a bitmap.
    const std::function<bool(const JpegCodec::RowsHeader&)>* begin = nullptr;
    const std::function<void(int y, const std::uint8_t* row)>* sink = nullptr;
    std::vector<std::uint8_t> row;
    AbandonWatch watch;
};

// What the library holds while it reads: a progressive file keeps the coefficients of the
// whole picture (two bytes each), any other a few rows of blocks.
std::size_t libraryBytes(const jpeg_decompress_struct& cinfo)
{
    if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo)))
        return static_cast<std::size_t>(coefficientBytes(cinfo));
    std::size_t bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& component = cinfo.comp_info[c];
        bytes += static_cast<std::size_t>(component.width_in_blocks) * 2 * component.v_samp_factor * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

bool runDecode(DecodeState& s, std::string_view bytes, const DecodeOptions& options)
{
    auto& cinfo = s.cinfo;
    cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = onError;
    s.err.pub.emit_message = onMessage;
    if (setjmp(s.err.jump)) {
        s.error = std::string("JPEG: ") + s.err.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    if (options.abandoned) {
        s.watch.abandoned = &options.abandoned;
        cinfo.client_data = &s.watch;
    }
    s.progress.progress_monitor = onProgress;
    cinfo.progress = &s.progress;
    // A second guard behind the size check: the library refuses to allocate more than this.
    cinfo.mem->max_memory_to_use = 1024L * 1024 * 1024;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    const auto& limits = options.limits;
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || cinfo.image_width > static_cast<JDIMENSION>(limits.maxDimension)
        || cinfo.image_height > static_cast<JDIMENSION>(limits.maxDimension)) {
        s.error = "JPEG: " + std::to_string(cinfo.image_width) + "x" + std::to_string(cinfo.image_height) + " is larger than allowed";
        return false;
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            int o = exifOrientation(m->data, m->data_length);
            if (o != 1) {
                s.orientation = o;
                break;
            }
        }
    }
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(reducedReadFactor(cinfo.image_width, cinfo.image_height, options.maxPixelSize));
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&cinfo);
    // A progressive file's coefficients, held for the whole picture at any size it is read at,
    // are weighed by the one rule every read (reduced, whole, row by row) refuses by.
    const bool progressive = jpeg_has_multiple_scans(&cinfo);
    const std::int64_t coefficients = progressive ? coefficientBytes(cinfo) : 0;
    auto refuse = [&] {
        s.error = "JPEG: " + std::to_string(cinfo.image_width) + "x" + std::to_string(cinfo.image_height) + " is larger than allowed";
        return false;
    };
    if (!progressiveCoefficientsAllowed(coefficients, limits))
        return refuse();
    // Wherever a file is not read whole (reduced, or row by row), its own pixels are read
    // through and never held, and capped: a progressive one's as a reduced read of any format
    // caps them, a sequential one's at the largest camera photo (their cost is time and disk).
    const std::int64_t ownPixels = static_cast<std::int64_t>(cinfo.image_width) * cinfo.image_height;
    const bool readThroughOver = ownPixels > (progressive ? limits.maxReducedSourcePixels : limits.maxSequentialJpegPixels);
    if (s.begin) {
        // Row by row, the same files a view's reduced read takes.
        if (readThroughOver)
            return refuse();
        const JpegCodec::RowsHeader header {static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
            orientationFromExif(s.orientation), libraryBytes(cinfo)};
        if (!(*s.begin)(header)) {
            s.error = "JPEG: not read";
            return false;
        }
    } else {
        // What the decode holds: the bitmap at the size it is read at (twice while a turned picture
        // is made upright), and for a progressive file the whole picture's coefficients, read at any
        // size. Read reduced, its own pixels are read through (above).
        const std::int64_t framePixels = static_cast<std::int64_t>(cinfo.output_width) * cinfo.output_height;
        const bool reduced = cinfo.scale_denom > 1;
        if (framePixels > limits.maxFramePixels || (reduced && readThroughOver))
            return refuse();
        s.charge = PixelBudget::shared().acquire(static_cast<std::size_t>(framePixels * 4 * (s.orientation != 1 ? 2 : 1) + coefficients));
    }
    jpeg_start_decompress(&cinfo);
    // Rows are made as the library hands them out: data that ends early stops the decode at its
    // end (onMessage), having cost only the rows it filled.
    if (s.sink)
        s.row.resize(static_cast<size_t>(cinfo.output_width) * 4);
    else
        s.bitmap = bitmapOfArrivingRows(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    if (cmyk)
        s.cmykRow.resize(static_cast<size_t>(cinfo.output_width) * 4);
    // Adobe writes CMYK inverted; its APP14 marker says so.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        if (!s.sink)
            makeRowsUpTo(s.bitmap, y + 1);
        std::uint8_t* row = s.sink ? s.row.data() : s.bitmap.row(y);
        JSAMPROW target = cmyk ? s.cmykRow.data() : row;
        jpeg_read_scanlines(&cinfo, &target, 1);
        if (cmyk) {
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                const std::uint8_t* p = &s.cmykRow[x * 4];
                int c = p[0], m = p[1], y = p[2], k = p[3];
                if (!inverted)
                    c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
                row[x * 4 + 0] = static_cast<std::uint8_t>(y * k / 255);
                row[x * 4 + 1] = static_cast<std::uint8_t>(m * k / 255);
                row[x * 4 + 2] = static_cast<std::uint8_t>(c * k / 255);
                row[x * 4 + 3] = 255;
            }
        }
        if (s.sink)
            (*s.sink)(y, row);
    }
    jpeg_finish_decompress(&cinfo);
    if (!s.sink)
        completeRows(s.bitmap);
    return true;
}

} // namespace

namespace jpeg_codec {
struct EncodeState {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::string error;
    // Given, the bytes go here through a small buffer instead (a destination of our own).
    const std::function<void(std::string_view)>* write = nullptr;
    jpeg_destination_mgr destination;
    std::vector<unsigned char> piece;
};
} // namespace jpeg_codec

namespace {
using jpeg_codec::EncodeState;

// The destination that hands each filled piece on; the state is the compressor's client data.
void pieceInit(j_compress_ptr cinfo)
{
    auto* s = static_cast<EncodeState*>(cinfo->client_data);
    s->destination.next_output_byte = s->piece.data();
    s->destination.free_in_buffer = s->piece.size();
}

boolean pieceFull(j_compress_ptr cinfo)
{
    auto* s = static_cast<EncodeState*>(cinfo->client_data);
    (*s->write)(std::string_view(reinterpret_cast<const char*>(s->piece.data()), s->piece.size()));
    pieceInit(cinfo);
    return TRUE;
}

void pieceEnd(j_compress_ptr cinfo)
{
    auto* s = static_cast<EncodeState*>(cinfo->client_data);
    const std::size_t used = s->piece.size() - s->destination.free_in_buffer;
    if (used > 0)
        (*s->write)(std::string_view(reinterpret_cast<const char*>(s->piece.data()), used));
}

// The encoder made and its pinned settings set, ready for its first row. Each step arms its
// own return point: an error in the library comes back to the step that called it.
bool startEncode(EncodeState& s, int width, int height, int quality)
{
    auto& cinfo = s.cinfo;
    cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = onError;
    s.err.pub.emit_message = onMessage;
    if (setjmp(s.err.jump)) {
        s.error = std::string("JPEG: ") + s.err.message;
        return false;
    }
    jpeg_create_compress(&cinfo);
    if (s.write) {
        cinfo.client_data = &s;
        s.destination.init_destination = pieceInit;
        s.destination.empty_output_buffer = pieceFull;
        s.destination.term_destination = pieceEnd;
        cinfo.dest = &s.destination;
    } else {
        jpeg_mem_dest(&cinfo, &s.buffer, &s.size);
    }
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.optimize_coding = FALSE;
    cinfo.arith_code = FALSE;
    cinfo.smoothing_factor = 0;
    cinfo.restart_interval = 0;
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    cinfo.write_Adobe_marker = FALSE;
    const int luma = quality >= 90 ? 1 : 2;
    cinfo.comp_info[0].h_samp_factor = luma;
    cinfo.comp_info[0].v_samp_factor = luma;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    return true;
}

bool encodeRow(EncodeState& s, const std::uint8_t* pixels)
{
    if (setjmp(s.err.jump)) {
        s.error = std::string("JPEG: ") + s.err.message;
        return false;
    }
    JSAMPROW row = const_cast<JSAMPROW>(pixels);
    jpeg_write_scanlines(&s.cinfo, &row, 1);
    return true;
}

bool finishEncode(EncodeState& s)
{
    if (setjmp(s.err.jump)) {
        s.error = std::string("JPEG: ") + s.err.message;
        return false;
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

bool runEncode(EncodeState& s, const Bitmap& bitmap, int quality)
{
    if (!startEncode(s, bitmap.width, bitmap.height, quality))
        return false;
    for (int y = 0; y < bitmap.height; ++y)
        if (!encodeRow(s, bitmap.row(y)))
            return false;
    return finishEncode(s);
}

} // namespace

bool JpegCodec::matches(std::string_view bytes)
{
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8
        && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

std::expected<ImagePtr, std::string> JpegCodec::decode(std::string_view bytes, const DecodeOptions& options)
{
    if (!matches(bytes))
        return std::unexpected("not JPEG data");
    auto state = std::make_unique<DecodeState>();
    std::memset(&state->cinfo, 0, sizeof state->cinfo);
    bool ok = runDecode(*state, bytes, options);
    jpeg_destroy_decompress(&state->cinfo);
    if (!ok)
        return std::unexpected(state->error);
    // An upright picture is handed on as decoded: a copy would hold it twice for a moment.
    const ImageOrientation orientation = orientationFromExif(state->orientation);
    if (orientation == ImageOrientation::Up)
        return Image::make(std::move(state->bitmap), options.scale);
    Bitmap upright = orientBitmap(state->bitmap, orientation);
    state->bitmap = {};
    return Image::make(std::move(upright), options.scale);
}

std::expected<void, std::string> JpegCodec::readRows(std::string_view bytes, const DecodeLimits& limits,
    const std::function<bool(const RowsHeader&)>& begin, const std::function<void(int y, const std::uint8_t* row)>& row,
    const std::function<bool()>& abandoned)
{
    if (!matches(bytes))
        return std::unexpected("not JPEG data");
    auto state = std::make_unique<DecodeState>();
    std::memset(&state->cinfo, 0, sizeof state->cinfo);
    state->begin = &begin;
    state->sink = &row;
    DecodeOptions options;
    options.limits = limits;
    options.abandoned = abandoned;
    bool ok = runDecode(*state, bytes, options);
    jpeg_destroy_decompress(&state->cinfo);
    if (!ok)
        return std::unexpected(state->error);
    return {};
}

// What both encoders check first, and the library's quality (1-100) for a quality of 0-1.
static std::expected<int, std::string> encodeQuality(int width, int height, double quality)
{
    if (width <= 0 || height <= 0)
        return std::unexpected("JPEG: nothing to encode");
    if (width > 65500 || height > 65500)
        return std::unexpected("JPEG: too large for the format");
    const int q = std::isfinite(quality) ? static_cast<int>(std::lround(quality * 100)) : 100;
    return std::clamp(q, 1, 100);
}

std::expected<void, std::string> JpegCodec::encode(const Bitmap& bitmap, double quality, const std::function<void(std::string_view bytes)>& write)
{
    auto q = encodeQuality(bitmap.width, bitmap.height, quality);
    if (!q)
        return std::unexpected(q.error());
    auto state = std::make_unique<EncodeState>();
    std::memset(&state->cinfo, 0, sizeof state->cinfo);
    std::memset(&state->destination, 0, sizeof state->destination);
    state->write = &write;
    state->piece.resize(64 * 1024);
    bool ok = runEncode(*state, bitmap, *q);
    jpeg_destroy_compress(&state->cinfo);
    if (!ok)
        return std::unexpected(state->error);
    return {};
}

std::expected<std::string, std::string> JpegCodec::encode(const Bitmap& bitmap, double quality)
{
    auto q = encodeQuality(bitmap.width, bitmap.height, quality);
    if (!q)
        return std::unexpected(q.error());
    auto state = std::make_unique<EncodeState>();
    std::memset(&state->cinfo, 0, sizeof state->cinfo);
    bool ok = runEncode(*state, bitmap, *q);
    jpeg_destroy_compress(&state->cinfo);
    std::string out;
    if (ok)
        out.assign(reinterpret_cast<const char*>(state->buffer), state->size);
    std::free(state->buffer);
    if (!ok)
        return std::unexpected(state->error);
    return out;
}

struct JpegCodec::RowEncoder::State {
    EncodeState encoder;
    std::function<void(std::string_view)> write;
    int height = 0;
    int rows = 0;
    bool failed = false;
};

std::expected<std::unique_ptr<JpegCodec::RowEncoder>, std::string> JpegCodec::RowEncoder::start(int width, int height, double quality,
    std::function<void(std::string_view bytes)> write)
{
    auto q = encodeQuality(width, height, quality);
    if (!q)
        return std::unexpected(q.error());
    std::unique_ptr<RowEncoder> out(new RowEncoder);
    out->m_state = std::make_unique<State>();
    State& s = *out->m_state;
    std::memset(&s.encoder.cinfo, 0, sizeof s.encoder.cinfo);
    std::memset(&s.encoder.destination, 0, sizeof s.encoder.destination);
    s.write = std::move(write);
    s.encoder.write = &s.write;
    s.encoder.piece.resize(64 * 1024);
    s.height = height;
    if (!startEncode(s.encoder, width, height, *q))
        return std::unexpected(s.encoder.error);
    return out;
}

JpegCodec::RowEncoder::~RowEncoder()
{
    if (m_state)
        jpeg_destroy_compress(&m_state->encoder.cinfo);
}

std::expected<void, std::string> JpegCodec::RowEncoder::writeRow(const std::uint8_t* pixels)
{
    State& s = *m_state;
    if (s.failed || s.rows >= s.height)
        return std::unexpected(s.failed ? s.encoder.error : std::string("JPEG: more rows than the picture has"));
    if (!encodeRow(s.encoder, pixels)) {
        s.failed = true;
        return std::unexpected(s.encoder.error);
    }
    ++s.rows;
    return {};
}

std::expected<void, std::string> JpegCodec::RowEncoder::finish()
{
    State& s = *m_state;
    if (s.failed || s.rows != s.height)
        return std::unexpected(s.failed ? s.encoder.error : std::string("JPEG: fewer rows than the picture has"));
    if (!finishEncode(s.encoder)) {
        s.failed = true;
        return std::unexpected(s.encoder.error);
    }
    s.failed = true; // nothing more may be written
    return {};
}

} // namespace kit
