#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/ContentMode.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/Path.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace kit {

class Font;
class TextLayout;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// Drawing in points on Cairo: into a bitmap (at a scale in pixels per point) or into a Cairo
// context someone else owns. Views draw through it; so do the picture makers.
class Canvas {
public:
    explicit Canvas(cairo_t* cr);
    // Draws into `target`, whose pixels stay valid while the canvas lives. User space is in
    // points: one point covers `scale` pixels.
    Canvas(Bitmap& target, double scale);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cairo() const { return m_cr; }
    double scale() const { return m_scale; }

    void save();
    void restore();
    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    void rotate(double radians);
    void concat(const AffineTransform& t);
    AffineTransform currentTransform() const;

    void clipToRect(const Rect& r);
    void clipToRoundedRect(const Rect& r, double radius);
    void clipToPath(const Path& p);
    // Clips to the union of the rectangles (empty ones add nothing; no rectangle clips all away).
    void clipToRects(const std::vector<Rect>& rects);
    // The clip's bounding box in the current user space.
    Rect clipBounds() const;
    bool intersectsClip(const Rect& r) const;

    // Everything drawn between the two calls is composited at once with `alpha`. The layer is a
    // fresh surface as large as the clip; `reach` (in the current user space), when given, bounds
    // it further: it must hold everything drawn into the layer. A small view faded on a large
    // screen then costs a surface of its own size, not of the screen's.
    void beginTransparencyLayer(double alpha, std::optional<Rect> reach = std::nullopt);
    void endTransparencyLayer();
    // The pixel size of the surface drawn into now: the layer's inside a transparency layer.
    Size targetPixelSize() const;

    // Memory for transparency layers kept from one frame to the next. A layer is otherwise a
    // fresh surface each time, and on a phone-sized screen a fading page's layer is megabytes
    // of new pages to fault in, several frames' worth of time. Lent to a canvas drawing into a
    // bitmap; layers under a clip that is not made of whole-pixel rectangles still get a fresh
    // surface.
    class LayerStore {
    public:
        // Pixels for a layer `depth` layers deep, at least `width` x `height` (a canvas asks
        // for its whole target's size).
        Bitmap& pixels(std::size_t depth, int width, int height);
        std::size_t bytesHeld() const;

    private:
        std::vector<Bitmap> m_bitmaps;
    };
    void useLayerStore(LayerStore* store) { m_layerStore = store; }

    void fillRect(const Rect& r, const Color& c);
    void strokeRect(const Rect& r, const Color& c, double lineWidth);
    void fillRoundedRect(const Rect& r, double radius, const Color& c);
    void strokeRoundedRect(const Rect& r, double radius, const Color& c, double lineWidth);
    void fillEllipse(const Rect& r, const Color& c);
    void fillPath(const Path& p, const Color& c);
    void strokePath(const Path& p, const Color& c, double lineWidth, LineCap cap = LineCap::Butt, LineJoin join = LineJoin::Miter);
    // A dashed stroke: `dashes` alternates on and off lengths along the path, starting `phase`
    // into the pattern. A length of 0 with a round or square cap draws a dot the width of the
    // line. An empty pattern, or one with a negative length or nothing but zeros, strokes solid.
    void strokeDashedPath(const Path& p, const Color& c, double lineWidth, const std::vector<double>& dashes, double phase,
        LineCap cap = LineCap::Butt, LineJoin join = LineJoin::Miter);
    void drawLine(Point a, Point b, const Color& c, double lineWidth);
    // Replaces every pixel in the clip (a clear colour makes them transparent).
    void fill(const Color& c);

    // Draws one frame stretched into `dest`; a resizable picture keeps its cap insets.
    void drawImage(const Image& image, const Rect& dest, double alpha = 1.0, std::size_t frame = 0);
    // Places the picture in `bounds` by content mode (not clipped to the bounds).
    void drawImage(const Image& image, const Rect& bounds, ContentMode mode, double alpha = 1.0, std::size_t frame = 0);
    // Pictures much larger than where they are drawn are drawn from display copies made on the
    // worker pool (DisplayCopies.h), and with a cheap filter until it arrives; `landed` runs on
    // the main loop when one arrives, to paint again. For the screen's paints on the main thread only: a canvas making a picture draws
    // every picture from its own pixels, the same every time.
    void useDisplayCopies(std::function<void()> landed);

    // A picture tinted with one colour where it is not transparent (template pictures, dimming).
    void drawImageTinted(const Image& image, const Rect& dest, const Color& tint, std::size_t frame = 0);

    void drawText(const TextLayout& layout, Point origin);
    void drawText(const std::string& text, const Font& font, const Color& color, Point origin);

    // Draws into a new picture of `size` points at `scale`; transparent where nothing is drawn.
    static ImagePtr makeImage(Size size, double scale, const std::function<void(Canvas&)>& draw);

private:
    void drawResizable(const Image& image, const Rect& dest, double alpha, std::size_t frame);
    // Narrows the clip to the whole device pixels `r` touches, and `margin` more on each side
    // (the clip stays pixel-aligned, so nothing drawn inside `r` changes). False, and the clip
    // left as it is, when `r` is not finite or absurdly large.
    bool clipToDevicePixelsAround(const Rect& r, int margin = 0);

    cairo_t* m_cr = nullptr;
    cairo_surface_t* m_surface = nullptr; // owned when drawing into a bitmap
    double m_scale = 1;
    struct Layer {
        double alpha = 1;
        bool bounded = false;
        // Drawn into the store's pixels: the context drawn into before, and where the layer's
        // surface lies in device pixels.
        cairo_t* outer = nullptr;
        cairo_surface_t* surface = nullptr;
        int x = 0, y = 0;
    };
    bool beginStoredLayer(Layer& layer);
    LayerStore* m_layerStore = nullptr;
    std::vector<Layer> m_layers;
    bool m_useDisplayCopies = false;
    std::function<void()> m_displayCopyLanded;
};

} // namespace kit
