#pragma once

#include "Kit/Core/SharedBytes.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/RecordedDrawing.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kit { class Canvas; }

namespace mirel {

// A picture made in the app: what the result screen shows and shares, the bytes stored in the
// album and the image cache (PNG for a still picture, GIF for an animated one), its height over
// its width, and its picture key (made of the bytes' first frame at its full size).
struct MadePicture {
    kit::ImagePtr picture;
    std::string bytes;
    // When not empty, the bytes are in this file instead (`bytes` is empty): a new file of the
    // job's own, which the stores take their copies of and which is removed afterwards.
    std::filesystem::path file;
    float heightAndWidthRatio = 0;
    std::string key;
    // The bytes are an animated GIF: `picture` is its first frame alone, as a still no larger
    // than the result screen shows it; the screen plays the stored file itself.
    bool animated = false;
    // Whether `picture` is all the bytes hold: not for an animation, whose still may not stand
    // for the key's picture elsewhere.
    bool wholePicture() const { return !animated; }
};

// The pixel work of making a picture. Everything here is plain Cairo and codec work on
// immutable pictures and recorded drawing, so it runs on a worker; the caption is laid out
// beforehand on the main thread (text shaping lives there): a still picture's as its overlay,
// an animation's as drawing (captionAtFramePixels) whose pixels are made here.
namespace MadePictureRendering {

// The animated picture with the overlay stretched over every frame, as GIF bytes: one image per
// frame at the frame's size in points times `screenScale`, each delayed duration / frames (the
// picture's own duration when `duration` is 0 or less), with the given loop count (0 loops
// forever). Nothing for a picture without frames (a still picture) or when encoding fails; the
// reason then goes to `error` when given.
std::optional<std::string> UIImageAnimatedGIFRepresentationWithOverlay(const kit::Image& picture, double duration, unsigned loopCount,
    const kit::Image& overlay, double screenScale, std::string* error = nullptr);

// The fallback: the picture bytes decoded frame by frame, each decoded frame drawn into a canvas
// of its own pixel size with the overlay stretched over it; an animated picture at
// `screenScale` whose duration is the sum of the frames' delays (0.1 s a frame when they add up
// to nothing), spread evenly. Nothing when the bytes are not a readable picture. The source
// picture is not drawn: each frame shows what the bytes hold at that index.
kit::ImagePtr animatedGIFWithData(std::string_view data, const kit::Image& overlay, double screenScale);

// The caption job straight from GIF bytes, one frame at a time in bounded memory: each frame is
// decoded onto a reused canvas, the overlay (the frame's pixel size) drawn over it and the frame
// handed to the GIF writer; the file's whole duration spread evenly over its frames, with the
// given loop count. The bytes go to `write` as they are ready when it is set (the result is then
// empty), else they are the result. An error for data that is not a readable GIF.
std::expected<std::string, std::string> captionGifData(std::string_view data, const kit::Image& overlay, unsigned loopCount,
    const std::function<void(std::string_view bytes)>& write = {});

// The pixels of a caption where it covers its frame: the smallest box holding every pixel it
// draws, and where that box lies on the frame; no picture when it draws nothing.
struct CaptionPatch {
    kit::ImagePtr picture;
    int x = 0, y = 0;
};

// The patch of a caption recorded at its frame's pixel size (captionAtFramePixels): only the
// pixels its drawing may touch are made, never a bitmap of the whole frame.
CaptionPatch captionPatch(const kit::RecordedDrawing& caption);

// captionGifData with a caption recorded at the frame's pixel size: its patch alone is made and
// composed onto each frame (on a caption of another size than the frames, it is made whole and
// stretched over each, the slow way).
std::expected<std::string, std::string> captionGifData(std::string_view data, const kit::RecordedDrawing& caption, unsigned loopCount,
    const std::function<void(std::string_view bytes)>& write = {});

// How many frames captionGifData has composed by stretching a whole overlay of another size over
// a copy of the frame (the slow way), since the process started: a save whose overlay has the
// frame's size composes only the caption's patch and adds none.
std::uint64_t wholeFrameComposites();

// A caption for an animated template: what `draw` draws in the picture view's coordinates
// (`displayed` points), laid out at the template frame's pixel size (`pixelWidth` x
// `pixelHeight`), so it covers the frame pixel for pixel and looks on the made picture as on the
// screen. Recorded, not drawn: the text is shaped here (the main thread), and the pixels are
// made later on a worker, only over the caption's box (captionPatch). Null for an empty size.
std::shared_ptr<const kit::RecordedDrawing> captionAtFramePixels(kit::Size displayed, int pixelWidth, int pixelHeight,
    const std::function<void(kit::Canvas&)>& draw);

// How many pixels of captions recorded by captionAtFramePixels have been made on the main
// thread, since the process started: a save makes them on its worker and adds none.
std::uint64_t captionPixelsMadeOnMainThread();

// The picture stretched over a canvas of `displayed` points at `screenScale`, the overlay over
// it: what the picture view with its caption shows.
kit::ImagePtr compositeStill(const kit::Image& picture, kit::Size displayed, const kit::Image& overlay, double screenScale);

// Everything a caption maker's save needs, copied from the screen on the main thread.
struct CaptionJob {
    kit::ImagePtr templatePicture;   // the downloaded picture (animated or still); an animated
                                     // template may come as its GIF bytes alone
    kit::SharedBytes templateBytes;  // its bytes as downloaded, shared with the screen
    bool animated = false;           // the template is animated
    kit::Size displayed;             // the picture view's size in points
    kit::ImagePtr overlay;           // the caption alone: for a still picture the displayed size
                                     // at screen scale; for an animation the frame's pixel size,
                                     // or it is stretched over each frame
    std::shared_ptr<const kit::RecordedDrawing> caption; // an animation's caption as drawing at
                                     // the frame's pixel size (captionAtFramePixels), in place
                                     // of `overlay`: its pixels are made in the job
    double screenScale = 2;
    kit::Size shownPixels;           // an animation's still first frame is kept within this
                                     // many pixels (scaled down to fit; empty: whole)
    std::filesystem::path bytesFile; // when set, an animation made from GIF bytes is written to
                                     // this new file as it is made, not held (MadePicture::file)
};

// Renders the made picture of a caption job and works out its key: a GIF with the caption on
// every frame (or the fallback when the encoder gives nothing) for an animated template, a PNG
// of the captioned picture otherwise. An animated template's GIF bytes are read, captioned and
// encoded one frame at a time (captionGifData), its decoded frames only when it has no such
// bytes; no frame is kept: the picture is the written bytes' first frame read back, as a still
// (MadePicture::animated). Nothing when no picture could be made; the reason goes to `error`
// when given.
std::optional<MadePicture> render(const CaptionJob& job, std::string* error = nullptr);

} // namespace MadePictureRendering

} // namespace mirel
