/*
 * Keeps one lazily made overlay window and fades it in and out. A tap runs through the recogniser
 * to hide, whose completion takes the window off screen once the fade has ended.
 */
#include "Main/Widgets/KXPopWindow.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Views/Screen.h"

#include <mutex>

namespace mirel {

namespace {
// Guards the shared pointer below, not the window's own state.
std::mutex g_mutex;
std::shared_ptr<KXPopWindow> g_sharedPopWindow;
}

std::shared_ptr<KXPopWindow> KXPopWindow::sharedWindow()
{
    std::lock_guard lock(g_mutex);
    if (!g_sharedPopWindow)
        g_sharedPopWindow = std::make_shared<KXPopWindow>();
    return g_sharedPopWindow;
}

void KXPopWindow::resetSharedWindowForTesting()
{
    std::lock_guard lock(g_mutex);
    // Hidden explicitly, since a caller may still hold the window after the pointer is dropped.
    if (g_sharedPopWindow)
        g_sharedPopWindow->setHidden(true);
    g_sharedPopWindow.reset();
}

KXPopWindow::KXPopWindow(const kit::Rect&)
    : kit::Window(kit::Screen::main().bounds())
{
    setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    setOpaque(false);
    setWindowLevel(kit::Window::keyWindowLevel() + 1);
}

void KXPopWindow::show()
{
    // One recogniser serves every showing.
    if (!m_tap) {
        // Bound weakly: the window owns the recogniser, and a strong reference back would keep
        // both alive.
        m_tap = std::make_shared<kit::TapGestureRecognizer>(kit::bindWeak(this, &KXPopWindow::tapRecognizerHandler));
        addGestureRecognizer(m_tap);
    }
    setHidden(false);
    // Sets the fade's starting point at once, so the animation runs from 0 to 1.
    performWithoutAnimation([&] { setAlpha(0); });
    View::animate(0.3, [&] { setAlpha(1); });
}

void KXPopWindow::hide()
{
    std::weak_ptr<kit::View> weak = weak_from_this();
    View::animate(0.3, [&] { setAlpha(0); }, [weak](bool) {
        auto self = weak.lock();
        // Shown again during the fade: stay.
        if (self && self->alpha() == 0)
            self->setHidden(true);
    });
}

void KXPopWindow::tapRecognizerHandler(kit::GestureRecognizer&)
{
    if (!m_clickPartHidden)
        hide();
}

void KXPopWindow::draw(kit::Canvas& canvas, const kit::Rect&) { canvas.fillRect(bounds(), kit::Color::black().withAlpha(0.7)); }

} // namespace mirel
