#pragma once

// The GIF writer's own pieces, shared by its files and by nothing else: the working frame, the
// stages a frame goes through (GifFrameStages.cpp) and its compression and blocks
// (GifCompression.cpp). The writer itself, which runs the stages over batches of frames, is in
// GifEncoder.cpp.

#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/PixelConversion.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kit::gif_encoding {

// The encoder works in stages. Frames are independent once their sources are known, so finding
// what changed (markChanges), choosing each frame's palette and nearest colours (choosePalette)
// and compressing it (compress) run on the worker pool; only planning the clearing from
// rectangles (planClears) and deciding what each frame must draw over what the viewer already
// shows (place) run frame after frame. Nothing depends on which thread ran what, so the output is
// the same bytes however the work was spread.

constexpr std::uint32_t kTransparent = 0; // a working pixel: 0, or 0xFF000000 | rgb when drawn
constexpr int kMaxColors = 255;           // one palette entry stays free for transparency
constexpr std::uint8_t kNone = 255;       // an index buffer's "not drawn"; never a palette index
constexpr std::uint8_t kChanged = 1, kSame = 2;

inline bool opaque(std::uint32_t p) { return p >> 24; }

struct PixelBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive; empty when x1 < x0
    bool empty() const { return x1 < x0; }
    void add(int x, int y)
    {
        if (empty()) {
            x0 = x1 = x, y0 = y1 = y;
            return;
        }
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    void add(const PixelBox& r)
    {
        if (r.empty())
            return;
        add(r.x0, r.y0);
        add(r.x1, r.y1);
    }
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// A row of a frame on the canvas: 0 for transparent (alpha under 128, or outside the frame),
// 0xFF000000 | rgb for drawn pixels, colour taken out of premultiplication. Inline: called for
// every row of every frame as it is copied in.
inline void sourcePixels(const std::uint8_t* s, int count, std::uint32_t* out)
{
    if constexpr (std::endian::native == std::endian::little) {
        // Opaque pixels are already 0xFF000000 | rgb in memory: most rows are copied whole.
        std::memcpy(out, s, static_cast<size_t>(count) * 4);
        std::uint32_t all = 0xFF000000u;
        for (int x = 0; x < count; ++x)
            all &= out[x];
        if (all == 0xFF000000u)
            return;
    }
    for (int x = 0; x < count; ++x, s += 4) {
        const std::uint8_t a = s[3];
        if (a == 255)
            out[x] = 0xFF000000u | std::uint32_t(s[2]) << 16 | std::uint32_t(s[1]) << 8 | s[0];
        else if (a < 128)
            out[x] = kTransparent;
        else
            out[x] = 0xFF000000u | std::uint32_t(unpremultiplyChannel(s[2], a)) << 16
                | std::uint32_t(unpremultiplyChannel(s[1], a)) << 8 | unpremultiplyChannel(s[0], a);
    }
}

inline void sourceRow(const Bitmap& frame, int y, int width, std::uint32_t* out)
{
    int x = 0;
    if (y < frame.height) {
        x = std::min(width, frame.width);
        sourcePixels(frame.row(y), x, out);
    }
    std::fill(out + x, out + width, kTransparent);
}

// What a frame needs once its source and the one before it are known.
struct FrameWork {
    // Whether a pixel the frame before drew is transparent here, so something must be cleared,
    // and the rectangle around those pixels.
    bool needsClear = false;
    PixelBox clearBox;
    PixelBox changedBox; // around the opaque pixels whose source changed
    // What the frame before clears when it goes (its grown rectangle), when this frame needs
    // that; and the rectangle around every pixel this frame may draw.
    PixelBox cleared, candidates;
    std::vector<std::uint32_t> palette; // rgb; index palette.size() is transparent
    // Per canvas pixel: first whether its source changed (kChanged, kSame for an opaque pixel
    // that did not, kNone for a transparent one); then the nearest palette entry for pixels this
    // frame may draw, kNone elsewhere; after placing, only the pixels the frame does draw.
    std::vector<std::uint8_t> index;
    // As written: the rectangle, disposal and delay.
    PixelBox rect;
    int disposal = 1; // 1 leaves the frame in place, 2 clears its rectangle
    int delay = 10;   // hundredths of a second
    std::string lzw;  // the compressed rectangle, in sub-blocks
    double paletteError = 0; // as in GifFrameWriter::Options
};

// The stages (GifFrameStages.cpp). Which pixels of a frame changed from the frame before
// (`before` is null for the first frame), and where it needs clearing.
void markChanges(const std::uint32_t* now, const std::uint32_t* before, int width, int height, FrameWork& work);
// In frame order: what a frame that needs clearing clears, and which pixels it may draw.
void planClears(const FrameWork* before, FrameWork& work, int width);
// Palette and nearest colours of the pixels a frame may draw.
void choosePalette(const std::uint32_t* source, int width, int height, FrameWork& work);
// In frame order: what the frame draws over `screen`, what a viewer shows after the frame before.
void place(const std::uint32_t* source, int width, int height, FrameWork* before, FrameWork& work, std::vector<std::uint32_t>& screen);

// The bytes (GifCompression.cpp). Compresses the frame's written rectangle into `work.lzw`.
void compress(FrameWork& work, int width);
// The frame's control block, image descriptor, colour table and compressed data.
void writeFrame(std::string& out, const FrameWork& work);
// The file's header and screen descriptor, with the loop block when the file is animated.
void writeHeader(std::string& out, int width, int height, bool animated, int loopCount);

} // namespace kit::gif_encoding
