#pragma once

#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/Image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kit {

class Canvas;
class View;
class Window;

// Paints views with Cairo: the stack of visible windows (and the software keyboard) into one
// picture of the screen, or one view into a snapshot. Only what is visible is painted: hidden
// and transparent views are skipped with their subviews, and a view's own content is drawn only
// where it meets the clip.
class Renderer {
public:
    Renderer() = default;

    // Paints the screen (every visible window, back to front, then the keyboard) into a bitmap
    // the renderer keeps and reuses, at the main screen's size and scale.
    const Bitmap& renderScreen();
    // The same at another density (a desktop window smaller or larger than the device's
    // pixels): pictures keep their own scale and are resampled, text is laid out as always.
    const Bitmap& renderScreen(double pixelsPerPoint);
    ImagePtr screenImage();

    // One window alone, at the main screen's scale (opaque black where it draws nothing when
    // `opaque`).
    static ImagePtr renderWindow(Window& window, bool opaque = true);
    // A view's bounds at its frame size in points, transparent where nothing is drawn.
    static ImagePtr snapshot(View& view, double scale);

    // Draws `view` (and its subviews) where it stands in its superview's coordinates.
    static void drawView(Canvas& canvas, View& view, double now);
    // Draws `view`'s content and subviews in its own bounds coordinates.
    static void drawViewContent(Canvas& canvas, View& view, double now);

    // Something on screen changed; hosts compare generations to know when to paint.
    static void setNeedsDisplay();
    static std::uint64_t displayGeneration();

    // The bytes kept for transparency layers between frames.
    std::size_t layerBytesHeld() const { return m_layers.bytesHeld(); }

private:
    Bitmap m_bitmap;
    Canvas::LayerStore m_layers; // a fading page's layer is not faulted in afresh each time
};

} // namespace kit
