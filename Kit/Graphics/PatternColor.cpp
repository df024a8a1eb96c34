/*
 * Checks that a picture has pixels, then fills rectangles with it as a repeating Cairo pattern.
 */
#include "Kit/Graphics/PatternColor.h"

#include "Kit/Graphics/CairoSupport.h"
#include "Kit/Graphics/Canvas.h"

namespace kit {

std::shared_ptr<PatternColor> PatternColor::withPatternImage(ImagePtr image)
{
    if (!image || image->frames().empty() || image->bitmap().isEmpty())
        return nullptr;
    // The constructor is private, so std::make_shared could not call it.
    return std::shared_ptr<PatternColor>(new PatternColor(std::move(image)));
}

void PatternColor::fill(Canvas& canvas, const Rect& rect, double alpha) const
{
    if (rect.isEmpty() || alpha <= 0)
        return;
    const Bitmap& bitmap = m_image->bitmap();
    cairo_t* cr = canvas.cairo();
    cairo_surface_t* surface = cairo_support::surfaceFor(bitmap);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    // Pattern space is in pixels of the picture; one tile covers the picture's size in points.
    cairo_matrix_t matrix;
    // The matrix maps user space to pattern space: at scale 2, a 40-pixel-wide picture repeats
    // every 20 points.
    cairo_matrix_init_scale(&matrix, m_image->scale(), m_image->scale());
    cairo_pattern_set_matrix(pattern, &matrix);
    // The clip keeps the paint inside the rectangle; save and restore stop the clip and source
    // from leaking into later drawing.
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_clip(cr);
    cairo_set_source(cr, pattern);
    if (alpha >= 1)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
}

} // namespace kit
