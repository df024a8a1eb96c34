#pragma once

#include "Kit/UI/Controls/Control.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"

#include <string>
#include <vector>

namespace mirel {

// The four-item bar over a theme's pages: one title per item with a green underline under the
// selected one. A touch selects the item under it (also the one already selected) and sends
// value-changed; segmentScrollToSpecifiedIndex selects without sending. Image view i has tag
// 100 + i, title i 200 + i, underline i 300 + i.
class ThemeSegment : public kit::Control {
public:
    static constexpr std::int64_t firstImageTag = 100;
    static constexpr std::int64_t firstTitleTag = 200;
    static constexpr std::int64_t firstUnderlineTag = 300;

    ThemeSegment(std::vector<std::string> items, const kit::Rect& frame, const kit::Color& color);
    const char* className() const override { return "ThemeSegment"; }

    int lastSelectedIndex() const { return m_lastSelectedIndex; }
    void setLastSelectedIndex(int index) { m_lastSelectedIndex = index; }
    const std::vector<std::string>& itemsArr() const { return m_itemsArr; }
    const kit::Color& useColor() const { return m_useColor; }
    double segmentWidth() const { return m_segmentWidth; }

    void segmentScrollToSpecifiedIndex(int index);

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesMoved(const kit::TouchSet&, const kit::Event&) override {}
    void touchesEnded(const kit::TouchSet&, const kit::Event&) override {}
    void touchesCancelled(const kit::TouchSet&, const kit::Event&) override {}

private:
    void initViews();

    std::vector<std::string> m_itemsArr;
    kit::Color m_useColor;
    double m_segmentWidth = 0;
    int m_lastSelectedIndex = 0;
};

} // namespace mirel
