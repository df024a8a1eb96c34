#pragma once

#include "Kit/UI/Controls/Control.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mirel {

// The picture keyboard's three-way segment: grey tiles, the highlighted one darker. A touch
// highlights the tile under it and sends value-changed (also for the tile already highlighted);
// the owner moves the highlight with setCurrentIndex without an action. Tiles are found by tag
// 100 + i, titles by 200 + i.
class FaceSegment : public kit::Control {
public:
    static constexpr kit::Color tileColor = kit::Color::rgb255(238, 238, 238);
    static constexpr kit::Color highlightColor = kit::Color::rgb255(225, 225, 225);

    FaceSegment(std::vector<std::string> items, const kit::Rect& frame, const kit::Color& color);
    const char* className() const override { return "FaceSegment"; }

    std::int32_t lastSelectedIndex() const { return m_lastSelectedIndex; }
    std::int32_t currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(std::int32_t index);
    const std::vector<std::string>& itemsArr() const { return m_itemsArr; }
    const kit::Color& useColor() const { return m_useColor; }

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;

private:
    void initViews();
    void moveHighlight(std::int32_t index);

    double m_segmentWidth = 0;
    std::int32_t m_lastSelectedIndex = 0;
    std::int32_t m_currentIndex = 0;
    std::vector<std::string> m_itemsArr;
    kit::Color m_useColor;
};

} // namespace mirel
