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

void Renderer::setNeedsDisplay() { ++g_generation; }
std::uint64_t Renderer::displayGeneration() { return g_generation.load(); }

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
    }
    Window::layoutAllWindows();
    double now = Clock::now();
    Canvas canvas(m_bitmap, pixelsPerPoint);
    canvas.useLayerStore(&m_layers);
    // Big pictures drawn small are drawn from copies at their drawn size once the workers have
    // made them; each arrival asks for the screen to be painted again.
    if (RunLoop::main().isMainThread())
        canvas.useDisplayCopies(&Renderer::setNeedsDisplay);
    canvas.fill(Color::black());
    for (auto& window : Window::visibleWindows())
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
