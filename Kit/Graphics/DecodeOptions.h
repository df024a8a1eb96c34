#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kit {

// The most pixels one frame of a picture may have wherever it is shown one frame at a time (see
// limitsForOneFrame below).
inline constexpr std::int64_t oneFrameMaxPixels = 6000 * 4000;

// What a progressive JPEG's coefficients may cost wherever it is read. Its decoder holds the
// whole picture's coefficients while it reads (two bytes a sample: 6 bytes a pixel at full
// colour detail, 4:4:4; 3 at 4:2:0), whatever size it is read at, and they are charged to the
// pixel budget (PixelBudget) beside the frame: they may take what the budget holds (160 MiB,
// its default capacity), so an ordinary camera's progressive photo is read (6000 x 4000 at
// 4:4:4, 8000 x 6000 or a 50-megapixel phone photo at 4:2:0: 137 to 144 MiB), and a header
// declaring more (a 100-megapixel progressive file, or a few bytes lying about their size) is
// refused the same way in every slot, before anything is allocated.
inline constexpr std::int64_t maxProgressiveCoefficientBytes = std::int64_t {160} << 20;

// How much a decoder may allocate for one picture. Checked against the sizes a file declares,
// before any pixel buffer is made, so a small file that claims a huge picture costs nothing.
struct DecodeLimits {
    int maxDimension = 32767;                   // pixels per side (Cairo's surface limit)
    std::int64_t maxFramePixels = 40'000'000;   // one frame
    std::int64_t maxTotalPixels = 100'000'000;  // all frames of an animation together (400 MB)
    int maxFrames = 1000;
    // A picture read row by row at a reduced size (a PNG, see maxPixelSize) holds the reduced
    // frame and a row of the file: the frame limit weighs that. The file's own pixels are still
    // all read through (time, not memory): at most this many (a 100-megapixel camera's photo),
    // for a PNG and a progressive JPEG read reduced, and for the same files read row by row at
    // their own size (a picture key, a reply's still).
    std::int64_t maxReducedSourcePixels = 100'000'000;
    // The same cap for a sequential JPEG, read reduced or row by row. Its decoder holds a few rows
    // of blocks at any size, so memory does not bound it; time and disk do: a key decodes every
    // pixel, encodes it again, and sets a turned photo's rows aside in a scratch file (4 bytes a
    // pixel). So it is the largest photo a phone camera makes (200 megapixels, 16320 x 12240),
    // not what the format allows: a few megabytes declaring 32000 x 32000 would otherwise hold a
    // worker for a minute and write 4 GB for one key.
    std::int64_t maxSequentialJpegPixels = 200'000'000;
    // What a progressive JPEG's coefficients may cost, however it is read (see
    // maxProgressiveCoefficientBytes): the same in every slot.
    std::int64_t maxCoefficientBytes = maxProgressiveCoefficientBytes;
};

// Whether a progressive JPEG whose coefficients take `coefficientBytes` may be read within
// `limits`: the one rule a reduced read (a cell, a tile, the viewer), a whole decode and a
// picture key's rows all refuse by, before the library allocates them.
inline bool progressiveCoefficientsAllowed(std::int64_t coefficientBytes, const DecodeLimits& limits)
{
    return coefficientBytes <= limits.maxCoefficientBytes;
}

struct DecodeOptions {
    // Pixels per point of the decoded picture.
    double scale = 1.0;
    // When positive, a JPEG may be decoded at 1/2, 1/4 or 1/8 of its size as long as its longer
    // side stays at least this many pixels (thumbnails); the frame limit then applies to the
    // reduced size (a progressive file's coefficients, kept for the whole picture at any size,
    // are weighed by progressiveCoefficientsAllowed, as a whole read's are). A PNG is read row by row at the same 1/2, 1/4 or 1/8,
    // holding one row of the file (an interlaced one reads only the passes that hold every 2nd,
    // 4th or 8th pixel each way, and stops): the frame limit applies to the reduced size,
    // maxReducedSourcePixels to its own. Other formats decode at full size.
    int maxPixelSize = 0;
    DecodeLimits limits;
    // Asked, on the decoding thread, before the decode starts and between the passes of a
    // progressive JPEG (each a pass over the whole picture): true once nobody waits for the
    // picture any more, and the decode stops there with the error abandonedDecodeError.
    std::function<bool()> abandoned;
    // The pixel box of the view a picture is read for (0: none). A still read reduced for it
    // (the 1/N step above, or any format's reduced read) is then scaled down to cover that box
    // and no more (ImageDecoder::coverPixels, ImageDownloader::decodePicture): the 1/8 step of
    // an 8000 x 6000 photo is 1000 x 750, where a 416-pixel square cell needs 555 x 416. The codecs
    // themselves ignore it.
    int coverWidth = 0;
    int coverHeight = 0;
};

// The error of a decode stopped because nobody waited for it any more (DecodeOptions::abandoned).
inline constexpr std::string_view abandonedDecodeError = "abandoned: nobody waits for the picture";


// The factor a JPEG or a PNG of `width` x `height` is read smaller by for maxPixelSize (1, 2, 4
// or 8): the largest whose reduced longer side stays at least maxPixelSize (0: read whole).
inline int reducedReadFactor(std::int64_t width, std::int64_t height, int maxPixelSize)
{
    const std::int64_t longer = std::max(width, height);
    int factor = 1;
    while (maxPixelSize > 0 && factor < 8 && (longer + 2 * factor - 1) / (2 * factor) >= maxPixelSize)
        factor *= 2;
    return factor;
}

// The limits for a picture shown in a view of widthPixels x heightPixels (a grid cell), within
// `full`: a frame of at most 16 times the view's pixels (4 times each side) and all frames
// together at most 64 times, with floors that let any ordinary picture through (a frame of
// 1000 x 1000, 4 million pixels in all) and ceilings that keep one picture's cost a few tens
// of megabytes, whatever the view. A picture over them cannot be shown sharper in the view; it
// is refused (or, for a JPEG or a PNG, read at a reduced size) rather than paid for in full.
inline DecodeLimits limitsForView(const DecodeLimits& full, double widthPixels, double heightPixels)
{
    const double area = std::max(1.0, widthPixels) * std::max(1.0, heightPixels);
    DecodeLimits limits = full;
    limits.maxFramePixels = std::min(full.maxFramePixels, static_cast<std::int64_t>(std::clamp(16 * area, 1e6, 2e6)));
    limits.maxTotalPixels = std::min(full.maxTotalPixels, static_cast<std::int64_t>(std::clamp(64 * area, 4e6, 8e6)));
    return limits;
}

// The limits for a view that shows one frame of a picture, scaled down to it once decoded (a
// tile, an album's poster, a template in the maker, a preview): the frame costs its own pixels,
// never the frames after it. A GIF's screen and its first frame are each at most
// oneFrameMaxPixels, checked on what the file declares before anything is made. The canvas is
// then made a row at a time as the first frame's rows arrive (a header with no data costs no
// canvas, data cut short the rows it filled), and a screen over 4096 x 3072 only for a first
// frame that covers it (GifFrameReader), so the bound weighs what an honest frame costs: every
// ordinary frame passes (4K, 3840 x 2160 or 4096 x 3072; a 24-megapixel photo, 6000 x 4000, made
// a GIF; a long screenshot of 1080 x 12000 or 1170 x 20000) at a canvas of at most 92 MiB, and
// what no ordinary file is is refused (a screen of 6000 x 6000, or a frame larger than that on a
// screen of one pixel). A JPEG or a PNG is read at a reduced size, within `full`
// (oneFrameMaxPixels is defined at the top).
inline DecodeLimits limitsForOneFrame(const DecodeLimits& full)
{
    DecodeLimits limits = full;
    limits.maxFramePixels = std::min(full.maxFramePixels, oneFrameMaxPixels);
    limits.maxTotalPixels = std::min(full.maxTotalPixels, oneFrameMaxPixels);
    return limits;
}

// The limits for reading GIF bytes one frame at a time (played in a view, saved frame by frame,
// or walked to be sent as they are), which holds one canvas and a frame or two however many
// frames there are: every frame within what one frame may cost (limitsForOneFrame: any ordinary
// frame; a few bytes declaring more are refused before anything is made), and all frames
// together bounded by the time reading them takes, not by memory: `maxFrames` frames of 1080p,
// where a whole decode stops at maxTotalPixels (which a 5.5 s 1080p screen recording, a 1.4 s 4K
// one, or a 480 x 480 reaction GIF of 200 frames read for a cell, is over).
inline DecodeLimits limitsFrameByFrame(const DecodeLimits& full)
{
    DecodeLimits limits = limitsForOneFrame(full);
    limits.maxTotalPixels = std::int64_t {1920} * 1080 * limits.maxFrames;
    return limits;
}

} // namespace kit
