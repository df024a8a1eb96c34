#pragma once

#include "Kit/Core/SharedBytes.h"
#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Image.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// An animated GIF played from its file or from its bytes in memory, its frames made as they play
// at the pixel size they are shown at, so a long animation costs a few small frames rather than
// all of them.
//
// A file is opened at once and the descriptor kept: the file may be unlinked or renamed over
// while it plays, and each loop reads it again from its start. Bytes are shared, not copied: the
// playback holds them as long as it may read them again. Its frames' delays and its loop
// count are read first without decoding a pixel; then each frame is decoded on the worker pool one
// ahead of the one shown, composed from point samples on a canvas of twice the shown size (never
// larger than the file's: GifFrameReader::composeAt) and made smaller to fit the shown size. At
// most the shown frame and the next one are held, beside the decoder's canvas; an animation whose
// shown frames all fit `keepBudgetBytes` keeps them after its first loop instead, and the file
// and canvas are let go.
//
// What it keeps is held in PixelBudget::shared() (tryHold) before it is made: the canvas, the
// copy a frame restoring the one before needs, and the two frames; the kept loop in their place
// once it is whole. Refused, the playback shows nothing of its own (its owner's picture stays:
// a view's first frame) and asks again when it is next looked at after the budget called back
// (whenRoom; `changed` is called then); a loop refused room is not kept but played from the file.
//
// Everything here but the decoding runs on the main thread. Nothing happens until the owner asks
// (frame, nextChange): a playback nobody looks at decodes nothing. A frame due before it was
// decoded shows when it lands, and `changed` is called then (the owner repaints); frames on time
// keep to the file's timing, counted from the first frame shown, so they do not drift. A frame
// that shows late by more than a moment (the owner stopped asking, or the decoder fell behind)
// restarts the count from then: the animation picks up where it was rather than rushing to
// catch up. A loop count above 0 stops on the last frame after that many loops.
//
// A damaged file plays the frames read before the damage (the first alone stays, none leaves the
// playback without a frame); the error is printed once to stderr. Work still on the worker pool
// when the playback goes is dropped.
class AnimationPlayback {
public:
    // 8 MiB: about 30 frames of a result screen's picture (262 x 262 pixels), or a short
    // sticker whole; past that a loop's frames cost more than decoding them again as they play
    // (a 262-pixel frame from a 480-pixel file takes a few milliseconds of a worker).
    static constexpr std::size_t defaultKeepBudgetBytes = 8u << 20;

    struct Options {
        // The file's scale: its frames' size in points is their pixel size over this.
        double scale = 1;
        std::size_t keepBudgetBytes = defaultKeepBudgetBytes;
        DecodeLimits limits;
        // When set, the number of loops played (0: forever) in place of the file's own.
        std::optional<int> loopCount;
        // The owner shows the file's first frame as a still already: a file of one frame is
        // then not decoded again, and the playback shows nothing.
        bool stillShownByOwner = false;
    };

    // The file opened for playing within `pixelSize` (both sides above 0). An error when it
    // cannot be opened; a file that is not a readable GIF opens and shows nothing (the error
    // is printed when it is first read).
    static std::expected<std::unique_ptr<AnimationPlayback>, std::string> open(const std::filesystem::path& file, Size pixelSize,
        Options options);
    static std::expected<std::unique_ptr<AnimationPlayback>, std::string> open(const std::filesystem::path& file, Size pixelSize)
    {
        return open(file, pixelSize, Options {});
    }
    // The same playing GIF bytes in memory (held, never copied). An error for no bytes.
    static std::expected<std::unique_ptr<AnimationPlayback>, std::string> open(SharedBytes bytes, Size pixelSize, Options options);
    ~AnimationPlayback();
    AnimationPlayback(const AnimationPlayback&) = delete;
    AnimationPlayback& operator=(const AnimationPlayback&) = delete;

    // Called on the main thread when a frame lands that is due, or the file turned out damaged.
    void setChanged(std::function<void()> changed);

    // The frame to show at `now` (null until the first one is decoded): moves on to the next
    // frame once it is due and decoded, and asks for the one after.
    const ImagePtr& frame(double now);
    // When what frame() shows next changes, on the clock: the next frame's time (decoded by then
    // or not); infinity once that time has passed with the frame still decoding (`changed` says
    // when it lands), before the first frame, after the last loop, or for a single frame.
    double nextChange(double now);

    // What was read of the file; 0 frames until the first has been decoded.
    std::size_t frameCount() const;
    int loopCount() const;
    const std::vector<double>& delays() const;
    // The frames' pixel size as shown (empty until the first is decoded).
    int pixelWidth() const;
    int pixelHeight() const;
    // Shown frames held now (the shown one, the next one, or the kept loop), and how many
    // frames the workers have decoded in all: tests look at these.
    std::size_t framesHeld() const;
    std::size_t framesDecoded() const;
    // Whether a decode is under way on the worker pool.
    bool isDecoding() const;
    // The shown position: loops * frameCount + the frame's index.
    long long position() const;
    bool isDamaged() const;
    // Whether the pixel budget had no room for it yet (nothing of its own shows meanwhile).
    bool isWaitingForRoom() const;

private:
    struct State;
    explicit AnimationPlayback(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace kit
