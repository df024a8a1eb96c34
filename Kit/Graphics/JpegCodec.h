#pragma once

#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/ImageOrientation.h"

#include <cstddef>
#include <expected>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kit {

// JPEG through libjpeg-turbo. Decoding applies the EXIF orientation (pixels come out upright)
// and can decode at 1/2, 1/4 or 1/8 size for thumbnails.
//
// A progressive file is read scan by scan, and each scan costs a pass over the whole picture's
// coefficients however few bytes it holds: a file of more than kMaxScans scans is refused as
// damaged once the next one starts, so a few kilobytes of empty scans cannot cost minutes.
//
// The encoder is pinned: fixed settings (accurate integer DCT, no optimised tables, JFIF 1.01
// header with no density and no other markers, 4:4:4 sampling from quality 0.9 up and 4:2:0
// below), so the same pixels give the same bytes on every run. Picture keys are made from these
// bytes; a golden test guards them.
class JpegCodec {
public:
    // Encoders make about ten scans (libjpeg's own progression: 10 for colour, 6 for grey);
    // anything past this many is no picture anyone made to be seen.
    static constexpr int kMaxScans = 100;

    static bool matches(std::string_view bytes);
    static std::expected<ImagePtr, std::string> decode(std::string_view bytes, const DecodeOptions& options = {});
    // A JPEG's rows at its own size as stored (not yet turned upright), decoded one at a time and
    // never held together, for work that never holds the picture whole: `begin` hears the size
    // and the turn before a row is decoded (false stops there, an error), then `row` hears each
    // row, top first (ARGB32, opaque; not kept past the call). `limits` weigh the file as a
    // view's reduced read weighs it (the rows are read through, never held): its sides, a
    // progressive file's coefficients and own pixels (maxReducedSourcePixels), a sequential
    // file's own pixels (maxSequentialJpegPixels); the frame limit, which weighs what a decode
    // holds, is not asked. `abandoned`, when given, is asked every few rows: true stops the read
    // with an error.
    struct RowsHeader {
        int width = 0, height = 0;
        ImageOrientation orientation = ImageOrientation::Up;
        // What the library holds while it reads: a progressive file's coefficients of the whole
        // picture, a few rows of blocks otherwise.
        std::size_t libraryBytes = 0;
    };
    static std::expected<void, std::string> readRows(std::string_view bytes, const DecodeLimits& limits,
        const std::function<bool(const RowsHeader&)>& begin, const std::function<void(int y, const std::uint8_t* row)>& row,
        const std::function<bool()>& abandoned = {});
    // quality from 0 to 1. Transparent areas come out as if drawn over black, as the platform's
    // encoder does with a premultiplied bitmap.
    static std::expected<std::string, std::string> encode(const Bitmap& bitmap, double quality);
    // The same bytes handed to `write` a piece at a time as they are made, never held whole (a
    // large picture's key is a digest of them).
    static std::expected<void, std::string> encode(const Bitmap& bitmap, double quality, const std::function<void(std::string_view bytes)>& write);

    // The same encoder fed a row at a time, top first, for a picture never held whole: the
    // rows (ARGB32 as a Bitmap's, `width` pixels) make the bytes encode() makes of a bitmap of
    // them, handed to `write` as they are made. Every row must come before finish().
    class RowEncoder {
    public:
        static std::expected<std::unique_ptr<RowEncoder>, std::string> start(int width, int height, double quality,
            std::function<void(std::string_view bytes)> write);
        ~RowEncoder();
        RowEncoder(const RowEncoder&) = delete;
        RowEncoder& operator=(const RowEncoder&) = delete;
        std::expected<void, std::string> writeRow(const std::uint8_t* pixels);
        std::expected<void, std::string> finish();

    private:
        struct State;
        RowEncoder() = default;
        std::unique_ptr<State> m_state;
    };
};

} // namespace kit
