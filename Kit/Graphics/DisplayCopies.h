#pragma once

// Display copies: a picture drawn on screen much smaller than its pixels (a 1000 x 1000 photo in
// a 241-point page or a grid cell) would be filtered down at every paint, which costs the main
// thread most of a frame. Instead the first paint at a size asks the worker pool for a copy of
// the frames at exactly that many device pixels and draws as before; once the copy lands on the
// main loop the screen is painted again and every later paint at that size draws the copy, at
// one source pixel per device pixel.
//
// Bounds: a copy is made only for a picture of at least 128 x 128 pixels drawn at three quarters
// of its width or height or less (from there on Cairo's good filter averages with a general
// convolution, slow at every paint; above it the filter reads four pixels, as cheap as a copy),
// never larger than the picture on either side (a zoomed-in picture is drawn from its own
// pixels, so no detail is lost); one picture keeps at most two copies, together at most half its
// own pixels unless a single copy is larger (its least recently drawn copy goes first), and they
// are freed with the picture.

#include "Kit/Graphics/Image.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kit {

// The frames of one picture scaled to one size in pixels.
struct DisplayCopy {
    int width = 0;
    int height = 0;
    std::vector<Bitmap> frames;
    std::size_t bytes() const;
};

// What a picture keeps of its display copies. Every member is safe from any thread.
class DisplayCopyStore {
public:
    static constexpr int kMaxCopies = 2;

    // The copy to draw a picture at width x height device pixels: a kept copy that fits, or
    // null. On a miss a copy is asked for on the worker pool if the picture is worth one and
    // none is being made; `landed` runs on the main loop once it is kept (to paint again).
    // `coming` tells whether a copy is being made for the picture.
    static std::shared_ptr<const DisplayCopy> forDrawing(const Image& image, int width, int height, const std::function<void()>& landed,
        bool* coming = nullptr);

    // Whether a picture of sourceWidth x sourceHeight pixels drawn at width x height gets a copy.
    static bool worthACopy(int sourceWidth, int sourceHeight, int width, int height);
    // Whether a copy of copyWidth x copyHeight may stand in at width x height: never smaller
    // (that would blur), at most an eighth larger (filtered down cheaply by the usual filter).
    static bool fits(int copyWidth, int copyHeight, int width, int height);

    std::size_t copyCount() const;
    std::size_t copyBytes() const;

    // Counts over the process, for tests and benches.
    struct Counts {
        long madeOnWorkers = 0;
        long madeOnMainThread = 0;
        long drawnFromCopies = 0;
    };
    static Counts counts();

private:
    struct Kept {
        std::shared_ptr<const DisplayCopy> copy;
        std::uint64_t lastUse = 0;
    };

    std::shared_ptr<const DisplayCopy> find(int width, int height);
    // Keeps a finished copy within the bounds above (the source has sourcePixels a frame).
    void keep(std::shared_ptr<const DisplayCopy> copy, std::size_t sourcePixels);
    void makingFailed();

    mutable std::mutex m_mutex;
    std::vector<Kept> m_kept;
    std::uint64_t m_tick = 0;
    bool m_making = false;
    bool m_failed = false;
};

} // namespace kit
