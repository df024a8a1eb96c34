/*
 * Puts a guide view in a window of its own above the key window and takes it away when the guide
 * finishes. Creation shows the window at once; each appearance of the host then sets its
 * visibility from a stored setting. Opening the agreement only hides the window, while finishing
 * releases it for good, after which the null checks turn later calls into no-ops on it.
 */
#include "Main/AppShell/FirstLaunchGuide.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/About/RegisterProtocolViewController.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"

namespace mirel {

std::shared_ptr<FirstLaunchGuide> FirstLaunchGuide::create(std::weak_ptr<kit::ViewController> host)
{
    // Building waits until a shared_ptr owns the object, because build() hands out a weak
    // reference to it, which a constructor cannot yet provide.
    auto guide = std::make_shared<FirstLaunchGuide>(std::move(host));
    guide->build();
    return guide;
}

FirstLaunchGuide::FirstLaunchGuide(std::weak_ptr<kit::ViewController> host)
    : m_host(std::move(host))
{
}

FirstLaunchGuide::~FirstLaunchGuide()
{
    if (m_window)
        m_window->setHidden(true);
}

void FirstLaunchGuide::build()
{
    const kit::Rect screen = kit::Screen::main().bounds();
    m_window = std::make_shared<kit::Window>(screen);
    m_window->setWindowLevel(kit::Window::keyWindowLevel() + 2);
    m_window->setOpaque(false);
    m_window->setBackgroundColor(kit::Color::clear());
    m_window->setHidden(false);
    m_guide = LaunchLoadView::create(m_window->bounds());
    m_guide->setLaunchDelegate(kit::weakFrom(this));
    m_window->addSubview(m_guide);
}

void FirstLaunchGuide::hostWillAppear()
{
    // A true value hides the guide, the reverse of what the key's name suggests.
    if (m_window)
        m_window->setHidden(AppSettings::boolValue(SettingsKeys::isFirstLaunch));
}

void FirstLaunchGuide::launchLoadViewDidFinish(LaunchLoadView& guide)
{
    if (&guide != m_guide.get())
        return;
    if (m_window)
        m_window->setHidden(true);
    m_window.reset();
    m_guide.reset();
}

void FirstLaunchGuide::showRegisterProtocolPage()
{
    if (m_window)
        m_window->setHidden(true);
    auto host = m_host.lock();
    if (auto* nav = host ? host->navigationController() : nullptr)
        nav->pushViewController(std::make_shared<RegisterProtocolViewController>(), true);
}

} // namespace mirel
