#pragma once

#include "Kit/UI/Controls/Control.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mirel {

// A row of equal-width text tabs with a green underline under the selected one. A touch
// selects the tab under the finger and sends value-changed, also when that tab was already
// selected; the screen reads lastSelectedIndex. Items are found by tag: container 100 + i,
// title 200 + i, underline 300 + i.
class CSSegment : public kit::Control {
public:
    CSSegment(std::vector<std::string> items, const kit::Rect& frame, const kit::Color& color);

    const char* className() const override { return "CSSegment"; }

    std::int32_t lastSelectedIndex() const { return m_lastSelectedIndex; }
    // Changes the index only; the highlight stays where it was.
    void setLastSelectedIndex(std::int32_t index) { m_lastSelectedIndex = index; }
    const std::vector<std::string>& itemsArr() const { return m_itemsArr; }
    void setItemsArr(std::vector<std::string> items) { m_itemsArr = std::move(items); }
    const kit::Color& useColor() const { return m_useColor; }
    void setUseColor(const kit::Color& color) { m_useColor = color; }

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesEnded(const kit::TouchSet& touches, const kit::Event& event) override {}
    void touchesMoved(const kit::TouchSet& touches, const kit::Event& event) override {}
    void touchesCancelled(const kit::TouchSet& touches, const kit::Event& event) override {}

private:
    void initViews();
    std::vector<std::string> m_itemsArr;
    kit::Color m_useColor;
    float m_segmentWidth = 0;
    std::int32_t m_lastSelectedIndex = 0;
};

} // namespace mirel
