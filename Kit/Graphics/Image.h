#pragma once

#include "Kit/Graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class DisplayCopyStore;

// One frame of pixels in Cairo's ARGB32 layout: 32 bits a pixel, native-endian (B, G, R, A
// bytes on x86), alpha premultiplied, rows of `stride` bytes. Always upright: codecs apply
// orientation when decoding.
struct Bitmap {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;

    static Bitmap make(int width, int height); // zero-filled (transparent); empty when the size is not positive
    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * stride; }
    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * stride; }
};

// How the middle of a resizable picture fills a larger area.
enum class ResizingMode { Tile, Stretch };

// A picture: one or more frames, a scale (pixels per point) and, for animations, a delay per
// frame and a loop count (0 loops forever). Shared and immutable once made; the only thing it
// gains over its life is its display copies (smaller copies of its frames for drawing it small,
// see DisplayCopies.h), which go with it.
class Image : public std::enable_shared_from_this<Image> {
public:
    static std::shared_ptr<Image> make(Bitmap bitmap, double scale = 1.0);
    static std::shared_ptr<Image> makeAnimated(std::vector<Bitmap> frames, std::vector<double> delays, double scale = 1.0, int loopCount = 0);

    // Size in points (pixels / scale) of the first frame.
    Size size() const;
    double scale() const { return m_scale; }
    int pixelWidth() const;
    int pixelHeight() const;

    const std::vector<Bitmap>& frames() const { return m_frames; }
    const Bitmap& bitmap() const { return m_frames.front(); }
    const std::vector<double>& delays() const { return m_delays; }
    bool isAnimated() const { return m_frames.size() > 1; }
    // Sum of the frame delays, 0 for a still picture.
    double duration() const;
    int loopCount() const { return m_loopCount; }

    // A picture of the app's own resources by the name the app uses ("return.png"), drawn from
    // Resources/Images at the main screen's scale; null when there is no such picture.
    static std::shared_ptr<Image> named(std::string_view name);

    // A copy that keeps its edges (cap insets, in points) and fills only its middle when drawn
    // larger than itself: tiled, or stretched.
    std::shared_ptr<Image> resizable(EdgeInsets capInsets, ResizingMode mode = ResizingMode::Tile) const;
    bool isResizable() const { return m_resizable; }
    EdgeInsets capInsets() const { return m_capInsets; }
    ResizingMode resizingMode() const { return m_resizingMode; }

    // The smaller copies of the frames made for the screen (thread-safe; see DisplayCopies.h).
    DisplayCopyStore& displayCopies() const { return *m_displayCopies; }

private:
    Image() = default;
    std::vector<Bitmap> m_frames;
    std::vector<double> m_delays;
    double m_scale = 1.0;
    int m_loopCount = 0;
    bool m_resizable = false;
    EdgeInsets m_capInsets;
    ResizingMode m_resizingMode = ResizingMode::Tile;
    // Shared with a resizable copy of this picture, whose frames are the same pixels.
    std::shared_ptr<DisplayCopyStore> m_displayCopies;
};

using ImagePtr = std::shared_ptr<Image>;

} // namespace kit
