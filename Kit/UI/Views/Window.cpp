#include "Kit/UI/Views/Window.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Hosts/Application.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/Screen.h"

#include <algorithm>

namespace kit {

namespace {
std::vector<std::weak_ptr<Window>> g_windows; // every window that was ever shown and still lives
std::weak_ptr<Window> g_key;
std::weak_ptr<Window> g_main;
std::uint64_t g_order = 0;
bool g_layoutScheduled = false;
bool g_inLayoutPass = false;
std::uint64_t g_layoutEpoch = 0;
}

Window::Window()
    : Window(Screen::main().bounds())
{
}

Window::Window(const Rect& frame)
    : View(frame)
{
    View::setHidden(true);
}

Window::~Window()
{
    // Weak entries expire by themselves; nothing to unregister.
}

void Window::setWindowLevel(double level)
{
    m_level = level;
    setNeedsDisplay();
}

void Window::registerShown()
{
    std::erase_if(g_windows, [](auto& w) { return w.expired(); });
    auto self = sharedFrom(this);
    bool known = std::any_of(g_windows.begin(), g_windows.end(), [&](auto& w) { return w.lock() == self; });
    if (!known)
        g_windows.push_back(self);
    m_order = ++g_order;
}

void Window::setHidden(bool hidden)
{
    bool was = isHidden();
    View::setHidden(hidden);
    if (was == hidden || weak_from_this().expired())
        return;
    if (!hidden) {
        registerShown();
        setNeedsLayout();
        return;
    }
    if (isKeyWindow()) {
        // The key window went away (an alert closed): the window that was key before it is key
        // again, or the one before that; only when none of them is still shown does the
        // front-most window become key. A window above that was never key (a guide over the
        // app) must not take the keyboard and the level of later windows.
        resignKeyWindow();
        g_key.reset();
        std::shared_ptr<Window> next;
        int steps = 0;
        for (auto candidate = m_previousKey.lock(); candidate && steps < 64; candidate = candidate->m_previousKey.lock(), ++steps) {
            if (candidate.get() != this && !candidate->isHidden()) {
                next = candidate;
                break;
            }
        }
        if (!next) {
            auto windows = visibleWindows();
            if (!windows.empty())
                next = windows.back();
        }
        if (next) {
            g_key = next;
            next->becomeKeyWindow();
        }
    }
}

void Window::makeKeyAndVisible()
{
    makeKeyWindow();
    setHidden(false);
}

void Window::makeKeyWindow()
{
    auto self = sharedFrom(this);
    auto old = g_key.lock();
    if (old == self)
        return;
    if (old)
        old->resignKeyWindow();
    m_previousKey = old;
    g_key = self;
    becomeKeyWindow();
}

bool Window::isKeyWindow() const
{
    auto key = g_key.lock();
    return key.get() == this;
}

Responder* Window::nextResponder() const { return controller(); }

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_rootViewController)
        return;
    if (m_rootViewController && m_rootViewController->isViewLoaded()
        && m_rootViewController->view()->superview() == this)
        m_rootViewController->view()->removeFromSuperview();
    m_rootViewController = std::move(controller);
    if (!m_rootViewController)
        return;
    auto v = m_rootViewController->view();
    v->setTransform(AffineTransform::identity());
    v->setFrame(bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    insertSubview(v, 0);
}

Point Window::convertFromScreen(Point p) const { return transformToSuperview().inverted().apply(p); }
Point Window::convertToScreen(Point p) const { return transformToSuperview().apply(p); }

std::shared_ptr<Window> Window::keyWindow() { return g_key.lock(); }

double Window::keyWindowLevel()
{
    auto key = keyWindow();
    return key ? key->windowLevel() : levelNormal;
}

std::vector<std::shared_ptr<Window>> Window::visibleWindows()
{
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : g_windows)
        if (auto window = w.lock(); window && !window->isHidden())
            out.push_back(window);
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) {
        if (a->m_level != b->m_level)
            return a->m_level < b->m_level;
        return a->m_order < b->m_order;
    });
    return out;
}

std::shared_ptr<Window> Window::mainWindow()
{
    if (auto w = g_main.lock())
        return w;
    if (auto& delegate = Application::shared().delegate())
        if (auto w = delegate->window())
            return w;
    auto windows = visibleWindows();
    return windows.empty() ? nullptr : windows.front();
}

void Window::setMainWindow(const std::shared_ptr<Window>& window) { g_main = window; }

std::pair<std::shared_ptr<Window>, View*> Window::hitTestScreen(Point screenPoint)
{
    auto windows = visibleWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        auto& window = *it;
        window->layoutIfNeeded();
        if (View* hit = window->hitTest(window->convertFromScreen(screenPoint), nullptr))
            return {window, hit};
    }
    return {nullptr, nullptr};
}

void Window::layoutAllWindows()
{
    g_layoutScheduled = false;
    // Views marked while the pass runs are laid out by it (layoutIfNeeded settles them in a few
    // rounds); they do not ask for yet another pass, so a view that marks itself in every
    // layoutSubviews cannot keep the main loop busy for ever.
    bool outer = !g_inLayoutPass;
    g_inLayoutPass = true;
    for (auto& w : visibleWindows())
        w->layoutIfNeeded();
    if (outer)
        g_inLayoutPass = false;
}

void Window::scheduleLayoutPass()
{
    if (g_layoutScheduled || g_inLayoutPass)
        return;
    g_layoutScheduled = true;
    std::uint64_t epoch = g_layoutEpoch;
    dispatchMainAsync([epoch] {
        if (epoch == g_layoutEpoch)
            layoutAllWindows();
    });
}

void Window::resetForTesting()
{
    for (auto& w : g_windows)
        if (auto window = w.lock())
            window->View::setHidden(true);
    g_windows.clear();
    g_key.reset();
    g_main.reset();
    g_layoutScheduled = false;
    g_inLayoutPass = false;
    ++g_layoutEpoch;
}

} // namespace kit
