#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Controls/Control.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit { class View; }

namespace mirel {

// A row of equal picture segments that reports which one a finger touched (value changed). A
// touch highlights nothing; only setCurrentIndex shows a selection.
class EditSegment : public kit::Control {
public:
    static constexpr std::int64_t segmentTagBase = 100;

    EditSegment(std::vector<std::string> items, const kit::Rect& frame);
    const char* className() const override { return "EditSegment"; }

    std::int32_t lastSelectedIndex() const { return m_lastSelectedIndex; }
    std::int32_t currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(std::int32_t index);
    const std::vector<std::string>& itemsArr() const { return m_itemsArr; }
    float segmentWidth() const { return m_segmentWidth; }

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;

private:
    void initViews();

    float m_segmentWidth = 0;
    std::int32_t m_lastSelectedIndex = 0;
    std::int32_t m_currentIndex = 0;
    std::vector<std::string> m_itemsArr;
};

// The colour `view` shows at `point` (in its own coordinates), subviews included: one pixel
// rendered at one pixel per point, the bytes taken as they are (premultiplied). Clear outside
// the view or over nothing. Only what covers that pixel is drawn.
kit::Color colorOfPoint(kit::View& view, kit::Point point);

} // namespace mirel
