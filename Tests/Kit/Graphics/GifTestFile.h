#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kit::test {

// Writes small GIF files field by field with giflib, so tests can make exactly the frame
// layouts (offsets, disposal, local palettes, transparency, interlace) a decoder must compose.
struct GifTestFrame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint32_t> localPalette; // 0xRRGGBB; empty uses the global one
    std::vector<std::uint8_t> indices;       // width * height, rows top to bottom
    int disposal = 0;
    int transparentIndex = -1;
    int delay = 10; // hundredths of a second
    bool interlaced = false;
};

struct GifTestFile {
    int width = 0, height = 0;
    std::vector<std::uint32_t> globalPalette;
    int backgroundIndex = 0;
    int loopCount = -1; // -1 writes no loop block
    std::vector<GifTestFrame> frames;

    std::string write() const;
};

} // namespace kit::test
