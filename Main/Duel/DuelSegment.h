#pragma once

#include "Kit/UI/Controls/Control.h"
#include "Kit/UI/Controls/ImageView.h"

#include <string>
#include <vector>

namespace mirel {

// The page switch in the square's navigation bar: a patterned bar with one label per item, a
// marker that slides under the labels and a face in the middle that changes with the choice.
// A touch selects the item under it (also the one already selected) and sends value-changed;
// the owner also moves the marker along with its pager's scrolling. Marker view i has tag
// 100 + i, label i tag 200 + i.
class DuelSegment : public kit::Control {
public:
    static constexpr std::int64_t firstMarkerTag = 100;
    static constexpr std::int64_t firstLabelTag = 200;
    static constexpr double markerWidth = 107;

    DuelSegment(std::vector<std::string> items, const kit::Rect& frame, const kit::Color& color);
    const char* className() const override { return "DuelSegment"; }

    int lastSelectedIndex() const { return m_lastSelectedIndex; }
    void setLastSelectedIndex(int index) { m_lastSelectedIndex = index; }
    bool isClick() const { return m_isClick; }
    void setIsClick(bool click) { m_isClick = click; }
    const std::vector<std::string>& itemsArr() const { return m_itemsArr; }
    const kit::Color& useColor() const { return m_useColor; }
    const std::shared_ptr<kit::ImageView>& sliderImgView() const { return m_sliderImgView; }
    const std::shared_ptr<kit::ImageView>& faceImgView() const { return m_faceImgView; }

    // Selects `index` with the marker's slide; the face follows when the slide ends.
    void segmentScrollToSpecifiedIndex(int index);
    // The marker follows a swipe: its x becomes value + 2.
    void segmentScrollToSpecifiedContentOffSetWithValue(double value, int index);
    // After a swipe back to the selected page: the labels take their colours again.
    void segmentScrollViewDeceleratingRecoveryTextLabelWithIndex(int index);
    // While the pager is dragged: both labels green.
    void formatSegmentTextColor();

    void touchesBegan(const kit::TouchSet& touches, const kit::Event& event) override;
    void touchesMoved(const kit::TouchSet&, const kit::Event&) override {}
    void touchesEnded(const kit::TouchSet&, const kit::Event&) override {}
    void touchesCancelled(const kit::TouchSet&, const kit::Event&) override {}

private:
    void initViews();
    void setLabelColour(int index, const kit::Color& colour);

    std::vector<std::string> m_itemsArr;
    kit::Color m_useColor;
    double m_segmentWidth = 0;
    std::shared_ptr<kit::ImageView> m_faceImgView;
    std::shared_ptr<kit::ImageView> m_sliderImgView;
    bool m_isClick = false;
    int m_lastSelectedIndex = 0;
};

} // namespace mirel
