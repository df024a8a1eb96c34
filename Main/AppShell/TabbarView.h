#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/UI/Controls/Control.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class Label;
class ImageView;
} // namespace kit

namespace mirel {

// The shell's own tab bar: a row of equal items, each an icon over a title, on a white strip
// whose top 17 points stay clear so the raised centre icon can stand above it. A touch anywhere
// in an item's column selects it (the height of the touch does not matter) and sends
// value-changed, also when the item was already selected; the shell reads lastSelectedIndex.
// Item 2 carries the red new-message dot.
class TabbarView : public kit::Control {
public:
    static constexpr double barHeight = 74;
    static constexpr double clearTop = 17;

    static const kit::Color& selectedTitleColor();
    static const kit::Color& unselectedTitleColor();
    // Builds the items at once. The picture lists are in item order; a missing name shows no icon.
    TabbarView(std::vector<std::string> items, const kit::Rect& frame, const kit::Color& useColor,
        std::vector<std::string> selectImgNames, std::vector<std::string> unSelectImgNames);

    const char* className() const override { return "TabbarView"; }

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesMoved(const kit::TouchSet&, const kit::Event&) override {}
    void touchesEnded(const kit::TouchSet&, const kit::Event&) override {}
    void touchesCancelled(const kit::TouchSet&, const kit::Event&) override {}

    // Selects as a touch on the item would, value-changed included.
    void selectItem(int index);

    // The item a point of the bar (bar coordinates) falls in; the edges belong to the end items.
    int indexForPoint(kit::Point p) const;

    void showNewMessageCircle(bool show);
    bool isNewMessageCircleShown() const;

    // Plain values: changing them after construction changes nothing on screen.
    std::int32_t lastSelectedIndex() const { return m_lastSelectedIndex; }
    void setLastSelectedIndex(std::int32_t index) { m_lastSelectedIndex = index; }
    const std::vector<std::string>& itemsArr() const { return m_itemsArr; }
    void setItemsArr(std::vector<std::string> items) { m_itemsArr = std::move(items); }
    const kit::Color& useColor() const { return m_useColor; }
    void setUseColor(const kit::Color& color) { m_useColor = color; }

    // The parts, found by their tags (container 100 + i, title 200 + i, icon 300 + i).
    std::shared_ptr<kit::Control> containerAt(int index);
    std::shared_ptr<kit::Label> titleLabelAt(int index);
    std::shared_ptr<kit::ImageView> iconAt(int index);
    const std::shared_ptr<kit::View>& newMessageCircle() const { return m_newMessageCircle; }

private:
    void initViews();
    // Moves the selection look to `index`; the touched title always turns the selected colour.
    void select(int index);

    std::vector<std::string> m_itemsArr;
    kit::Color m_useColor;
    std::vector<std::string> m_selectImgNames;
    std::vector<std::string> m_unSelectImgNames;
    double m_segmentWidth = 0;
    std::int32_t m_lastSelectedIndex = 0;
    std::shared_ptr<kit::View> m_bgView;
    std::shared_ptr<kit::View> m_newMessageCircle;
};

} // namespace mirel
