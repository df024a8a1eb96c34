/*
 * Makes the one window of the starting screen at launch, filled by a single view that follows its
 * size, and refuses every URL handed to it.
 */
#include "Desktop/StartingDelegate.h"

#include "Desktop/StartingView.h"
#include "Kit/UI/Screen.h"

#include <cstdio>

namespace mirel::desktop {

bool StartingDelegate::didFinishLaunching(kit::Application&, const kit::Json&)
{
    m_window = std::make_shared<kit::Window>(kit::Screen::main().bounds());
    m_window->setBackgroundColor(kit::Color::white());
    auto view = std::make_shared<StartingView>(m_window->bounds());
    view->setAutoresizingMask(kit::FlexibleWidth | kit::FlexibleHeight);
    m_window->addSubview(view);
    m_window->makeKeyAndVisible();
    return true;
}

bool StartingDelegate::openURL(kit::Application&, const std::string& url, const std::string&, const kit::Json&)
{
    // Nothing here takes URLs yet. Only the scheme is shown: callback URLs carry tokens.
    std::printf("mirel: no handler for a %s: URL\n", url.substr(0, url.find(':')).c_str());
    // Flushed at once: stdout into a pipe or a file is buffered, and the line would otherwise show
    // late.
    std::fflush(stdout);
    return false;
}

} // namespace mirel::desktop
