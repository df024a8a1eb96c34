/*
 * Holds the status bar's style and visibility in one shared object, with its width taken from the
 * current screen profile.
 */
#include "Kit/UI/Views/StatusBar.h"

#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"

namespace kit {

StatusBar& StatusBar::shared()
{
    static StatusBar bar;
    return bar;
}

Rect StatusBar::frame() const
{
    if (m_hidden)
        return {};
    return {0, 0, Screen::main().bounds().width(), height};
}

bool StatusBar::tap()
{
    auto window = Window::keyWindow();
    // Without a key window, or while hidden, a tap scrolls nothing.
    return window && !m_hidden && ScrollView::scrollToTopInWindow(*window);
}

void StatusBar::resetForTesting()
{
    m_style = StatusBarStyle::Default;
    m_hidden = false;
}

} // namespace kit
