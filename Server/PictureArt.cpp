/*
 * Draws small pictures with cairo from the kind and seed in a path such as "art/tpl/7.png", and
 * returns them as PNG or GIF bytes. artName decides which paths name a picture, and render picks
 * the painter for the kind; the painters take their choices from a Dice started with the seed, so
 * a path needs no stored image behind it. cachedRender puts a process-wide cache and a limited
 * number of drawing slots in front of render: look in the cache, wait for a slot, look again,
 * draw, store. The painters read the caption rectangles and photo sizes from the same PictureArt
 * methods that callers use, so the two agree.
 */
#include "Server/PictureArt.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/GifEncoder.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mirel::server {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Scrambles 64 bits so that neighbouring seeds give unrelated values. The arithmetic is unsigned,
// so it wraps by definition, and the addition keeps 0 from mapping to itself.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A small deterministic source of numbers for one picture.
class Dice {
public:
    explicit Dice(std::int64_t seed)
        : m_state(mix(static_cast<std::uint64_t>(seed)))
    {
    }
    double unit()
    {
        m_state = mix(m_state);
        // Shifting out 11 of the 64 bits leaves 53, as many as a double holds exactly, so the
        // result is at least 0 and below 1.
        return static_cast<double>(m_state >> 11) / static_cast<double>(1ULL << 53);
    }
    // Gives 0 to n - 1 for a positive n: a unit of 0.9 with n = 4 is 3.6, cut to 3. The modulo
    // keeps the result in range even if the product were rounded up to n.
    int below(int n) { return static_cast<int>(unit() * n) % n; }

private:
    std::uint64_t m_state;
};

// Each component runs from 0 to 1, as cairo expects.
struct Rgb {
    double r, g, b;
};

// Takes a non-negative hue in turns, so 1.1 is the same colour as 0.1 and callers may add to a hue
// without wrapping it. The hue picks one of six sectors and f is the position inside it: hsv(0.5,
// 1, 1) gives sector 3 with f = 0, p = 0 and q = 1, which is cyan (0, 1, 1).
Rgb hsv(double h, double s, double v)
{
    h = std::fmod(h, 1.0) * 6;
    int i = static_cast<int>(h);
    double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i % 6) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

void setColor(cairo_t* cr, Rgb c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Takes exactly one number from the dice. Taking more or fewer here would shift what the caller
// draws next and so change the pictures of existing seeds.
void gradientBackground(cairo_t* cr, int w, int h, Dice& dice)
{
    double hue = dice.unit();
    Rgb a = hsv(hue, 0.35, 0.98), b = hsv(hue + 0.12, 0.55, 0.85);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, w, h);
    cairo_pattern_add_color_stop_rgb(pattern, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(pattern, 1, b.r, b.g, b.b);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    // The context holds its own reference to the pattern, so this drops only the one made here.
    cairo_pattern_destroy(pattern);
}

// A round reaction face: mood picks the eyes and the mouth; open (0..1) opens the mouth.
void drawFace(cairo_t* cr, double cx, double cy, double r, int mood, double open, Rgb skin)
{
    cairo_save(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    setColor(cr, skin);
    // Keeps the circle as the current path so that the stroke below can outline it.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, r * 0.06);
    // This dark colour stays the source for the eyes and the mouth as well.
    cairo_set_source_rgb(cr, 0.15, 0.12, 0.1);
    cairo_stroke(cr);

    double ex = r * 0.38, ey = r * 0.22, er = r * 0.12;
    cairo_set_line_width(cr, r * 0.07);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int side : {-1, 1}) {
        double x = cx + side * ex, y = cy - ey;
        switch (mood % 4) {
        case 0: // happy: closed arcs
            cairo_new_sub_path(cr);
            // In cairo y grows downwards and angles run clockwise on screen, so 1.1 pi to 1.9 pi
            // is the upper part of the circle and the eye curves upwards.
            cairo_arc(cr, x, y + er * 0.4, er, kPi * 1.1, kPi * 1.9);
            cairo_stroke(cr);
            break;
        case 1: // surprised: round eyes
            cairo_arc(cr, x, y, er * 1.1, 0, 2 * kPi);
            cairo_fill(cr);
            break;
        case 2: // cross: slanted brows over dots
            // The side sign mirrors the slant so that both brows drop towards the nose: for the
            // left eye the outer end is 2.4 er above y and the inner end 0.8 er above it.
            cairo_move_to(cr, x - er * 1.3, y - er * 1.6 + side * er * 0.8);
            cairo_line_to(cr, x + er * 1.3, y - er * 1.6 - side * er * 0.8);
            cairo_stroke(cr);
            cairo_arc(cr, x, y + er * 0.3, er * 0.7, 0, 2 * kPi);
            cairo_fill(cr);
            break;
        default: // sleepy: flat lines
            cairo_move_to(cr, x - er * 1.2, y);
            cairo_line_to(cr, x + er * 1.2, y);
            cairo_stroke(cr);
            break;
        }
    }

    double my = cy + r * 0.38, mw = r * 0.45;
    switch (mood % 4) {
    case 0:
        cairo_new_sub_path(cr);
        // The lower part of a circle, which makes a smile; the cross mouth below uses the upper
        // part of one instead.
        cairo_arc(cr, cx, my - r * 0.15, mw, kPi * 0.15, kPi * 0.85);
        cairo_stroke(cr);
        break;
    case 1:
        cairo_save(cr);
        cairo_translate(cr, cx, my);
        // Squashes the circle into an ellipse. The 0.4 keeps the mouth visible when open is 0; at
        // 1 it is 1.4 times as tall as it is wide.
        cairo_scale(cr, 1.0, 0.4 + open);
        cairo_arc(cr, 0, 0, mw * 0.45, 0, 2 * kPi);
        // cairo transforms points as they are added, so the ellipse keeps its shape after the
        // restore, which does not touch the path.
        cairo_restore(cr);
        cairo_fill(cr);
        break;
    case 2:
        cairo_new_sub_path(cr);
        cairo_arc(cr, cx, my + r * 0.25, mw * 0.8, kPi * 1.2, kPi * 1.8);
        cairo_stroke(cr);
        break;
    default:
        cairo_move_to(cr, cx - mw * 0.6, my);
        cairo_line_to(cr, cx + mw * 0.6, my + open * r * 0.1);
        cairo_stroke(cr);
        break;
    }
    cairo_restore(cr);
}

// A light band for black captions; a dark one for the white-text styles, whose captions would
// vanish on a light band.
void captionBand(cairo_t* cr, const std::array<int, 4>& rect, bool dark)
{
    // The rectangle is left, top, right, bottom, not a width and height.
    double x = rect[0], y = rect[1], w = rect[2] - rect[0], h = rect[3] - rect[1], r = 10;
    cairo_new_sub_path(cr);
    // cairo joins each arc to the end of the one before with a straight line, so four corner arcs
    // and the closing line make the whole rounded outline.
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    if (dark)
        cairo_set_source_rgba(cr, 0.1, 0.1, 0.12, 0.72);
    else
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_fill(cr);
}

using Painter = std::function<void(cairo_t*, int w, int h)>;

// The caller owns the returned surface and must destroy it.
cairo_surface_t* paint(int w, int h, const Painter& painter)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    painter(cr, w, h);
    cairo_destroy(cr);
    // Finishes pending drawing, which cairo requires before the pixels are read directly, as
    // bitmapOf does.
    cairo_surface_flush(surface);
    return surface;
}

// The callback appends each chunk as cairo produces it. If nothing is written the string stays
// empty, which render turns into no picture.
std::string encodePng(cairo_surface_t* surface)
{
    std::string out;
    cairo_surface_write_to_png_stream(surface, [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }, &out);
    return out;
}

kit::Bitmap bitmapOf(cairo_surface_t* surface)
{
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    kit::Bitmap bitmap = kit::Bitmap::make(w, h);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Copied row by row because the surface's stride may differ from the bitmap's. A pixel is 4
    // bytes in ARGB32.
    for (int y = 0; y < h; ++y)
        std::memcpy(bitmap.row(y), data + static_cast<size_t>(y) * stride, static_cast<size_t>(w) * 4);
    return bitmap;
}

std::string encodeGif(const std::vector<cairo_surface_t*>& frames, double delaySeconds)
{
    std::vector<kit::Bitmap> bitmaps;
    for (cairo_surface_t* frame : frames)
        bitmaps.push_back(bitmapOf(frame));
    auto gif = kit::GifEncoder::encode(bitmaps, std::vector<double>(bitmaps.size(), delaySeconds), 0);
    // A failed encoding becomes an empty string, the same sign of failure as in encodePng.
    return gif ? *gif : std::string();
}

Rgb skinFor(Dice& dice)
{
    static const Rgb skins[] = {{1.0, 0.86, 0.35}, {0.98, 0.98, 0.96}, {1.0, 0.8, 0.7}, {0.75, 0.9, 1.0}};
    return skins[dice.below(4)];
}

std::string templatePng(std::int64_t seed, int size, bool darkBand)
{
    auto band = PictureArt::templateCaptionRect(seed);
    cairo_surface_t* s = paint(size, size, [&](cairo_t* cr, int w, int h) {
        // Everything is laid out on a 400 by 400 canvas, the units of templateCaptionRect, and
        // scaled to the wanted size: a 160 pixel thumbnail uses k = 0.4.
        double k = w / 400.0;
        cairo_scale(cr, k, k);
        Dice dice(seed);
        gradientBackground(cr, 400, 400, dice);
        bool bandAtTop = band[1] < 200;
        // The face keeps clear of the band: with the band at 12 to 100 it spans 125 to 365, and
        // with the band at 300 to 388 it spans 35 to 275.
        drawFace(cr, 200, bandAtTop ? 245 : 155, 120, dice.below(4), 0.3, skinFor(dice));
        captionBand(cr, band, darkBand);
    });
    std::string png = encodePng(s);
    cairo_surface_destroy(s);
    return png;
}

std::string animatedGif(std::int64_t seed, int size, bool darkBand)
{
    // Mood and skin are chosen once, outside the loop, so that the face stays the same from frame
    // to frame.
    Dice base(seed);
    double hueSeed = base.unit();
    int mood = base.below(4);
    Rgb skin = skinFor(base);
    auto band = PictureArt::animatedCaptionRect();
    std::vector<cairo_surface_t*> frames;
    for (int i = 0; i < 8; ++i) {
        frames.push_back(paint(size, size, [&](cairo_t* cr, int w, int h) {
            double k = w / 240.0;
            cairo_scale(cr, k, k);
            // Starts afresh with the same seed in each frame; otherwise the background colour
            // would jump during the animation.
            Dice dice(static_cast<std::int64_t>(hueSeed * 1e9));
            gradientBackground(cr, 240, 240, dice);
            // The 8 frames cover one full turn, so the last leads smoothly back to the first.
            // Frame 0 has the face at (120, 95) with open 0.5; frame 2 has it at (130, 87) with
            // open 1; frame 6 has it at (110, 87) with open 0.
            double phase = 2 * kPi * i / 8;
            drawFace(cr, 120 + 10 * std::sin(phase), 95 - 8 * std::fabs(std::sin(phase)), 70, mood,
                0.5 + 0.5 * std::sin(phase), skin);
            captionBand(cr, band, darkBand);
        }));
    }
    std::string gif = encodeGif(frames, 0.1);
    for (auto* f : frames)
        cairo_surface_destroy(f);
    return gif;
}

std::string avatarPng(std::int64_t seed)
{
    cairo_surface_t* s = paint(96, 96, [&](cairo_t* cr, int, int) {
        Dice dice(seed);
        setColor(cr, hsv(dice.unit(), 0.45, 0.9));
        cairo_paint(cr);
        drawFace(cr, 48, 52, 34, dice.below(4), 0.2, skinFor(dice));
    });
    std::string png = encodePng(s);
    cairo_surface_destroy(s);
    return png;
}

std::string patternPng(std::int64_t seed, int size)
{
    cairo_surface_t* s = paint(size, size, [&](cairo_t* cr, int w, int h) {
        Dice dice(seed);
        gradientBackground(cr, w, h, dice);
        Rgb stripe = hsv(dice.unit(), 0.3, 1.0);
        cairo_set_line_width(cr, w / 14.0);
        // Each stripe runs down and to the right, so starting at -w is what fills the lower left
        // corner. At size 300 they start 60 apart. The integer step w / 5 needs a width of at
        // least 5, or the loop would not advance.
        for (int i = -w; i < 2 * w; i += w / 5) {
            cairo_move_to(cr, i, 0);
            cairo_line_to(cr, i + h, h);
        }
        setColor(cr, stripe, 0.35);
        // The stripes are stroked as one path, so the transparent colour is laid down once and
        // does not build up.
        cairo_stroke(cr);
        drawFace(cr, w / 2.0, h / 2.0, w * 0.28, dice.below(4), 0.2, skinFor(dice));
    });
    std::string png = encodePng(s);
    cairo_surface_destroy(s);
    return png;
}

std::string photoPng(std::int64_t seed)
{
    auto size = PictureArt::photoSize(seed);
    cairo_surface_t* s = paint(size[0], size[1], [&](cairo_t* cr, int w, int h) {
        Dice dice(seed);
        gradientBackground(cr, w, h, dice);
        for (int i = 0; i < 6; ++i) {
            setColor(cr, hsv(dice.unit(), 0.5, 1.0), 0.5);
            cairo_arc(cr, dice.unit() * w, dice.unit() * h, 8 + dice.unit() * w * 0.12, 0, 2 * kPi);
            cairo_fill(cr);
        }
        // Measured on the shorter side so that the face fits every photo shape: 300 by 220 gives a
        // radius of 70.4.
        double r = std::min(w, h) * 0.32;
        drawFace(cr, w / 2.0, h / 2.0, r, dice.below(4), dice.unit(), skinFor(dice));
    });
    std::string png = encodePng(s);
    cairo_surface_destroy(s);
    return png;
}

// The whole text must be a number: trailing characters, empty text and values too large for 64
// bits are refused. A leading minus is accepted.
bool parseSeed(std::string_view text, std::int64_t& seed)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seed);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

// In the units of the 400 by 400 canvas, as left, top, right, bottom. Comparing with 0 rather than
// 1 also catches negative odd seeds, since -3 % 2 is -1.
std::array<int, 4> PictureArt::templateCaptionRect(std::int64_t seed)
{
    // Odd seeds leave the band at the top, even ones at the bottom.
    if (seed % 2 != 0)
        return {20, 12, 380, 100};
    return {20, 300, 380, 388};
}

// In the units of the 240 by 240 canvas. The face in animatedGif reaches down to 165 at most, so
// it stays above this band.
std::array<int, 4> PictureArt::animatedCaptionRect()
{
    return {12, 178, 228, 230};
}

std::array<int, 2> PictureArt::photoSize(std::int64_t seed)
{
    static const std::array<int, 2> sizes[] = {{300, 300}, {300, 400}, {300, 220}, {300, 500}, {240, 320}, {320, 240}};
    // The mixed value is unsigned, so the index is within 0 to 5 for negative seeds too. photoPng
    // asks here for its size, and reordering the table would reshape existing photos.
    return sizes[mix(static_cast<std::uint64_t>(seed)) % 6];
}

namespace {

// The picture an art path names: its kind, seed and extension, when the path is one of the
// kinds below.
struct ArtName {
    // kind and ext point into the path given to artName and are valid only as long as that text
    // is.
    std::string_view kind;
    std::int64_t seed = 0;
    std::string_view ext;
};

// Splits at the first slash after the prefix and at the last dot: "art/tpl/7.png" gives kind
// "tpl", seed 7 and ext "png". The kind and extension must match as a pair, so "art/tpl/7.gif" is
// refused.
std::optional<ArtName> artName(std::string_view path)
{
    static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
        {"tpl", "png"}, {"thumb", "png"}, {"anim", "gif"}, {"animthumb", "gif"}, {"animthumb", "png"},
        {"face", "png"}, {"cover", "png"}, {"label", "png"}, {"photo", "png"}, {"photo", "gif"},
        {"tpldark", "png"}, {"thumbdark", "png"}, {"animdark", "gif"}, {"animthumbdark", "gif"}, {"animthumbdark", "png"},
    };
    if (!path.starts_with("art/"))
        return std::nullopt;
    path.remove_prefix(4);
    auto slash = path.find('/');
    auto dot = path.rfind('.');
    // A dot before the slash would make the length of the seed text below wrap around.
    if (slash == std::string_view::npos || dot == std::string_view::npos || dot < slash)
        return std::nullopt;
    ArtName name;
    name.kind = path.substr(0, slash);
    name.ext = path.substr(dot + 1);
    // One spelling per picture: the seed as it is written back ("7", never "07" or "+7"), so a
    // picture cannot be named (blocked, kept) under endless names.
    const std::string_view seed = path.substr(slash + 1, dot - slash - 1);
    if (!parseSeed(seed, name.seed) || seed != std::to_string(name.seed))
        return std::nullopt;
    for (auto& [kind, ext] : kKinds) {
        if (kind == name.kind && ext == name.ext)
            return name;
    }
    return std::nullopt;
}

} // namespace

bool PictureArt::exists(std::string_view path)
{
    return artName(path).has_value();
}

std::optional<ServedPicture> PictureArt::render(std::string_view path)
{
    auto name = artName(path);
    if (!name)
        return std::nullopt;
    std::string_view kind = name->kind, ext = name->ext;
    std::int64_t seed = name->seed;

    auto png = [](std::string bytes) -> std::optional<ServedPicture> {
        if (bytes.empty())
            return std::nullopt;
        return ServedPicture{std::move(bytes), "image/png"};
    };
    auto gif = [](std::string bytes) -> std::optional<ServedPicture> {
        if (bytes.empty())
            return std::nullopt;
        return ServedPicture{std::move(bytes), "image/gif"};
    };
    // Templates whose captions are white are served under the same kinds with "dark" appended.
    const bool darkBand = kind.ends_with("dark");
    if (darkBand)
        kind.remove_suffix(4);
    if (kind == "tpl")
        return png(templatePng(seed, 400, darkBand));
    if (kind == "thumb")
        return png(templatePng(seed, 160, darkBand));
    if (kind == "anim")
        return gif(animatedGif(seed, 240, darkBand));
    // Must come before the plain "animthumb" test, which takes the PNG form.
    if (kind == "animthumb" && ext == "gif")
        return gif(animatedGif(seed, 120, darkBand));
    if (kind == "animthumb")
        return png(templatePng(seed, 120, darkBand));
    if (kind == "face")
        return png(avatarPng(seed));
    if (kind == "cover")
        return png(patternPng(seed, 300));
    if (kind == "label")
        return png(patternPng(seed, 200));
    if (kind == "photo" && ext == "png")
        return png(photoPng(seed));
    // Of the pairs artName lets through, only "photo" with "gif" gets this far. A kind added to
    // its table without a branch above would also end up here as a GIF.
    return gif(animatedGif(seed, 200, false));
}

namespace {

// Recently drawn pictures, the least recently served dropped first once either bound is passed.
class RenderCache {
public:
    static constexpr std::size_t kMaxPictures = 2000;
    static constexpr std::size_t kMaxBytes = 32 * 1024 * 1024;

    // Returns a shared pointer, so a picture found here stays valid even if it is dropped from the
    // cache straight after.
    std::shared_ptr<const ServedPicture> find(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(path);
        if (it == m_entries.end())
            return nullptr;
        // Moves the entry to the front without copying; a splice keeps list iterators valid, so
        // the stored position still fits.
        m_order.splice(m_order.begin(), m_order, it->second.position);
        return it->second.picture;
    }

    // The picture must not be null. Two requests may have drawn the same path at the same time;
    // the first one stored stays, and its bytes are counted once.
    void add(const std::string& path, std::shared_ptr<const ServedPicture> picture)
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.contains(path))
            return;
        m_order.push_front(path);
        // The size has to be read before the picture is moved into its entry.
        m_bytes += picture->bytes.size();
        m_entries.emplace(path, Entry{std::move(picture), m_order.begin()});
        // Drops from the back until both bounds hold. A single picture above the byte bound would
        // itself be dropped again, leaving the cache empty.
        while (!m_order.empty() && (m_entries.size() > kMaxPictures || m_bytes > kMaxBytes)) {
            auto it = m_entries.find(m_order.back());
            m_bytes -= it->second.picture->bytes.size();
            m_entries.erase(it);
            m_order.pop_back();
        }
    }

private:
    struct Entry {
        std::shared_ptr<const ServedPicture> picture;
        // The path's node in m_order, so that find can move it without searching the list.
        std::list<std::string>::iterator position;
    };
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_entries;
    std::list<std::string> m_order; // most recently served first
    std::size_t m_bytes = 0;
};

// Drawing is the one costly thing the server does, and any seed makes a new picture: at most
// this many draw at once, so a stream of fresh seeds cannot take every core from the API.
class RenderSlots {
public:
    // Half the usable processors but at least one: 8 give 4 slots, and 1 gives 1 rather than 0.
    RenderSlots()
        : m_free(std::max(1u, kit::usableProcessorCount() / 2))
    {
    }

    // Waits up to the given time and returns false if no slot came free. Call release once for
    // each true, and not after a false.
    bool acquire(double seconds)
    {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_free > 0; }))
            return false;
        --m_free;
        return true;
    }

    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_free;
        }
        // Notified after the lock is gone, so the woken thread does not have to wait for it.
        m_cv.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned m_free;
};

// One cache for the whole process, made on first use; the language makes that first use
// thread-safe.
RenderCache& renderCache()
{
    static RenderCache cache;
    return cache;
}

RenderSlots& renderSlots()
{
    static RenderSlots slots;
    return slots;
}

} // namespace

// An empty result has two meanings that busy tells apart: true means no slot came free in time and
// a later try may work, false means the path names no picture or drawing failed. busy may be null.
std::optional<ServedPicture> PictureArt::cachedRender(const std::string& path, bool* busy)
{
    if (busy)
        *busy = false;
    // Checked before anything else, so a path that names no picture never waits for or takes a
    // slot.
    if (!exists(path))
        return std::nullopt;
    // A cached picture is served without a slot, so it does not have to wait behind pictures being
    // drawn.
    if (auto picture = renderCache().find(path))
        return *picture;
    if (!renderSlots().acquire(kRenderWaitSeconds)) {
        if (busy)
            *busy = true;
        return std::nullopt;
    }
    // Another request may have drawn it while this one waited.
    auto picture = renderCache().find(path);
    if (!picture) {
        if (auto drawn = render(path))
            picture = std::make_shared<const ServedPicture>(std::move(*drawn));
    }
    renderSlots().release();
    if (!picture)
        return std::nullopt;
    // Reached only with a picture, so failures are not cached and the next request tries again. A
    // picture found on the second look is already stored, and add leaves it as it is.
    renderCache().add(path, picture);
    return *picture;
}

} // namespace mirel::server
