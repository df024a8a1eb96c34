#include "Kit/UI/Views/Renderer.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/Font.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/Window.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace kit {

namespace {

std::atomic<std::uint64_t> g_generation {1};
// Bumped by changes that are no one view's: every renderer paints its whole screen next.
std::atomic<std::uint64_t> g_fullGeneration {1};

// At most this many damaged rectangles; more are merged into the ones they grow least.
constexpr std::size_t kMostDamageRects = 6;
// Two rectangles are painted as one when that paints at most this many pixels more.
constexpr long long kMergeSlackPixels = 64 * 64;
// Damage covering more of the screen than this is painted as the whole screen.
constexpr double kWholeScreenShare = 0.6;

PixelRect unite(const PixelRect& a, const PixelRect& b)
{
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

std::uint64_t mix(std::uint64_t key, std::uint64_t bits) { return (key ^ bits) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL; }

std::uint64_t mixAlpha(std::uint64_t key, double alpha)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &alpha, sizeof bits);
    return mix(key, bits);
}

bool sameTransform(const AffineTransform& a, const AffineTransform& b)
{
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

bool sameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

AffineTransform placement(const ViewPresentation& p)
{
    double bcx = p.bounds.x() + p.bounds.width() / 2, bcy = p.bounds.y() + p.bounds.height() / 2;
    return AffineTransform::translation(-bcx, -bcy).concat(p.transform).concat(AffineTransform::translation(p.center.x, p.center.y));
}

void drawShadow(Canvas& canvas, const View& view, const Rect& bounds)
{
    // A soft edge made of a few widening, fading outlines: close to a blurred shadow at a
    // fraction of the cost, and the same on every machine.
    double radius = view.shadowRadius();
    Rect base = bounds.offsetBy(view.shadowOffset().width, view.shadowOffset().height);
    int steps = std::max(1, static_cast<int>(std::ceil(radius)));
    double alpha = view.shadowOpacity() * view.shadowColor().a;
    for (int i = steps; i >= 1; --i) {
        double grow = radius * i / steps;
        double a = alpha * (1.0 - static_cast<double>(i - 1) / steps) / steps * 1.5;
        canvas.fillRoundedRect(base.insetBy(-grow, -grow), view.cornerRadius() + grow, view.shadowColor().withAlpha(std::min(1.0, a)));
    }
    canvas.fillRoundedRect(base, view.cornerRadius(), view.shadowColor().withAlpha(alpha));
}

void drawKeyboard(Canvas& canvas)
{
    Keyboard& keyboard = Keyboard::shared();
    Rect frame = keyboard.shownFrame();
    canvas.fillRect(frame, Color::rgb255(209, 213, 219));
    const Color ink = Color::rgb255(30, 30, 30);
    for (const auto& key : Keyboard::drawnKeys(frame)) {
        canvas.fillRoundedRect(key.frame, 4, Color::white());
        const Font font = Font::system(key.caption.size() == 1 ? 18 : 14);
        const Size size = TextLayout::singleLineSize(key.caption, font);
        canvas.drawText(key.caption, font, ink,
            {key.frame.midX() - size.width / 2, key.frame.midY() - size.height / 2});
    }
}

// Where `view` (presented with `bounds`) and its subviews can paint, in its bounds
// coordinates, or nothing when some part of it does not say.
std::optional<Rect> subtreePaintedArea(const View& view, const Rect& bounds, double now)
{
    Rect area = bounds; // the background and the border
    if (view.shadowOpacity() > 0) {
        const double grow = view.shadowRadius();
        area = area.united(bounds.offsetBy(view.shadowOffset().width, view.shadowOffset().height).insetBy(-grow, -grow));
    }
    // Its own drawing and its subviews' are clipped to the bounds.
    if (view.clipsToBounds())
        return area;
    auto own = view.paintedArea(bounds);
    if (!own)
        return std::nullopt;
    area = area.united(*own);
    for (auto& sub : view.subviews()) {
        if (sub->isHidden())
            continue;
        ViewPresentation p = sub->presentation(now);
        if (p.alpha <= 0.002)
            continue;
        auto inner = subtreePaintedArea(*sub, p.bounds, now);
        if (!inner)
            return std::nullopt;
        area = area.united(placement(p).apply(*inner));
    }
    return area;
}

} // namespace

void Renderer::setNeedsDisplay()
{
    ++g_fullGeneration;
    ++g_generation;
}
void Renderer::noteViewChanged() { ++g_generation; }
std::uint64_t Renderer::displayGeneration() { return g_generation.load(); }

struct Renderer::Walk {
    double now = 0;
    std::unordered_map<const View*, Note> notes;
};

void Renderer::addDamage(const Rect& points)
{
    if (points.isEmpty())
        return;
    // Out to whole pixels, with one to spare for an anti-aliased edge that strays.
    const double ppp = m_density;
    int x0 = static_cast<int>(std::floor(points.minX() * ppp)) - 1, y0 = static_cast<int>(std::floor(points.minY() * ppp)) - 1;
    int x1 = static_cast<int>(std::ceil(points.maxX() * ppp)) + 1, y1 = static_cast<int>(std::ceil(points.maxY() * ppp)) + 1;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, m_bitmap.width);
    y1 = std::min(y1, m_bitmap.height);
    if (x1 <= x0 || y1 <= y0)
        return;
    PixelRect r {x0, y0, x1 - x0, y1 - y0};
    // Joined to any rectangle it overlaps or nearly touches, again until none is left.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = m_damage.begin(); it != m_damage.end(); ++it) {
            PixelRect u = unite(*it, r);
            if (u.area() <= it->area() + r.area() + kMergeSlackPixels) {
                r = u;
                m_damage.erase(it);
                merged = true;
                break;
            }
        }
    }
    m_damage.push_back(r);
    while (m_damage.size() > kMostDamageRects) {
        // The pair that grows least when joined.
        std::size_t bi = 0, bj = 1;
        long long best = std::numeric_limits<long long>::max();
        for (std::size_t i = 0; i < m_damage.size(); ++i)
            for (std::size_t j = i + 1; j < m_damage.size(); ++j) {
                long long growth = unite(m_damage[i], m_damage[j]).area() - m_damage[i].area() - m_damage[j].area();
                if (growth < best) {
                    best = growth;
                    bi = i;
                    bj = j;
                }
            }
        m_damage[bi] = unite(m_damage[bi], m_damage[bj]);
        m_damage.erase(m_damage.begin() + static_cast<std::ptrdiff_t>(bj));
    }
}

void Renderer::note(View& view, const AffineTransform& parent, const Rect& clip, std::uint64_t alphaKey, std::uint64_t orderKey, Walk& walk)
{
    // The same views as drawView paints, placed as it places them.
    if (view.isHidden())
        return;
    ViewPresentation p = view.presentation(walk.now);
    if (p.alpha <= 0.002)
        return;
    const AffineTransform toScreen = placement(p).concat(parent);
    alphaKey = mixAlpha(alphaKey, p.alpha);

    // Its own paint: background, border, shadow and what draw says it reaches; subviews have
    // notes of their own. A view that does not say where it paints may paint anywhere in its clip.
    Rect own = p.bounds;
    if (view.shadowOpacity() > 0) {
        const double grow = view.shadowRadius();
        own = own.united(p.bounds.offsetBy(view.shadowOffset().width, view.shadowOffset().height).insetBy(-grow, -grow));
    }
    // A view that clips draws its own content inside its bounds whatever it says.
    auto drawn = view.clipsToBounds() ? std::optional<Rect>(p.bounds) : view.paintedArea(p.bounds);
    Rect area = drawn ? toScreen.apply(own.united(*drawn)).intersection(clip) : clip;

    if (!area.isEmpty()) {
        Note n;
        n.version = view.displayVersion();
        n.toScreen = toScreen;
        n.bounds = p.bounds;
        n.clip = clip;
        n.alphaKey = alphaKey;
        n.background = p.backgroundColor;
        n.orderKey = orderKey;
        n.area = area;
        n.nextChange = view.nextContentChange(walk.now);
        n.animating = view.hasRunningAnimations();
        auto old = m_notes.find(&view);
        if (old == m_notes.end()) {
            addDamage(area);
        } else {
            const Note& o = old->second;
            bool same = o.version == n.version && sameTransform(o.toScreen, n.toScreen) && o.bounds == n.bounds && o.clip == n.clip
                && o.alphaKey == n.alphaKey && sameColor(o.background, n.background) && o.orderKey == n.orderKey && o.area == n.area;
            // A running animation may change what draw shows without a setter (an animated value
            // of its own); a picture that moves by itself changes when its time comes.
            bool moved = o.animating || n.animating || o.nextChange <= walk.now;
            if (!same) {
                addDamage(o.area);
                addDamage(area);
            } else if (moved) {
                addDamage(area);
            }
            m_notes.erase(old);
        }
        m_nextFrame = std::min(m_nextFrame, n.nextChange);
        walk.notes.emplace(&view, n);
    }

    Rect inner = clip;
    if (view.clipsToBounds())
        inner = clip.intersection(toScreen.apply(p.bounds));
    if (inner.isEmpty())
        return;
    // A subview's place among its siblings is not noted: a view added or gone is noted as such,
    // and one moved in the order marks itself and its subviews changed.
    auto subviews = view.subviews();
    for (std::size_t i = 0; i < subviews.size(); ++i)
        note(*subviews[i], toScreen, inner, alphaKey, orderKey, walk);
}

void Renderer::drawView(Canvas& canvas, View& view, double now)
{
    if (view.isHidden())
        return;
    ViewPresentation p = view.presentation(now);
    if (p.alpha <= 0.002)
        return;
    canvas.save();
    canvas.concat(placement(p));
    bool layer = p.alpha < 0.998;
    Rect bounds = p.bounds;
    if (layer)
        canvas.beginTransparencyLayer(p.alpha, subtreePaintedArea(view, bounds, now));
    bool visible = canvas.intersectsClip(bounds);
    if (visible && view.shadowOpacity() > 0)
        drawShadow(canvas, view, bounds);
    if (visible && !p.backgroundColor.isClear())
        canvas.fillRoundedRect(bounds, view.cornerRadius(), p.backgroundColor);
    canvas.save();
    if (view.clipsToBounds())
        canvas.clipToRoundedRect(bounds, view.cornerRadius());
    if (visible)
        view.draw(canvas, bounds);
    // Subviews outside a view's bounds still show unless it clips, so each is tested alone.
    if (!view.clipsToBounds() || visible) {
        auto subviews = view.subviews();
        for (auto& sub : subviews)
            drawView(canvas, *sub, now);
    }
    if (visible)
        view.drawOverlay(canvas, bounds);
    canvas.restore();
    if (visible && view.borderWidth() > 0 && !view.borderColor().isClear()) {
        double w = view.borderWidth();
        canvas.strokeRoundedRect(bounds.insetBy(w / 2, w / 2), std::max(0.0, view.cornerRadius() - w / 2), view.borderColor(), w);
    }
    if (layer)
        canvas.endTransparencyLayer();
    canvas.restore();
}

void Renderer::drawViewContent(Canvas& canvas, View& view, double now)
{
    // The view's bounds, untransformed, with their origin at the canvas's origin.
    ViewPresentation p = view.presentation(now);
    Rect bounds = p.bounds;
    canvas.save();
    canvas.translate(-bounds.x(), -bounds.y());
    if (!p.backgroundColor.isClear())
        canvas.fillRoundedRect(bounds, view.cornerRadius(), p.backgroundColor);
    canvas.save();
    if (view.clipsToBounds())
        canvas.clipToRoundedRect(bounds, view.cornerRadius());
    view.draw(canvas, bounds);
    auto subviews = view.subviews();
    for (auto& sub : subviews)
        drawView(canvas, *sub, now);
    view.drawOverlay(canvas, bounds);
    canvas.restore();
    if (view.borderWidth() > 0 && !view.borderColor().isClear()) {
        double w = view.borderWidth();
        canvas.strokeRoundedRect(bounds.insetBy(w / 2, w / 2), std::max(0.0, view.cornerRadius() - w / 2), view.borderColor(), w);
    }
    canvas.restore();
}

const Bitmap& Renderer::renderScreen() { return renderScreen(Screen::main().scale()); }

const Bitmap& Renderer::renderScreen(double pixelsPerPoint)
{
    Screen& screen = Screen::main();
    pixelsPerPoint = pixelsPerPoint > 0 ? pixelsPerPoint : screen.scale();
    int w = std::max(1, static_cast<int>(std::lround(screen.bounds().width() * pixelsPerPoint)));
    int h = std::max(1, static_cast<int>(std::lround(screen.bounds().height() * pixelsPerPoint)));
    if (m_bitmap.width != w || m_bitmap.height != h) {
        m_bitmap = Bitmap::make(w, h);
        // The first layer's pixels come with the screen's, in the first paint, not in the
        // first frame that fades something (a button disabled by a tap).
        m_layers.pixels(0, w, h);
        m_valid = false;
    }
    if (pixelsPerPoint != m_density)
        m_valid = false;
    m_density = pixelsPerPoint;
    const std::uint64_t fullGeneration = g_fullGeneration.load();
    if (fullGeneration != m_fullGeneration)
        m_valid = false;
    m_fullGeneration = fullGeneration;

    Window::layoutAllWindows();
    double now = Clock::now();

    // What changed since the last paint, and when the next moving picture is due.
    m_damage.clear();
    m_nextFrame = std::numeric_limits<double>::infinity();
    Walk walk;
    walk.now = now;
    walk.notes.reserve(m_notes.size());
    auto windows = Window::visibleWindows();
    for (std::size_t i = 0; i < windows.size(); ++i)
        note(*windows[i], AffineTransform::identity(), screen.bounds(), 0, mix(0, i + 1), walk);
    for (auto& [view, gone] : m_notes)
        addDamage(gone.area); // hidden, removed, scrolled away or ended
    m_notes = std::move(walk.notes);

    long long damaged = 0;
    for (auto& r : m_damage)
        damaged += r.area();
    m_lastFull = !m_valid || damaged > kWholeScreenShare * w * h;
    m_valid = true;
    if (m_lastFull)
        m_damage.assign(1, PixelRect {0, 0, w, h});
    if (m_damage.empty())
        return m_bitmap;

    Canvas canvas(m_bitmap, pixelsPerPoint);
    canvas.useLayerStore(&m_layers);
    // Big pictures drawn small are drawn from copies at their drawn size once the workers have
    // made them; each arrival asks for the screen to be painted again.
    if (RunLoop::main().isMainThread())
        canvas.useDisplayCopies(&Renderer::setNeedsDisplay);
    if (!m_lastFull) {
        // Only the damage is painted, clipped in whole device pixels so that every pixel inside
        // comes out as a full paint makes it.
        cairo_t* cr = canvas.cairo();
        cairo_matrix_t user;
        cairo_get_matrix(cr, &user);
        cairo_identity_matrix(cr);
        for (auto& r : m_damage)
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        cairo_clip(cr);
        cairo_set_matrix(cr, &user);
    }
    canvas.fill(Color::black());
    for (auto& window : windows)
        drawView(canvas, *window, now);
    if (Keyboard::shared().isVisible())
        drawKeyboard(canvas);
    return m_bitmap;
}

ImagePtr Renderer::screenImage()
{
    Bitmap copy = renderScreen();
    return Image::make(std::move(copy), Screen::main().scale());
}

ImagePtr Renderer::renderWindow(Window& window, bool opaque)
{
    Screen& screen = Screen::main();
    window.layoutIfNeeded();
    double now = Clock::now();
    return Canvas::makeImage(screen.bounds().size, screen.scale(), [&](Canvas& canvas) {
        if (opaque)
            canvas.fill(Color::black());
        drawView(canvas, window, now);
    });
}

ImagePtr Renderer::snapshot(View& view, double scale)
{
    view.layoutIfNeeded();
    double now = Clock::now();
    Size size = view.frame().size;
    return Canvas::makeImage(size, scale, [&](Canvas& canvas) { drawViewContent(canvas, view, now); });
}

} // namespace kit
