#pragma once

#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/PixelBudget.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// GIF through giflib, read record by record so sizes and frame counts are checked before any
// frame is allocated. Frames are composed onto the logical screen as a viewer shows them
// (offsets, disposal 0 to 3, local palettes, transparency, interlace), so every frame of the
// result is a full picture. A GIF of one frame gives a still picture.
//
// Delays: a frame delay of 0 or 1 hundredth of a second plays as 0.1 s, as browsers and the
// phone's platform do. Loop count: the file's NETSCAPE2.0 value (0 loops forever), 1 when the
// file has none (it plays once).
class GifDecoder {
public:
    static bool matches(std::string_view bytes);
    static std::expected<ImagePtr, std::string> decode(std::string_view bytes, const DecodeOptions& options = {});
    // How long a frame with the given stored delay (hundredths of a second) plays, in seconds.
    static double playedDelay(int hundredths) { return hundredths <= 1 ? 0.1 : hundredths / 100.0; }
};

// The same decoding one frame at a time, for work that looks at each frame once (captioning and
// re-encoding an animation): every frame is composed onto one canvas that is kept and reused, so
// a long animation costs one frame's memory, not all of them. GifDecoder::decode reads through
// this and keeps a copy of each frame.
//
// The bytes must outlive the reader. The limits are those of DecodeLimits, checked as
// GifDecoder::decode checks them.
class GifFrameReader {
public:
    static std::expected<std::unique_ptr<GifFrameReader>, std::string> open(std::string_view bytes, const DecodeLimits& limits = {});
    // The same reading an open file a block at a time, so its bytes are never held whole: always
    // from the file's start, whatever the descriptor's own position (a new reader plays the file
    // again). The descriptor stays the caller's and must outlive the reader; the file may have
    // been unlinked or renamed over meanwhile.
    static std::expected<std::unique_ptr<GifFrameReader>, std::string> open(int fd, const DecodeLimits& limits = {});
    ~GifFrameReader();
    GifFrameReader(const GifFrameReader&) = delete;
    GifFrameReader& operator=(const GifFrameReader&) = delete;

    // The logical screen, as the header declares it.
    int width() const { return m_width; }
    int height() const { return m_height; }

    // Composes onto a canvas of `width` x `height` (each side within 1 and the screen's) in
    // place of the screen's, for a view that shows the picture smaller: canvas pixel x reads
    // the screen's column floor((x + 0.5) * W / width), and rows likewise. Composing is per
    // pixel (a frame's pixel replaces or, transparent, keeps; disposal clears or restores
    // rectangles), so this canvas is exactly those point samples of the full one: frame rows no
    // canvas row samples are decoded and skipped, disposal rectangles cover the samples inside
    // them, and the copy kept for "restore previous" is of this size. Called before the first
    // frame; the checks of the header and the first frame stay those of the screen.
    void composeAt(int width, int height);
    int canvasWidth() const { return m_canvasWidth; }
    int canvasHeight() const { return m_canvasHeight; }

    // The canvases a reader makes are charged to PixelBudget::shared() before they are made.
    // By default the reader charges them itself when its first frame makes the canvas, with
    // acquire() (on a worker it may wait for room; the main thread never waits), for two
    // canvases at once, the canvas and the copy a later frame may need: it never waits for room
    // while it holds one.
    // A caller that has charged already (a playing view's hold, a decode that charged its
    // frames) says how many bytes it holds for the reader; a copy they do not cover is charged
    // with tryAcquire() when a frame needs it, and refused, that frame is an error.
    void setPrepaid(std::size_t bytes);
    // The bytes of one canvas as composed (canvasWidth x canvasHeight, four a pixel).
    std::size_t canvasBytes() const { return static_cast<std::size_t>(m_canvasWidth) * static_cast<std::size_t>(m_canvasHeight) * 4; }

    // Composes the next frame onto the canvas: true when a frame was read, false after the last
    // one; an error for damaged data (the canvas then holds a partly drawn frame; damage in the
    // first frame leaves no canvas, and every later call gives the same error).
    //
    // The canvas is made by the first frame, a row at a time as its rows arrive: a header whose
    // data never comes costs nothing, and data cut short the rows it filled. A screen of more
    // than kMostUncoveredCanvasPixels is made only for a first frame that covers all of it (any
    // encoder writes its first frame whole), so a small frame on a huge screen is refused
    // before the screen's transparent pixels are paid for.
    std::expected<bool, std::string> next();
    // What a viewer shows with the frame last read (premultiplied ARGB32, opaque or clear
    // pixels). Changes on the next call to next().
    const Bitmap& canvas() const { return m_canvas; }
    // The delay of the frame last read, in seconds.
    double delay() const { return m_delay; }
    // The loop count read so far (a loop block may come after the first frame).
    int loopCount() const { return m_loopCount; }
    int framesRead() const { return m_framesRead; }
    // The canvas itself, moved out for a caller that keeps the frame last read as its picture
    // (no copy of a frame that may be tens of megabytes); the reader reads nothing after it.
    // What the reader charged for it stays charged until the reader goes.
    Bitmap takeCanvas();

    // The most compressed data a frame of `pixels` pixels can need: LZW gives at least one pixel
    // a code, no code is over 12 bits, and an encoder may clear its table as often as after
    // every code (two codes of at most 9 bits a pixel): 18 bits a pixel; plus a few bytes of
    // slack. A frame whose data is larger is damaged (or made
    // to cost work its pixels do not show): a layout ends there with the error (so the whole
    // decode refuses it before decoding a pixel), and a reader reports it as soon as the data
    // it reads passes the bound.
    static constexpr std::int64_t kCodeBytesSlack = 32;
    static constexpr std::int64_t kMostUncoveredCanvasPixels = 4096 * 3072;
    static std::int64_t maxCodeBytes(std::int64_t pixels);

    // What every reader in this process has done so far: frames composed, and pixels of the
    // canvases made for them (the canvas as composed, counted by the rows made when a first
    // frame ends early, and the copy kept for frames that restore the one before). A caller's
    // share is the difference around its call; tests and benchmarks read it.
    struct Work {
        std::int64_t frames = 0;
        std::int64_t canvasPixels = 0;
    };
    static Work work();

    // The delays of every frame as they play, read without decoding a pixel (the frame data is
    // skipped); for work that needs the whole duration before the first frame.
    static std::expected<std::vector<double>, std::string> delays(std::string_view bytes, const DecodeLimits& limits = {});
    // Each frame's played delay and declared size, read the same way without decoding a pixel:
    // what decoding the file would cost, worked out before paying it.
    struct FrameLayout {
        double delay = 0.1;
        int width = 0;
        int height = 0;
        std::int64_t codeBytes = 0; // its compressed data, less the sub-blocks' length bytes
        int disposal = 0;           // what the frame leaves behind it (0 to 3; 3 restores)
        // Whether it restores the picture before it when its time is up, which costs a reader
        // a copy of the whole canvas.
        bool restoresPrevious() const { return disposal == 3; }
    };
    static std::expected<std::vector<FrameLayout>, std::string> layout(std::string_view bytes, const DecodeLimits& limits = {});
    // The same of an open file (read from its start, as open(fd) reads it), which may be
    // damaged: the frames laid out before the damage, with the error that stopped the pass.
    struct Layout {
        int width = 0, height = 0; // the logical screen
        std::vector<FrameLayout> frames;
        int loopCount = 1; // as loopCount()
        std::string error; // empty when the whole file was read
        // Whether a reader keeps a copy of its canvas for some frame: a frame after the first
        // that restores to the picture before it.
        bool needsSavedCopy() const;
    };
    static Layout layout(int fd, const DecodeLimits& limits = {});
    // The same of bytes in memory.
    static Layout layoutOf(std::string_view bytes, const DecodeLimits& limits = {});

    // Whether reading every frame of `layout` stays within the limits, counted as the readers
    // count it before they allocate: the logical screen's sides and area, the number of frames,
    // each frame's declared area, and all frames together (each kept on a canvas of the screen,
    // every pixel a frame declares read). The reason when it does not. GifDecoder::decode refuses
    // by this, before it decodes a frame.
    static std::optional<std::string> exceedsLimits(const Layout& layout, const DecodeLimits& limits);
    // The layout of GIF bytes that are kept to be read later, checked by exceedsLimits: what a
    // caller learns before it lays out, draws or allocates anything at the sizes they declare (a
    // few bytes may declare a screen of 32767 x 32767, or frames that cost far more than their
    // screen). The reason when the bytes are not a readable GIF or declare more than the limits
    // allow; damage after the header is not refused here: the layout ends there and keeps the
    // error, and a reader reports it when it gets there.
    static std::expected<Layout, std::string> checkedLayout(std::string_view bytes, const DecodeLimits& limits = {});

private:
    struct State;
    GifFrameReader() = default;
    // The header read and checked (from `bytes`, or from the file when `fd` is not -1); no
    // canvas yet (the first frame makes it).
    static std::expected<std::unique_ptr<GifFrameReader>, std::string> openReader(std::string_view bytes, int fd, const DecodeLimits& limits);
    static Layout layoutOf(std::string_view bytes, int fd, const DecodeLimits& limits);
    // Reads every block after the header, decoding no pixel, into `read`.
    void layoutInto(Layout& read, const DecodeLimits& limits);

    std::unique_ptr<State> m_state;
    // Pays for a buffer of `bytes` about to be made; the error when there is no room for it.
    std::optional<std::string> pay(std::size_t bytes, bool firstCanvas);

    Bitmap m_canvas;
    int m_width = 0, m_height = 0;
    int m_canvasWidth = 0, m_canvasHeight = 0;
    std::optional<std::size_t> m_prepaid; // bytes the caller holds for the canvases
    std::size_t m_paid = 0;               // what the canvases made so far take
    PixelBudget::Charge m_charge;         // what the reader charged itself for them
    PixelBudget::Charge m_moreCharge;     // a copy the caller's bytes did not cover
    double m_delay = 0.1;
    int m_loopCount = 1;
    int m_framesRead = 0;
};

} // namespace kit
