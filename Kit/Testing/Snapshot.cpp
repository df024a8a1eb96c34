/*
 * Renders windows to images, stores and loads images as PNG files, and compares colours and whole
 * pictures. Rendering and loading both yield an image, which the comparison functions read
 * straight from its bitmap. Those bytes are 32-bit pixels with colour premultiplied by alpha:
 * pixelAt() undoes that, while differenceRatio() compares the stored bytes as they are.
 */
#include "Kit/Testing/Snapshot.h"

#include "Kit/Graphics/CairoSupport.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kit::driver {

ImagePtr render(Window& window) { return Renderer::renderWindow(window, true); }

ImagePtr renderScreen()
{
    Renderer renderer;
    return renderer.screenImage();
}

bool writePng(const Image& image, const std::filesystem::path& path)
{
    cairo_surface_t* surface = cairo_support::surfaceFor(image.bitmap());
    bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

ImagePtr readPng(const std::filesystem::path& path, double scale)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed load through the surface's status, not a null pointer, and the error
    // surface is still released.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Draw it onto an ARGB32 bitmap: this takes care of RGB24 files too.
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    Bitmap bitmap = Bitmap::make(w, h);
    if (bitmap.isEmpty()) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_t* target = cairo_support::surfaceFor(bitmap);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // The target draws into the bitmap's own memory, so it is flushed and released before the
    // bitmap is moved into the image.
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    cairo_surface_destroy(surface);
    return Image::make(std::move(bitmap), scale);
}

Color pixelAt(const Image& image, Point p)
{
    const Bitmap& b = image.bitmap();
    // At scale 2, x 10.3 falls in pixel 20. Rounding down rather than towards zero turns -0.2 into
    // -1, which the range check rejects, instead of pixel 0.
    int x = static_cast<int>(std::floor(p.x * image.scale())), y = static_cast<int>(std::floor(p.y * image.scale()));
    if (x < 0 || y < 0 || x >= b.width || y >= b.height)
        return Color::clear();
    std::uint32_t px;
    std::memcpy(&px, b.row(y) + x * 4, 4);
    double a = ((px >> 24) & 0xFF) / 255.0;
    // A fully transparent pixel has no colour to recover, and dividing by its alpha would fail.
    if (a <= 0)
        return Color::clear();
    // A stored byte of 64 under alpha 128 gives 64/128, or 0.5. The cap catches a quotient pushed
    // above 1 by rounding.
    auto channel = [&](int shift) { return std::min(1.0, ((px >> shift) & 0xFF) / 255.0 / a); };
    return {channel(16), channel(8), channel(0), a};
}

bool colorsNear(const Color& a, const Color& b, double tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance
        && std::abs(a.a - b.a) <= tolerance;
}

double differenceRatio(const Image& a, const Image& b, int tolerance)
{
    const Bitmap& x = a.bitmap();
    const Bitmap& y = b.bitmap();
    if (x.width != y.width || x.height != y.height)
        return 1.0;
    std::size_t differing = 0;
    for (int row = 0; row < x.height; ++row) {
        const std::uint8_t* p = x.row(row);
        const std::uint8_t* q = y.row(row);
        for (int col = 0; col < x.width * 4; col += 4) {
            for (int c = 0; c < 4; ++c) {
                // The first channel beyond the tolerance settles it, so a pixel counts once
                // however many channels differ: 3 such pixels in a 10 by 10 picture give 0.03.
                if (std::abs(int(p[col + c]) - int(q[col + c])) > tolerance) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return static_cast<double>(differing) / (static_cast<double>(x.width) * x.height);
}

} // namespace kit::driver
