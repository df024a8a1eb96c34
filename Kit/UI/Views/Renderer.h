#pragma once

#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Image.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kit {

class Canvas;
class View;
class Window;

// A rectangle of a bitmap's pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    long long area() const { return static_cast<long long>(width) * height; }
    bool operator==(const PixelRect&) const = default;
};

// Paints views with Cairo: the stack of visible windows (and the software keyboard) into one
// picture of the screen, or one view into a snapshot. Only what is visible is painted: hidden
// and transparent views are skipped with their subviews, and a view's own content is drawn only
// where it meets the clip.
//
// The screen is painted again only where it changed. Each paint first walks the visible views
// and notes for each what decides its pixels (its place on the screen, clip, alpha, background,
// order, and the version its setters and setNeedsDisplay bump); a view whose note differs from
// the last paint's damages where it was and where it is, and so does one that appeared or went.
// A view with an animation running, or whose own content moves by itself and is due for its next
// picture (View::nextContentChange), is damaged too. Only the damaged rectangles are painted;
// the rest of the reused bitmap keeps the last paint's pixels, which are what a full paint would
// give there. The first paint, a new size or density, and Renderer::setNeedsDisplay() (a change
// that is no one view's: the keyboard, the screen's profile) paint everything.
class Renderer {
public:
    Renderer() = default;

    // Paints the screen (every visible window, back to front, then the keyboard) into a bitmap
    // the renderer keeps and reuses, at the main screen's size and scale: only where it changed
    // since this renderer's last paint.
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

    // The pixels the last renderScreen painted afresh, a few rectangles that do not overlap by
    // much; empty when nothing changed. The host sends only these to the display.
    const std::vector<PixelRect>& lastDamage() const { return m_damage; }
    bool lastPaintWasFull() const { return m_lastFull; }
    // When the next picture of a view on screen that moves by itself is due, on the clock
    // (infinity when none is): a host sleeps until then unless something else happens. Views
    // not on screen (hidden, scrolled away, in a window not shown) ask for nothing.
    double nextFrameTime() const { return m_nextFrame; }
    // The next paint paints the whole screen.
    void invalidate() { m_valid = false; }

    // Something on screen changed that is no one view's; the next paint paints everything.
    static void setNeedsDisplay();
    // A view changed (it bumped its own display version): hosts know to paint, and the paint
    // finds which.
    static void noteViewChanged();
    // Changes with every change of either kind; hosts compare generations to know when to paint.
    static std::uint64_t displayGeneration();

    // The bytes kept for transparency layers between frames.
    std::size_t layerBytesHeld() const { return m_layers.bytesHeld(); }

private:
    // What decided a view's pixels at the last paint.
    struct Note {
        std::uint64_t version = 0;
        AffineTransform toScreen;
        Rect bounds;
        Rect clip;
        std::uint64_t alphaKey = 0;
        Color background;
        std::uint64_t orderKey = 0; // its window's place in the stack of windows
        Rect area; // where it paints on the screen, in points, within its clip
        double nextChange = std::numeric_limits<double>::infinity();
        bool animating = false;
    };
    struct Walk;

    void note(View& view, const AffineTransform& parent, const Rect& clip, std::uint64_t alphaKey, std::uint64_t orderKey, Walk& walk);
    void addDamage(const Rect& points);

    Bitmap m_bitmap;
    bool m_valid = false;
    double m_density = 0;
    std::uint64_t m_fullGeneration = 0;
    bool m_lastFull = false;
    double m_nextFrame = std::numeric_limits<double>::infinity();
    std::unordered_map<const View*, Note> m_notes;
    std::vector<PixelRect> m_damage;
    Canvas::LayerStore m_layers; // a fading page's layer is not faulted in afresh each time
};

} // namespace kit
