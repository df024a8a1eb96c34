#pragma once

#include "Kit/UI/Views/View.h"

#include <memory>
#include <vector>

namespace kit {

// A top-level view on the screen. Windows stack by level (higher in front; among equal levels
// the one shown last is in front); one of them is the key window, which gets the keyboard.
// A window starts hidden; a hidden window is neither drawn nor touched.
class Window : public View {
public:
    static constexpr double levelNormal = 0;
    static constexpr double levelStatusBar = 1000;
    static constexpr double levelAlert = 2000;

    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    const char* className() const override { return "Window"; }

    double windowLevel() const { return m_level; }
    void setWindowLevel(double level);

    void setHidden(bool hidden) override;
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;

    // The next responder of a window is the view controller plugged into it, if any.
    Responder* nextResponder() const override;

    // The controller whose view fills the window (and appears with it); the window keeps it.
    const std::shared_ptr<ViewController>& rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Screen points to this window's coordinates and back.
    Point convertFromScreen(Point p) const;
    Point convertToScreen(Point p) const;

    static std::shared_ptr<Window> keyWindow();
    // The key window's level, or the normal level when no window is key: what a window that
    // must show above the current one counts from.
    static double keyWindowLevel();
    // Visible windows, back to front.
    static std::vector<std::shared_ptr<Window>> visibleWindows();
    // The app's main window: the one named with setMainWindow, else the one the application's
    // delegate holds, else the lowest visible window.
    static std::shared_ptr<Window> mainWindow();
    static void setMainWindow(const std::shared_ptr<Window>& window);
    // The front-most visible window whose hit test finds a view at a screen point, and that view.
    static std::pair<std::shared_ptr<Window>, View*> hitTestScreen(Point screenPoint);

    // Lays out every window now; also runs on the main loop after setNeedsLayout.
    static void layoutAllWindows();
    static void scheduleLayoutPass();

    static void resetForTesting();

protected:
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

private:
    void registerShown();
    std::shared_ptr<ViewController> m_rootViewController;
    double m_level = levelNormal;
    std::uint64_t m_order = 0;
    std::weak_ptr<Window> m_previousKey; // the key window before this one became key
};

using WindowPtr = std::shared_ptr<Window>;

} // namespace kit
