#pragma once

#include "Kit/UI/Application.h"
#include "Kit/UI/Window.h"

namespace mirel::desktop {

// What the program launches until the app's own delegate takes its place: one window that says
// the app is starting and carries a touch check (a patch that turns green and counts the touches
// that reach it, writing "mirel: touch check N" to stdout), so the window, its input and its
// drawing can be tried end to end.
class StartingDelegate : public kit::ApplicationDelegate {
public:
    bool didFinishLaunching(kit::Application& app, const kit::Json& launchOptions) override;
    bool openURL(kit::Application& app, const std::string& url, const std::string& sourceApplication, const kit::Json& annotation) override;
    std::shared_ptr<kit::Window> window() const override { return m_window; }

private:
    std::shared_ptr<kit::Window> m_window;
};

} // namespace mirel::desktop
