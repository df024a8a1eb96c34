/*
 * Keeps drawing as a Cairo recording surface and replays it into bitmaps on request. record runs
 * the draw function once and hands the finished surface to a shared object, which releases it when
 * destroyed. inkArea bounds what was drawn in whole pixels, and its result can go straight to
 * render, which replays just that part.
 */
#include "Kit/Graphics/RecordedDrawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace kit {

std::shared_ptr<const RecordedDrawing> RecordedDrawing::record(int width, int height, double scale, const std::function<void(Canvas&)>& draw)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const cairo_rectangle_t extents {0, 0, static_cast<double>(width), static_cast<double>(height)};
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    {
        cairo_t* cr = cairo_create(surface);
        // A scale of zero or less is taken as 1, since Cairo cannot draw through a matrix that has
        // no inverse.
        cairo_scale(cr, scale > 0 ? scale : 1, scale > 0 ? scale : 1);
        {
            // The inner scope ends the canvas before the context it draws through is destroyed.
            Canvas canvas(cr);
            draw(canvas);
        }
        cairo_destroy(cr);
    }

    std::shared_ptr<RecordedDrawing> drawing(new RecordedDrawing());
    drawing->m_surface = surface;
    drawing->m_width = width;
    drawing->m_height = height;
    return drawing;
}

RecordedDrawing::~RecordedDrawing()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

RecordedDrawing::Area RecordedDrawing::inkArea() const
{
    double x = 0, y = 0, w = 0, h = 0;
    cairo_recording_surface_ink_extents(m_surface, &x, &y, &w, &h);
    if (!(w > 0 && h > 0))
        return {};
    // Rounded outward so partly covered pixels count: ink from 2.3 to 6.4 gives x0 = 2 and x1 = 7,
    // five pixels wide.
    const int x0 = std::clamp(static_cast<int>(std::floor(x)), 0, m_width), y0 = std::clamp(static_cast<int>(std::floor(y)), 0, m_height);
    const int x1 = std::clamp(static_cast<int>(std::ceil(x + w)), 0, m_width), y1 = std::clamp(static_cast<int>(std::ceil(y + h)), 0, m_height);
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Bitmap RecordedDrawing::render(Area area) const
{
    const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    const int x1 = std::min(area.x + std::max(area.width, 0), m_width), y1 = std::min(area.y + std::max(area.height, 0), m_height);
    // An area that clipping would change is refused, not trimmed, so a non-empty result has
    // exactly the size asked for.
    if (x1 <= x0 || y1 <= y0 || x0 != area.x || y0 != area.y || x1 - x0 != area.width || y1 - y0 != area.height)
        return {};
    Bitmap bitmap = Bitmap::make(area.width, area.height);
    if (bitmap.isEmpty())
        return bitmap;
    cairo_surface_t* target = cairo_image_surface_create_for_data(bitmap.pixels.data(), CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height, bitmap.stride);
    cairo_t* cr = cairo_create(target);
    // Shifted by whole pixels only, so every pixel comes out as it would at its own place.
    cairo_set_source_surface(cr, m_surface, -area.x, -area.y);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    return bitmap;
}

} // namespace kit
