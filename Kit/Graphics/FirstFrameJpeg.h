#pragma once

#include "Kit/Graphics/DecodeOptions.h"

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace kit {

class PixelBudget;

// The pinned JPEG encoding (JpegCodec::encode) of a picture file's first frame at the file's own
// size, upright, as decoding the frame whole and encoding it would make it, byte for byte, made
// without ever holding the whole frame: a camera photo larger than any frame a decode may make
// can still be encoded, and a 24-megapixel one costs a few megabytes, not a hundred.
//
// How the rows are had:
// - A JPEG or a PNG whose rows arrive top first and stay rows (no quarter or half turn) is fed
//   to the encoder a row at a time as it is decoded: one row is held.
// - Any other (a turned JPEG, an interlaced PNG) is gathered upright before it is fed: the
//   whole upright frame at once when it fits the budget beside what the decoder holds (a
//   24-megapixel phone photo, 92 MiB, is decoded once), else in as few bands of equal height as
//   fit, the file decoded once per band (a 48-megapixel one twice, a 100-megapixel one three
//   times).
// - A GIF's first frame is composed on its screen as a viewer shows it, which holds its canvas
//   (within the one-frame limits: at most 92 MiB).
// A progressive JPEG's decoder also holds the whole picture's coefficients while it reads.
// Everything held is charged to the budget first (PixelBudget::acquire: a worker waits for room,
// the main thread never waits).
class FirstFrameJpeg {
public:
    // `full`: a GIF's first frame is weighed by limitsForOneFrame(full); a JPEG's or a PNG's own
    // pixels, read through but never held, by full.maxReducedSourcePixels and its sides, and a
    // progressive JPEG's coefficients by progressiveCoefficientsAllowed, as every other read of
    // it. An error for data that is not a picture, damaged or over the limits. `bandBytes`: the
    // most a band holds (at least a row); 0, what the budget's capacity leaves beside the
    // decoder's own.
    static std::expected<void, std::string> encode(std::string_view file, double quality, const std::function<void(std::string_view bytes)>& write,
        PixelBudget& budget, const DecodeLimits& full = {}, std::size_t bandBytes = 0);

    // How many times the file was decoded by the last encode on this thread (1 unless banded);
    // tests read it.
    static int decodePassesForTesting();
};

} // namespace kit
