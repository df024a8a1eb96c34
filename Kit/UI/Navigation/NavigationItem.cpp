/*
 * Holds what a screen gives the navigation bar and calls one handler after each setter. The value
 * is stored before the call, so the handler reads the new one, and setting an equal value still
 * notifies.
 */
#include "Kit/UI/Navigation/NavigationItem.h"

#include "Kit/UI/Views/View.h"

namespace kit {

void NavigationItem::changed()
{
    // The handler is copied because it may replace itself through setChangeHandler(), which would
    // destroy the function while it runs.
    if (m_onChange) {
        auto handler = m_onChange;
        handler();
    }
}

void NavigationItem::setTitle(std::string title)
{
    m_title = std::move(title);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    m_titleView = std::move(view);
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemPtr> items)
{
    std::erase(items, nullptr);
    m_left = std::move(items);
    changed();
}

void NavigationItem::setLeftBarButtonItem(BarButtonItemPtr item)
{
    // A null item clears the side, and the list setter sends the single notification.
    setLeftBarButtonItems(item ? std::vector<BarButtonItemPtr> {item} : std::vector<BarButtonItemPtr> {});
}

void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemPtr> items)
{
    std::erase(items, nullptr);
    m_right = std::move(items);
    changed();
}

void NavigationItem::setRightBarButtonItem(BarButtonItemPtr item)
{
    setRightBarButtonItems(item ? std::vector<BarButtonItemPtr> {item} : std::vector<BarButtonItemPtr> {});
}

void NavigationItem::setHidesBackButton(bool hides)
{
    m_hidesBackButton = hides;
    changed();
}

void NavigationItem::setBackButtonTitle(std::string title)
{
    m_backTitle = std::move(title);
    changed();
}

} // namespace kit
