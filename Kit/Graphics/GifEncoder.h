#pragma once

#include "Kit/Graphics/Image.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// Writes animated (or still) GIFs.
//
// Each frame gets its own palette of up to 255 colours plus a transparent entry: a frame with
// that few colours is kept exact, a richer one is quantised (ColorQuantizer). From the second
// frame on only what changed is written: the rectangle around the changed pixels, with pixels
// that the screen already shows well enough left transparent. When a frame needs transparency
// where the screen shows colour, the frame before it is disposed to the background: its
// rectangle grows to cover those pixels, and the frame draws again what that cleared.
//
// Frames are independent once their pixels are known: each frame's palette and compression are
// worked out on the worker pool; only what each frame draws over the one before is decided in
// order. The output does not depend on how the work was spread.
//
// The canvas is the first frame's size; other frames are placed at its top-left corner.
// Alpha is one bit in GIF: pixels of alpha 128 or more are drawn, the others are transparent.
class GifEncoder {
public:
    // delays in seconds, one per frame (missing ones count as 0.1 s); loopCount as in kit::Image:
    // 0 loops forever, 1 plays once (written without a loop block), n writes the loop count n.
    static std::expected<std::string, std::string> encode(const std::vector<Bitmap>& frames, const std::vector<double>& delays, int loopCount);
    struct Options {
        // Frames are analysed and compressed on the worker pool as well as the calling thread;
        // the bytes written are the same either way.
        bool parallel = true;
        // A batch of frames takes one thread for every started this many pixels (a thread's
        // first frame sets up memory of its own, which small frames do not repay).
        int pixelsPerThread = 1 << 18;
    };
    static std::expected<std::string, std::string> encode(const std::vector<Bitmap>& frames, const std::vector<double>& delays, int loopCount, const Options& options);
    // The picture's own frames, delays and loop count.
    static std::expected<std::string, std::string> encode(const Image& image);
};

// The same encoding with frames given one at a time, so an animation is never held whole: a
// frame is copied in and worked on (in parallel with its neighbours) while the caller makes the
// next ones, and only about twice a window of frames is kept at once: `window` frames, fewer
// when they would hold more than `windowPixels` pixels (one at the least), so a 4K animation
// keeps a few of its frames, not a dozen. The bytes are those GifEncoder::encode writes for the
// same frames, whatever the window.
class GifFrameWriter {
public:
    struct Options {
        bool parallel = true;
        // As in GifEncoder::Options.
        int pixelsPerThread = 1 << 18;
        // Frames worked on together: at most `window`, and no more than hold `windowPixels`
        // pixels together (at least one). Two windows and a frame are kept, some 5 bytes a
        // pixel each: 6 frames of 1080p, 2 of 3840 x 2160, 1 of 4096 x 3072.
        int window = 6;
        std::int64_t windowPixels = std::int64_t(1) << 24;
        // When set, given what a viewer shows after each frame and for how long (the frame and
        // delay GifDecoder reads back from the file), in order, as soon as they are decided;
        // called on the writer's own thread. Opaque and clear pixels only.
        std::function<void(Bitmap shown, double delay)> shown;
        // Above 0, a frame of few colours (255 or fewer) gets only as many palette entries as
        // keep the mean squared RGB distance of its drawn pixels to their colours within this,
        // and no colour further than 16 times it from its entry (a small detail keeps its
        // colour): fewer, closer-lying colours compress better and need a smaller colour table.
        // 0 keeps such frames exact. Richer frames are quantised to 255 colours either way.
        double paletteError = 0;
    };
    // loopCount as in GifEncoder::encode.
    explicit GifFrameWriter(int loopCount, Options options);
    ~GifFrameWriter();
    GifFrameWriter(const GifFrameWriter&) = delete;
    GifFrameWriter& operator=(const GifFrameWriter&) = delete;

    // Adds a frame with its delay in seconds. The first frame sets the canvas size (others are
    // placed at its top-left corner). An error when the first frame is empty or too large for
    // the format; nothing more is taken then.
    std::expected<void, std::string> add(const Bitmap& frame, double delay);
    // The same with the pixels of `patch` in place of the frame's own from (x, y) on: a caption
    // composed over the small part of a frame it covers, where the frame itself is not the
    // caller's to change (a reader's canvas).
    std::expected<void, std::string> add(const Bitmap& frame, double delay, const Bitmap& patch, int x, int y);
    // The bytes ready so far, handed over (to write a file as it grows); finish() gives the rest.
    std::string takeBytes();
    // Ends the file and gives the bytes not yet taken. The writer takes no more frames after.
    std::expected<std::string, std::string> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kit
