#pragma once

// Small bridges between the kit's graphics values and Cairo, shared by Canvas, TextLayout and
// the image helpers. Not part of the kit's public face.

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Graphics/Path.h"

#include <cairo.h>

namespace kit::cairo_support {

// A Cairo surface over a bitmap's pixels, without copying. The bitmap must outlive the surface;
// Cairo only reads it when the surface is used as a source.
inline cairo_surface_t* surfaceFor(const Bitmap& bitmap)
{
    return cairo_image_surface_create_for_data(const_cast<unsigned char*>(bitmap.pixels.data()), CAIRO_FORMAT_ARGB32,
        bitmap.width, bitmap.height, bitmap.stride);
}

inline void setSource(cairo_t* cr, const Color& c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha);
}

inline void appendPath(cairo_t* cr, const Path& path)
{
    for (auto& e : path.elements()) {
        switch (e.op) {
        case Path::Op::Move: cairo_move_to(cr, e.p[0].x, e.p[0].y); break;
        case Path::Op::Line: cairo_line_to(cr, e.p[0].x, e.p[0].y); break;
        case Path::Op::Curve: cairo_curve_to(cr, e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
        case Path::Op::Close: cairo_close_path(cr); break;
        }
    }
}

// Draws a bitmap stretched into `dest` (points, current user space). The good filter averages
// every source pixel a device pixel covers; the bilinear one reads four, which is cheap but
// grainy when the bitmap is made much smaller.
inline void paintBitmap(cairo_t* cr, const Bitmap& bitmap, const Rect& dest, double alpha = 1.0, cairo_filter_t filter = CAIRO_FILTER_GOOD)
{
    if (dest.isEmpty() || alpha <= 0 || bitmap.isEmpty())
        return;
    cairo_surface_t* surface = surfaceFor(bitmap);
    cairo_save(cr);
    cairo_rectangle(cr, dest.x(), dest.y(), dest.width(), dest.height());
    cairo_clip(cr);
    cairo_translate(cr, dest.x(), dest.y());
    cairo_scale(cr, dest.width() / bitmap.width, dest.height() / bitmap.height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, filter);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

// Draws one frame of an image stretched into `dest` (points, current user space).
inline void paintImage(cairo_t* cr, const Image& image, const Rect& dest, double alpha = 1.0, std::size_t frame = 0)
{
    paintBitmap(cr, image.frames()[frame < image.frames().size() ? frame : 0], dest, alpha);
}

} // namespace kit::cairo_support
