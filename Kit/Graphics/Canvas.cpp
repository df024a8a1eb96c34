#include "Kit/Graphics/Canvas.h"

#include "Kit/Graphics/CairoSupport.h"
#include "Kit/Graphics/DisplayCopies.h"
#include "Kit/Graphics/TextLayout.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {

using cairo_support::appendPath;
using cairo_support::setSource;

Canvas::Canvas(cairo_t* cr)
    : m_cr(cairo_reference(cr))
{
    double x = 1, y = 0;
    cairo_user_to_device_distance(m_cr, &x, &y);
    m_scale = std::hypot(x, y);
}

Canvas::Canvas(Bitmap& target, double scale)
    : m_scale(scale > 0 ? scale : 1)
{
    m_surface = cairo_image_surface_create_for_data(target.pixels.data(), CAIRO_FORMAT_ARGB32, target.width, target.height, target.stride);
    m_cr = cairo_create(m_surface);
    cairo_scale(m_cr, m_scale, m_scale);
}

Canvas::~Canvas()
{
    // Layers left open: back to the context each was begun in.
    for (auto layer = m_layers.rbegin(); layer != m_layers.rend(); ++layer) {
        if (!layer->outer)
            continue;
        cairo_destroy(m_cr);
        m_cr = layer->outer;
        cairo_surface_destroy(layer->surface);
    }
    cairo_destroy(m_cr);
    if (m_surface) {
        cairo_surface_flush(m_surface);
        cairo_surface_destroy(m_surface);
    }
}

void Canvas::save() { cairo_save(m_cr); }
void Canvas::restore() { cairo_restore(m_cr); }
void Canvas::translate(double dx, double dy) { cairo_translate(m_cr, dx, dy); }
void Canvas::scaleBy(double sx, double sy) { cairo_scale(m_cr, sx, sy); }
void Canvas::rotate(double radians) { cairo_rotate(m_cr, radians); }

void Canvas::concat(const AffineTransform& t)
{
    cairo_matrix_t m {t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(m_cr, &m);
}

AffineTransform Canvas::currentTransform() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void Canvas::clipToRect(const Rect& r)
{
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(m_cr);
}

void Canvas::clipToRoundedRect(const Rect& r, double radius)
{
    if (radius <= 0)
        return clipToRect(r);
    appendPath(m_cr, Path::roundedRect(r, radius));
    cairo_clip(m_cr);
}

void Canvas::clipToPath(const Path& p)
{
    appendPath(m_cr, p);
    cairo_clip(m_cr);
}

void Canvas::clipToRects(const std::vector<Rect>& rects)
{
    cairo_new_path(m_cr);
    for (const Rect& r : rects) {
        if (r.width() > 0 && r.height() > 0)
            cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    }
    // With no rectangle the empty path clips everything away, as an empty union should.
    cairo_clip(m_cr);
}

Rect Canvas::clipBounds() const
{
    double x0, y0, x1, y1;
    cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Canvas::intersectsClip(const Rect& r) const
{
    Rect clip = clipBounds();
    // A zero-width rectangle (a hairline) still counts when it lies within the clip.
    return r.maxX() >= clip.minX() && r.minX() <= clip.maxX() && r.maxY() >= clip.minY() && r.minY() <= clip.maxY()
        && !clip.isEmpty();
}

void Canvas::beginTransparencyLayer(double alpha, std::optional<Rect> reach)
{
    Layer layer {std::clamp(alpha, 0.0, 1.0), false};
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    // Under a turn or a slant a picture is sampled a shade differently in a layer placed
    // elsewhere, so such a layer keeps the clip's size and the pixels stay the same.
    if (reach && m.xy == 0 && m.yx == 0) {
        // The group cairo makes is the size of the clip, so the layer is clipped to what it
        // can reach, with a device pixel to spare so the clip's edge never cuts into an
        // anti-aliased edge of what is drawn.
        cairo_save(m_cr);
        layer.bounded = clipToDevicePixelsAround(*reach, 1);
        if (!layer.bounded)
            cairo_restore(m_cr);
    }
    if (!beginStoredLayer(layer))
        cairo_push_group(m_cr);
    m_layers.push_back(layer);
}

bool Canvas::beginStoredLayer(Layer& layer)
{
    if (!m_layerStore || !m_surface)
        return false;
    // The clip in device pixels; only whole-pixel rectangles carry over to another context
    // unchanged.
    cairo_rectangle_list_t* rects = cairo_copy_clip_rectangle_list(m_cr);
    if (rects->status != CAIRO_STATUS_SUCCESS) {
        cairo_rectangle_list_destroy(rects);
        return false;
    }
    cairo_matrix_t user;
    cairo_get_matrix(m_cr, &user);
    cairo_save(m_cr);
    cairo_identity_matrix(m_cr);
    double x0, y0, x1, y1;
    cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
    cairo_restore(m_cr);
    const int ix = static_cast<int>(std::floor(x0)), iy = static_cast<int>(std::floor(y0));
    const int w = static_cast<int>(std::ceil(x1)) - ix, h = static_cast<int>(std::ceil(y1)) - iy;
    if (w <= 0 || h <= 0) {
        cairo_rectangle_list_destroy(rects);
        return false;
    }
    // Made once at the size of the whole target, so that no later, larger layer needs new
    // pages.
    const int fullWidth = cairo_image_surface_get_width(m_surface), fullHeight = cairo_image_surface_get_height(m_surface);
    if (w > fullWidth || h > fullHeight) {
        cairo_rectangle_list_destroy(rects);
        return false;
    }
    Bitmap& pixels = m_layerStore->pixels(m_layers.size(), fullWidth, fullHeight);
    for (int row = 0; row < h; ++row)
        std::memset(pixels.pixels.data() + static_cast<std::size_t>(row) * pixels.stride, 0, static_cast<std::size_t>(w) * 4);
    layer.surface = cairo_image_surface_create_for_data(pixels.pixels.data(), CAIRO_FORMAT_ARGB32, w, h, pixels.stride);
    cairo_t* inner = cairo_create(layer.surface);
    // The same user space, shifted to the layer's corner, and the same clip.
    cairo_matrix_t shifted = user;
    shifted.x0 -= ix;
    shifted.y0 -= iy;
    cairo_set_matrix(inner, &shifted);
    cairo_new_path(inner);
    for (int i = 0; i < rects->num_rectangles; ++i) {
        const cairo_rectangle_t& r = rects->rectangles[i];
        cairo_rectangle(inner, r.x, r.y, r.width, r.height);
    }
    cairo_clip(inner);
    cairo_rectangle_list_destroy(rects);
    layer.outer = m_cr;
    layer.x = ix;
    layer.y = iy;
    m_cr = inner;
    return true;
}

void Canvas::endTransparencyLayer()
{
    if (m_layers.empty())
        return;
    Layer layer = m_layers.back();
    m_layers.pop_back();
    if (layer.outer) {
        cairo_destroy(m_cr);
        m_cr = layer.outer;
        cairo_surface_flush(layer.surface);
        cairo_save(m_cr);
        cairo_identity_matrix(m_cr);
        cairo_set_source_surface(m_cr, layer.surface, layer.x, layer.y);
        cairo_paint_with_alpha(m_cr, layer.alpha);
        cairo_restore(m_cr);
        cairo_surface_destroy(layer.surface);
    } else {
        cairo_pop_group_to_source(m_cr);
        cairo_paint_with_alpha(m_cr, layer.alpha);
    }
    if (layer.bounded)
        cairo_restore(m_cr);
}

Bitmap& Canvas::LayerStore::pixels(std::size_t depth, int width, int height)
{
    if (m_bitmaps.size() <= depth)
        m_bitmaps.resize(depth + 1);
    Bitmap& held = m_bitmaps[depth];
    if (held.width < width || held.height < height)
        held = Bitmap::make(std::max(held.width, width), std::max(held.height, height));
    return held;
}

std::size_t Canvas::LayerStore::bytesHeld() const
{
    std::size_t bytes = 0;
    for (const Bitmap& b : m_bitmaps)
        bytes += b.pixels.size();
    return bytes;
}

Size Canvas::targetPixelSize() const
{
    cairo_surface_t* target = cairo_get_group_target(m_cr);
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return {};
    return {static_cast<double>(cairo_image_surface_get_width(target)), static_cast<double>(cairo_image_surface_get_height(target))};
}

void Canvas::fillRect(const Rect& r, const Color& c)
{
    if (c.isClear())
        return;
    setSource(m_cr, c);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_fill(m_cr);
}

void Canvas::strokeRect(const Rect& r, const Color& c, double lineWidth)
{
    if (c.isClear() || lineWidth <= 0)
        return;
    setSource(m_cr, c);
    cairo_set_line_width(m_cr, lineWidth);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_stroke(m_cr);
}

void Canvas::fillRoundedRect(const Rect& r, double radius, const Color& c)
{
    if (radius <= 0)
        return fillRect(r, c);
    fillPath(Path::roundedRect(r, radius), c);
}

void Canvas::strokeRoundedRect(const Rect& r, double radius, const Color& c, double lineWidth)
{
    strokePath(Path::roundedRect(r, radius), c, lineWidth);
}

void Canvas::fillEllipse(const Rect& r, const Color& c) { fillPath(Path::ellipse(r), c); }

void Canvas::fillPath(const Path& p, const Color& c)
{
    if (c.isClear())
        return;
    setSource(m_cr, c);
    appendPath(m_cr, p);
    cairo_fill(m_cr);
}

void Canvas::strokePath(const Path& p, const Color& c, double lineWidth, LineCap cap, LineJoin join)
{
    if (c.isClear() || lineWidth <= 0)
        return;
    setSource(m_cr, c);
    cairo_set_line_width(m_cr, lineWidth);
    cairo_set_line_cap(m_cr, cap == LineCap::Round ? CAIRO_LINE_CAP_ROUND : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(m_cr, join == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
    appendPath(m_cr, p);
    cairo_stroke(m_cr);
}

void Canvas::strokeDashedPath(const Path& p, const Color& c, double lineWidth, const std::vector<double>& dashes, double phase,
    LineCap cap, LineJoin join)
{
    bool usable = !dashes.empty();
    bool anyLength = false;
    for (double d : dashes) {
        if (!(d >= 0) || !std::isfinite(d))
            usable = false;
        anyLength = anyLength || d > 0;
    }
    // Cairo refuses a pattern of zeros (and would stay in an error state): stroke solid instead.
    if (!usable || !anyLength || !std::isfinite(phase))
        return strokePath(p, c, lineWidth, cap, join);
    cairo_save(m_cr);
    cairo_set_dash(m_cr, dashes.data(), static_cast<int>(dashes.size()), phase);
    strokePath(p, c, lineWidth, cap, join);
    cairo_restore(m_cr);
}

void Canvas::drawLine(Point a, Point b, const Color& c, double lineWidth)
{
    Path p;
    p.moveTo(a);
    p.lineTo(b);
    strokePath(p, c, lineWidth);
}

void Canvas::fill(const Color& c)
{
    cairo_save(m_cr);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    setSource(m_cr, c);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

void Canvas::drawImage(const Image& image, const Rect& dest, double alpha, std::size_t frame)
{
    if (image.isResizable() && image.size() != dest.size)
        return drawResizable(image, dest, alpha, frame);
    if (m_useDisplayCopies && !image.isResizable() && !dest.isEmpty() && alpha > 0) {
        // The device pixels the picture covers (a rotation keeps the lengths).
        double wx = dest.width(), wy = 0, hx = 0, hy = dest.height();
        cairo_user_to_device_distance(m_cr, &wx, &wy);
        cairo_user_to_device_distance(m_cr, &hx, &hy);
        const double w = std::hypot(wx, wy), h = std::hypot(hx, hy);
        if (w < 1e6 && h < 1e6) {
            const int pw = static_cast<int>(std::lround(w)), ph = static_cast<int>(std::lround(h));
            bool coming = false;
            if (auto copy = DisplayCopyStore::forDrawing(image, pw, ph, m_displayCopyLanded, &coming)) {
                // At one copy pixel a device pixel Cairo draws it unfiltered when it lies on whole
                // pixels, and with the cheap bilinear filter in between (during a drag).
                cairo_support::paintBitmap(m_cr, copy->frames[frame < copy->frames.size() ? frame : 0], dest, alpha);
                return;
            }
            if (coming) {
                // The copy is being made: the few paints until it lands take the cheap filter
                // rather than a frame's worth of the main thread.
                const Bitmap& bitmap = image.frames()[frame < image.frames().size() ? frame : 0];
                cairo_support::paintBitmap(m_cr, bitmap, dest, alpha, CAIRO_FILTER_BILINEAR);
                return;
            }
        }
    }
    cairo_support::paintImage(m_cr, image, dest, alpha, frame);
}

void Canvas::useDisplayCopies(std::function<void()> landed)
{
    m_useDisplayCopies = true;
    m_displayCopyLanded = std::move(landed);
}

void Canvas::drawImage(const Image& image, const Rect& bounds, ContentMode mode, double alpha, std::size_t frame)
{
    drawImage(image, contentRect(mode, image.size(), bounds), alpha, frame);
}

void Canvas::drawImageTinted(const Image& image, const Rect& dest, const Color& tint, std::size_t frame)
{
    cairo_push_group(m_cr);
    drawImage(image, dest, 1.0, frame);
    cairo_pattern_t* mask = cairo_pop_group(m_cr);
    setSource(m_cr, tint);
    cairo_mask(m_cr, mask);
    cairo_pattern_destroy(mask);
}

void Canvas::drawResizable(const Image& image, const Rect& dest, double alpha, std::size_t frame)
{
    const Bitmap& bitmap = image.frames()[frame < image.frames().size() ? frame : 0];
    if (bitmap.isEmpty() || dest.isEmpty() || alpha <= 0)
        return;
    const double s = image.scale();
    const EdgeInsets caps = image.capInsets();
    Size src = image.size();

    // Source columns and rows in pixels, destination ones in points. Caps larger than the
    // destination shrink in proportion.
    double srcX[4] = {0, caps.left, src.width - caps.right, src.width};
    double srcY[4] = {0, caps.top, src.height - caps.bottom, src.height};
    double fx = std::min(1.0, dest.width() / std::max(caps.left + caps.right, 1e-9));
    double fy = std::min(1.0, dest.height() / std::max(caps.top + caps.bottom, 1e-9));
    double dstX[4] = {dest.minX(), dest.minX() + caps.left * fx, dest.maxX() - caps.right * fx, dest.maxX()};
    double dstY[4] = {dest.minY(), dest.minY() + caps.top * fy, dest.maxY() - caps.bottom * fy, dest.maxY()};

    cairo_surface_t* surface = cairo_support::surfaceFor(bitmap);
    // The group that takes the nine patches is as large as the clip: without this it would be
    // the whole list or screen (megabytes allocated, cleared and composited for one button's
    // background at every paint). Limited to the whole device pixels the picture touches, it
    // changes no pixel: the patches never reach past `dest`.
    cairo_save(m_cr);
    clipToDevicePixelsAround(dest);
    cairo_push_group(m_cr);
    // Caps that leave no middle (a top and bottom cap as tall as the picture together) stretch
    // the one row of pixels where they meet, so a destination taller than the picture is still
    // filled rather than left with a see-through band (and the same for columns).
    auto middleStrip = [](double capStart, int pixels, double& start, double& length) {
        if (length >= 0.5 || pixels <= 0)
            return;
        start = std::clamp(std::ceil(capStart) - 1, 0.0, static_cast<double>(pixels - 1));
        length = 1;
    };
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            double sx = srcX[col] * s, sy = srcY[row] * s;
            double sw = (srcX[col + 1] - srcX[col]) * s, sh = (srcY[row + 1] - srcY[row]) * s;
            double dx = dstX[col], dy = dstY[row];
            double dw = dstX[col + 1] - dstX[col], dh = dstY[row + 1] - dstY[row];
            if (col == 1 && dw > 0)
                middleStrip(srcX[1] * s, bitmap.width, sx, sw);
            if (row == 1 && dh > 0)
                middleStrip(srcY[1] * s, bitmap.height, sy, sh);
            if (sw < 0.5 || sh < 0.5 || dw <= 0 || dh <= 0)
                continue;
            cairo_surface_t* patch = cairo_surface_create_for_rectangle(surface, sx, sy, sw, sh);
            cairo_save(m_cr);
            cairo_rectangle(m_cr, dx, dy, dw, dh);
            cairo_clip(m_cr);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(patch);
            cairo_matrix_t m;
            bool tiled = image.resizingMode() == ResizingMode::Tile && (row == 1 || col == 1);
            double scaleX = tiled && col == 1 ? s : sw / dw;
            double scaleY = tiled && row == 1 ? s : sh / dh;
            cairo_matrix_init_scale(&m, scaleX, scaleY);
            cairo_matrix_translate(&m, -dx, -dy);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_pattern_set_extend(pattern, tiled ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
            cairo_set_source(m_cr, pattern);
            cairo_paint(m_cr);
            cairo_pattern_destroy(pattern);
            cairo_restore(m_cr);
            cairo_surface_destroy(patch);
        }
    }
    cairo_pop_group_to_source(m_cr);
    cairo_paint_with_alpha(m_cr, alpha);
    cairo_restore(m_cr);
    cairo_surface_destroy(surface);
}

bool Canvas::clipToDevicePixelsAround(const Rect& r, int margin)
{
    double xs[4] = {r.minX(), r.maxX(), r.maxX(), r.minX()}, ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(m_cr, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]);
        y0 = std::min(y0, ys[i]);
        x1 = std::max(x1, xs[i]);
        y1 = std::max(y1, ys[i]);
    }
    if (!(x1 - x0 < 1e7 && y1 - y0 < 1e7))
        return false; // not finite or absurdly large: leave the clip as it is
    x0 = std::floor(x0) - margin;
    y0 = std::floor(y0) - margin;
    x1 = std::ceil(x1) + margin;
    y1 = std::ceil(y1) + margin;
    cairo_matrix_t user;
    cairo_get_matrix(m_cr, &user);
    cairo_identity_matrix(m_cr);
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, x0, y0, x1 - x0, y1 - y0);
    cairo_set_matrix(m_cr, &user);
    cairo_clip(m_cr);
    return true;
}

void Canvas::drawText(const TextLayout& layout, Point origin) { layout.draw(m_cr, origin); }

void Canvas::drawText(const std::string& text, const Font& font, const Color& color, Point origin)
{
    TextLayout layout(text, font, color);
    layout.draw(m_cr, origin);
}

ImagePtr Canvas::makeImage(Size size, double scale, const std::function<void(Canvas&)>& draw)
{
    if (scale <= 0)
        scale = 1;
    int w = static_cast<int>(std::ceil(size.width * scale - 1e-6)), h = static_cast<int>(std::ceil(size.height * scale - 1e-6));
    Bitmap bitmap = Bitmap::make(w, h);
    if (bitmap.isEmpty())
        return nullptr;
    {
        Canvas canvas(bitmap, scale);
        draw(canvas);
    }
    return Image::make(std::move(bitmap), scale);
}

} // namespace kit
