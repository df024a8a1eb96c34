/*
 * Shows one post-kind chooser window at a time over a host screen and turns the choice into a
 * pushed new-post screen. A function-local static holds the owning reference from show() until
 * hide() clears it, while the host is held weakly. Taps come back from the window through its
 * delegate, and both kinds of tap go through hide().
 */
#include "Main/Post/NewPostChooser.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Post/FatieViewController.h"
#include "Main/Support/Common.h"

namespace mirel {

namespace {
std::shared_ptr<NewPostChooser>& shownChooser()
{
    static std::shared_ptr<NewPostChooser> shown;
    return shown;
}
} // namespace

NewPostChooser::NewPostChooser(std::weak_ptr<kit::ViewController> host, NewPostContext context)
    : m_host(std::move(host))
    , m_context(std::move(context))
{
    m_window = SelectThemeWindow::create({0, 0, screenWidth(), screenHeight()});
    m_window->setOpaque(false);
    m_window->setWindowLevel(SelectThemeWindow::chooserLevel);
    m_window->setBackgroundColor(kit::Color::clear());
    m_window->setAlpha(1.0);
    m_window->setHidden(true);
}

NewPostChooser::~NewPostChooser() { m_window->setHidden(true); }

std::shared_ptr<NewPostChooser> NewPostChooser::current() { return shownChooser(); }

void NewPostChooser::show(kit::ViewController& host, const NewPostContext& context)
{
    // The earlier chooser goes first because its hide() may make the host's window key again; run
    // later, that would take key status from the new window.
    if (auto earlier = shownChooser())
        earlier->hide();
    auto chooser = std::make_shared<NewPostChooser>(kit::weakFrom(&host), context);
    // Set here and not in the constructor, since a weak reference to the chooser exists only once
    // make_shared has returned.
    chooser->m_window->selectDelegate = std::weak_ptr<SelectPlaceWindowTapClickDelegate>(chooser);
    shownChooser() = chooser;
    chooser->m_window->makeKeyAndVisible();
    chooser->m_window->setHidden(false);
}

void NewPostChooser::hide()
{
    m_window->setHidden(true);
    if (auto host = m_host.lock(); host && host->isViewLoaded()) {
        if (auto* own = host->view()->window(); own && !own->isHidden())
            own->makeKeyWindow();
    }
    // This may drop the last reference and destroy the chooser, so no member may be touched after
    // it.
    if (shownChooser().get() == this)
        shownChooser().reset();
}

std::shared_ptr<FatieViewController> NewPostChooser::makeScreen(const NewPostContext& context, std::int64_t kind)
{
    auto screen = std::make_shared<FatieViewController>();
    if (context.fromThemePage) {
        // The theme id also steers the send: any id other than squareId logs an extra theme event
        // when pictures are attached.
        screen->themeId = context.themeId;
        screen->selectTitle = context.themeTitle;
        screen->isFromWhere = 1;
        screen->isFollow = context.isFollow;
    } else {
        screen->themeId = FatieViewController::squareId;
        screen->selectTitle = FatieViewController::squareTitle;
        screen->isFromWhere = 0;
    }
    screen->bbsType = static_cast<int>(kind);
    screen->finishBlock = context.onPosted;
    return screen;
}

void NewPostChooser::selectPlaceWindowTapClick() { hide(); }

void NewPostChooser::selectTableViewCell(std::int64_t kind)
{
    // hide() releases the static's reference, yet m_host and m_context are still read below; this
    // copy keeps the chooser alive until the push is done.
    auto keep = shared_from_this();
    hide();
    auto host = m_host.lock();
    auto* nav = host ? host->navigationController() : nullptr;
    if (!nav)
        return;
    nav->pushViewController(makeScreen(m_context, kind), true);
}

} // namespace mirel
