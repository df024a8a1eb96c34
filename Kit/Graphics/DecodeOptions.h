#pragma once

#include <cstdint>

namespace kit {

// How much a decoder may allocate for one picture. Checked against the sizes a file declares,
// before any pixel buffer is made, so a small file that claims a huge picture costs nothing.
struct DecodeLimits {
    int maxDimension = 32767;                   // pixels per side (Cairo's surface limit)
    std::int64_t maxFramePixels = 40'000'000;   // one frame
    std::int64_t maxTotalPixels = 100'000'000;  // all frames of an animation together (400 MB)
    int maxFrames = 1000;
};

struct DecodeOptions {
    // Pixels per point of the decoded picture.
    double scale = 1.0;
    // When positive, a JPEG may be decoded at 1/2, 1/4 or 1/8 of its size as long as its longer
    // side stays at least this many pixels (thumbnails). Other formats decode at full size.
    int maxPixelSize = 0;
    DecodeLimits limits;
};

} // namespace kit
