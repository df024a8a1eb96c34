#pragma once

#include "Kit/UI/Navigation/BarButtonItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class View;

// What the navigation bar shows while a screen is on top: its title (or a title view), the
// items on the left (in place of the back button) and on the right.
class NavigationItem {
public:
    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::shared_ptr<View>& titleView() const { return m_titleView; }
    void setTitleView(std::shared_ptr<View> view);

    // Left items run from the left edge inwards, right items from the right edge inwards.
    const std::vector<BarButtonItemPtr>& leftBarButtonItems() const { return m_left; }
    void setLeftBarButtonItems(std::vector<BarButtonItemPtr> items);
    void setLeftBarButtonItem(BarButtonItemPtr item);
    const std::vector<BarButtonItemPtr>& rightBarButtonItems() const { return m_right; }
    void setRightBarButtonItems(std::vector<BarButtonItemPtr> items);
    void setRightBarButtonItem(BarButtonItemPtr item);
    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);
    // The title the next screen's back button shows for this one (empty: this item's title).
    const std::string& backButtonTitle() const { return m_backTitle; }
    void setBackButtonTitle(std::string title);

    // The bar that shows the item hears of every change.
    void setChangeHandler(std::function<void()> handler) { m_onChange = std::move(handler); }

private:
    void changed();

    std::string m_title;
    std::shared_ptr<View> m_titleView;
    std::vector<BarButtonItemPtr> m_left, m_right;
    bool m_hidesBackButton = false;
    std::string m_backTitle;
    std::function<void()> m_onChange;
};

using NavigationItemPtr = std::shared_ptr<NavigationItem>;

} // namespace kit
