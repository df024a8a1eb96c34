#pragma once

#include "Kit/Graphics/Font.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Kit/UI/Views/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class Button;
class Label;

// The 44-point bar at the top of a navigation stack: the top screen's title in the middle, its
// left items (or a back button naming the screen below) and its right items. Items keep to a
// margin from the edges; a fixed space moves the next item by its width, so a negative one
// pulls it towards the edge. The bar's colour also fills the status bar strip above it.
class NavigationBar : public View {
public:
    static constexpr double height = 44;
    static constexpr double itemSpacing = 8;

    explicit NavigationBar(const Rect& frame);
    const char* className() const override { return "NavigationBar"; }
    std::string debugDescription() const override;

    // Bottom to top; the bar shows the last one.
    void setItems(std::vector<NavigationItemPtr> items);
    const std::vector<NavigationItemPtr>& items() const { return m_items; }
    NavigationItemPtr topItem() const { return m_items.empty() ? nullptr : m_items.back(); }
    NavigationItemPtr backItem() const { return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2]; }
    // What the back button does (the stack pops).
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }

    // Look.
    std::optional<Color> barTintColor() const { return m_barTint; }
    void setBarTintColor(std::optional<Color> color);
    Color tintColor() const { return m_tint; }
    void setTintColor(const Color& color);
    Color titleTextColor() const { return m_titleColor; }
    void setTitleTextColor(const Color& color);
    Font titleFont() const { return m_titleFont; }
    void setTitleFont(const Font& font);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

    // The views standing for the top item's left and right items, in item order (spaces have
    // none), the back button when it shows, and the title.
    const std::vector<std::shared_ptr<View>>& leftItemViews() const { return m_leftViews; }
    const std::vector<std::shared_ptr<View>>& rightItemViews() const { return m_rightViews; }
    std::shared_ptr<Button> backButton() const { return m_backButton; }
    std::shared_ptr<View> titleView() const;

    void layoutSubviews() override;
    void draw(Canvas& canvas, const Rect& rect) override;
    // Paints within its bounds and, under the status bar, up to the top of the screen.
    std::optional<Rect> paintedArea(const Rect& bounds) const override;

    // The view an item is shown with on a bar (custom views as they are; titles and pictures
    // as buttons that perform the item), or none for a space.
    static std::shared_ptr<View> viewForItem(const BarButtonItemPtr& item, const Color& tint);

private:
    void rebuild();
    double margin() const;

    std::vector<NavigationItemPtr> m_items;
    std::function<void()> m_backAction;
    std::optional<Color> m_barTint;
    Color m_tint = Color::rgb255(0, 122, 255);
    Color m_titleColor = Color::black();
    Font m_titleFont = Font::boldSystem(17);
    bool m_translucent = true;

    std::vector<std::shared_ptr<View>> m_leftViews, m_rightViews;
    std::shared_ptr<Button> m_backButton;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<View> m_customTitle;
};

} // namespace kit
