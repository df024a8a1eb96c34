#pragma once

#include "Kit/Graphics/DecodeOptions.h"
#include "Kit/Graphics/Image.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

enum class ImageFormat { Unknown, Png, Jpeg, Gif };

// Decodes picture data of any format the kit reads, told apart by its first bytes. Errors are
// texts fit for a log line; nothing here throws or aborts on bad data.
class ImageDecoder {
public:
    static ImageFormat formatOf(std::string_view bytes);
    static std::expected<ImagePtr, std::string> decode(std::string_view bytes, const DecodeOptions& options = {});
    // The size in pixels the file declares in its header (PNG's IHDR, a GIF's logical screen, a
    // JPEG's first frame marker), read without decoding a pixel; nothing when the header is
    // missing, cut short or declares an empty picture. A JPEG's is its size as stored, before
    // its EXIF orientation turns it: what a decode holds and costs.
    static std::optional<Size> declaredPixelSize(std::string_view bytes);
    // The same size as the decoded picture has it, upright: a JPEG whose EXIF orientation turns it
    // a quarter (5 to 8) has its sides swapped. What a view lays the picture out by.
    static std::optional<Size> uprightPixelSize(std::string_view bytes);

    // How decodeForView fits the frame to its view: its longer side within the view's side (a
    // picture shown whole), or its shorter side (a square cut from its middle: a tile).
    enum class Fit { Inside, Fill };
    // One frame of a picture for a view that shows it still, `viewPixels` a side: measured before
    // anything is decoded (limitsForOneFrame of `full`), then only the first frame decoded (a
    // GIF's composed as a viewer shows it, never the frames after it; a JPEG at a reduced size),
    // then made smaller to fit the view as `fit` says, so no more than the view needs is kept.
    // Never made larger than the file's pixels. The picture keeps its own size in points (its
    // own pixels over `scale`), however few pixels it has: a layout made for the file's size
    // stays true. An error for damaged data or a picture over the limits.
    static std::expected<ImagePtr, std::string> decodeForView(std::string_view bytes, double scale, double viewPixels, Fit fit, const DecodeLimits& full = {});
    // The same of a picture already decoded: its first frame, made smaller as decodeForView makes
    // it, keeping its size in points. The picture itself when it is small enough already.
    static ImagePtr fitToView(const ImagePtr& picture, double viewPixels, Fit fit);
    // A still made smaller to the least that covers a box of width x height pixels (aspect-fill:
    // both sides at least the box's, the picture's shape kept), keeping its size in points. Never
    // made larger: a picture that does not cover the box, or a non-positive box, is returned as it
    // is, as is an animation. The source is charged to the pixel budget beside the copy while
    // the copy is made.
    static ImagePtr coverPixels(const ImagePtr& picture, int width, int height);
};

} // namespace kit
