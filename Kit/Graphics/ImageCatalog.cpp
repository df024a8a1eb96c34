#include "Kit/Graphics/ImageCatalog.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace kit {

namespace fs = std::filesystem;

namespace {

// Resource names are relative paths made of safe components ("KXFramework.bundle/hud-failed").
bool isSafeResourceName(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!isSafeFileName(part))
            return false;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return true;
}

ImagePtr imageFromSurface(cairo_surface_t* surface, double scale)
{
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    Bitmap bitmap = Bitmap::make(w, h);
    if (bitmap.isEmpty())
        return nullptr;
    // Cairo's PNG reader gives ARGB32 or RGB24; both have the same memory layout, but RGB24's
    // unused byte must become opaque alpha.
    bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        std::memcpy(bitmap.row(y), data + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
        if (opaque)
            for (int x = 0; x < w; ++x)
                bitmap.row(y)[x * 4 + 3] = 0xFF;
    }
    return Image::make(std::move(bitmap), scale);
}

ImagePtr renderHandle(RsvgHandle* handle, double scale)
{
    gdouble w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w <= 0 || h <= 0) {
        RsvgRectangle ink, logical;
        if (!rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr))
            return nullptr;
        w = logical.width;
        h = logical.height;
    }
    if (w <= 0 || h <= 0 || w * scale > 8192 || h * scale > 8192)
        return nullptr;
    int pw = static_cast<int>(std::ceil(w * scale - 1e-6)), ph = static_cast<int>(std::ceil(h * scale - 1e-6));
    // Drawn straight into the picture's own pixels: a full-screen drawing would otherwise fill
    // two fresh buffers of its size and copy one into the other, which costs a start-up dearly.
    Bitmap bitmap = Bitmap::make(pw, ph);
    if (bitmap.isEmpty() || cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw) != bitmap.stride)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(bitmap.pixels.data(), CAIRO_FORMAT_ARGB32, pw, ph, bitmap.stride);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    RsvgRectangle viewport {0, 0, w, h};
    GError* error = nullptr;
    bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (error)
        g_error_free(error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return ok ? Image::make(std::move(bitmap), scale) : nullptr;
}

// Renders what librsvg made of a drawing and lets go of it: the handle is null and the error
// set when the drawing could not be read.
ImagePtr renderLoadedSvg(RsvgHandle* handle, GError* error, double scale)
{
    if (error)
        g_error_free(error);
    if (!handle)
        return nullptr;
    ImagePtr image = renderHandle(handle, scale);
    g_object_unref(handle);
    return image;
}

} // namespace

ImagePtr Image::named(std::string_view name) { return ImageCatalog::shared().imageNamed(name); }

ImageCatalog& ImageCatalog::shared()
{
    static ImageCatalog catalog;
    return catalog;
}

void ImageCatalog::setDefaultScale(double scale)
{
    std::lock_guard lock(m_mutex);
    m_scale = scale > 0 ? scale : 1;  // NaN gives 1 as well
}

double ImageCatalog::defaultScale() const
{
    std::lock_guard lock(m_mutex);
    return m_scale;
}

void ImageCatalog::clearCache()
{
    std::lock_guard lock(m_mutex);
    m_cache.clear();
}

ImagePtr ImageCatalog::imageNamed(std::string_view name) { return imageNamed(name, defaultScale()); }

ImagePtr ImageCatalog::imageNamed(std::string_view name, double scale)
{
    // Written so that a NaN scale is refused too.
    if (!isSafeResourceName(name) || !(scale > 0))
        return nullptr;
    std::pair<std::string, long> key {std::string(name), std::lround(scale * 100)};
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_cache.find(key); it != m_cache.end())
            return it->second;
    }
    // Drawn without the lock: a worker drawing pictures ahead must not keep the main thread
    // waiting for one already made. Two threads drawing the same picture keep the first.
    ImagePtr image = load(key.first, scale);
    std::lock_guard lock(m_mutex);
    return m_cache.emplace(std::move(key), std::move(image)).first->second;
}

ImagePtr ImageCatalog::load(const std::string& name, double scale)
{
    fs::path base = Paths::resources() / "Images";
    fs::path file = base / name;
    fs::path svg = file;
    svg.replace_extension(".svg");
    std::error_code ec;
    if (fs::is_regular_file(svg, ec)) {
        GError* error = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_file(svg.c_str(), &error);
        return renderLoadedSvg(handle, error, scale);
    }
    if (file.extension() == ".png" && fs::is_regular_file(file, ec)) {
        cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
        // A PNG made for the screen carries its own pixels; it is taken at the asked scale.
        ImagePtr image = imageFromSurface(surface, scale);
        cairo_surface_destroy(surface);
        return image;
    }
    return nullptr;
}

ImagePtr ImageCatalog::renderSvg(std::string_view svg, double scale)
{
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
    return renderLoadedSvg(handle, error, scale);
}

} // namespace kit
