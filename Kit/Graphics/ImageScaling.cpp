#include "Kit/Graphics/ImageScaling.h"

#include <cairo.h>

namespace kit {

Bitmap scaleBitmap(const Bitmap& source, int width, int height)
{
    if (source.isEmpty() || width <= 0 || height <= 0)
        return {};
    Bitmap out = Bitmap::make(width, height);
    cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<unsigned char*>(source.pixels.data()), CAIRO_FORMAT_ARGB32,
        source.width, source.height, source.stride);
    cairo_surface_t* dst = cairo_image_surface_create_for_data(out.pixels.data(), CAIRO_FORMAT_ARGB32, width, height, out.stride);
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, static_cast<double>(width) / source.width, static_cast<double>(height) / source.height);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(dst);
    cairo_surface_destroy(dst);
    cairo_surface_destroy(src);
    return ok ? out : Bitmap{};
}

} // namespace kit
