#pragma once

#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Views/View.h"

#include <optional>
#include <vector>

namespace kit {

// A 44-point bar of items along the bottom of a navigation stack (or anywhere). Items stand
// left to right from a margin; flexible spaces share the room that is left between them.
class Toolbar : public View {
public:
    static constexpr double height = 44;

    explicit Toolbar(const Rect& frame);
    const char* className() const override { return "Toolbar"; }

    const std::vector<BarButtonItemPtr>& items() const { return m_items; }
    void setItems(std::vector<BarButtonItemPtr> items);
    // The views standing for the items, in order (spaces have none).
    const std::vector<std::shared_ptr<View>>& itemViews() const { return m_views; }

    std::optional<Color> barTintColor() const { return m_barTint; }
    void setBarTintColor(std::optional<Color> color);
    Color tintColor() const { return m_tint; }
    void setTintColor(const Color& color);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);

    void layoutSubviews() override;
    void draw(Canvas& canvas, const Rect& rect) override;
    // Paints within its bounds.
    std::optional<Rect> paintedArea(const Rect& bounds) const override;

private:
    std::vector<BarButtonItemPtr> m_items;
    std::vector<std::shared_ptr<View>> m_views;
    // The item each of m_views stands for: an item may have no view (a custom item without one).
    std::vector<const BarButtonItem*> m_viewItems;
    std::optional<Color> m_barTint;
    Color m_tint = Color::rgb255(0, 122, 255);
    bool m_translucent = true;
};

} // namespace kit
