/*
 * Draws a switch out of stacked views and keeps its look in step with the chosen index. A touch is
 * turned into an index, shown by segmentScrollToSpecifiedIndex and only then announced, so a
 * listener already reads the new choice. Markers and labels are found again by tag. During a swipe
 * the owner drives the marker and the label colours, and a later call settles the colours for the
 * page where the swipe ends.
 */
#include "Main/Duel/DuelSegment.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/PatternColor.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/PatternView.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"

#include <algorithm>
#include <cmath>

namespace mirel {

namespace {
const kit::Color kDuelSegmentGreen = kit::Color::rgb255(0x41, 0xBE, 0x73);
}

DuelSegment::DuelSegment(std::vector<std::string> items, const kit::Rect& frame, const kit::Color& color)
    : kit::Control(frame)
    , m_itemsArr(std::move(items))
    , m_useColor(color)
{
    initViews();
}

void DuelSegment::initViews()
{
    const double w = bounds().width();
    const double h = bounds().height();
    // Two items in a bar 200 wide give 100 each; with no items it stays 0, which avoids the
    // division and makes touchesBegan return early.
    m_segmentWidth = m_itemsArr.empty() ? 0 : w / static_cast<double>(m_itemsArr.size());

    auto background = std::make_shared<kit::PatternView>(bounds());
    background->setPattern(kit::PatternColor::withPatternImage(kit::Image::named("tab_bg.png")));
    background->setUserInteractionEnabled(false);
    background->setCornerRadius(h / 2);
    background->setClipsToBounds(true);
    addSubview(background);

    m_sliderImgView = std::make_shared<kit::ImageView>(kit::Rect {2, 2, markerWidth, 26});
    m_sliderImgView->setImage(kit::Image::named("huakuai.png"));
    addSubview(m_sliderImgView);

    for (std::size_t i = 0; i < m_itemsArr.size(); ++i) {
        const double x = static_cast<double>(i) * m_segmentWidth;
        auto marker = std::make_shared<kit::ImageView>(kit::Rect {x, 0, m_segmentWidth, h});
        marker->setTag(firstMarkerTag + static_cast<std::int64_t>(i));
        marker->setHighlighted(i == 0);
        addSubview(marker);

        const double textWidth = calculationTextSize(m_itemsArr[i], kit::Font::system(17)).width;
        // The first label starts 18 from the left edge and a later one ends 18 from the right, so
        // the layout suits two items: in a bar 200 wide, a second text 51 wide starts at 131.
        auto label = std::make_shared<kit::Label>(kit::Rect {i == 0 ? 18 : w - 18 - textWidth, 0, textWidth, h});
        label->setText(m_itemsArr[i]);
        label->setFont(kit::Font::system(17));
        label->setBackgroundColor(kit::Color::clear());
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setTextColor(i == 0 ? kDuelSegmentGreen : m_useColor);
        label->setTag(firstLabelTag + static_cast<std::int64_t>(i));
        addSubview(label);
    }

    m_faceImgView = std::make_shared<kit::ImageView>(kit::Rect {(w - 42) / 2, 0, 42, h});
    m_faceImgView->setImage(kit::Image::named("ho.png"));
    addSubview(m_faceImgView);
}

void DuelSegment::setLabelColour(int index, const kit::Color& colour)
{
    if (auto label = std::dynamic_pointer_cast<kit::Label>(viewWithTag(firstLabelTag + index)))
        label->setTextColor(colour);
}

void DuelSegment::touchesBegan(const kit::TouchSet& touches, const kit::Event&)
{
    if (touches.empty() || m_itemsArr.empty() || m_segmentWidth <= 0)
        return;
    // A listener may drop the last reference to this control during sendActions; this one keeps it
    // alive until the method returns.
    auto keep = weak_from_this().lock();
    const kit::Point p = touches.front()->locationInView(this);
    // A touch on the very right edge would count one item past the last: it picks the last.
    const int last = static_cast<int>(m_itemsArr.size()) - 1;
    const int index = std::clamp(static_cast<int>(std::floor(p.x / m_segmentWidth)), 0, last);
    // Raised before the listeners run, since the pager they move reads it to tell a touch from a
    // swipe.
    m_isClick = true;
    segmentScrollToSpecifiedIndex(index);
    sendActions(kit::ValueChanged);
}

void DuelSegment::segmentScrollToSpecifiedIndex(int index)
{
    setLabelColour(index, kDuelSegmentGreen);
    const double w = bounds().width();
    std::weak_ptr<DuelSegment> weak = kit::weakFrom(this);
    auto slider = m_sliderImgView;
    // The slide holds the marker itself and the end step only a weak reference, so a running
    // animation does not keep the control alive. In a bar 200 wide the marker ends at 200 - 2 -
    // 107 = 91 for the second item.
    kit::View::animate(0.1, {.curve = kit::AnimationCurve::EaseOut},
        [slider, index, w] { slider->setLeft(index == 0 ? 2 : w - 2 - slider->width()); },
        [weak, index](bool) {
            if (auto self = weak.lock())
                self->m_faceImgView->setImage(kit::Image::named(index == 0 ? "ho.png" : "ha.png"));
        });
    // For the item already selected, this block would take away the green its label was just
    // given.
    if (index != m_lastSelectedIndex) {
        if (auto old = std::dynamic_pointer_cast<kit::ImageView>(viewWithTag(firstMarkerTag + m_lastSelectedIndex)))
            old->setHighlighted(false);
        if (auto now = std::dynamic_pointer_cast<kit::ImageView>(viewWithTag(firstMarkerTag + index)))
            now->setHighlighted(true);
        setLabelColour(m_lastSelectedIndex, m_useColor);
    }
    m_lastSelectedIndex = index;
}

void DuelSegment::segmentScrollToSpecifiedContentOffSetWithValue(double value, int) { m_sliderImgView->setLeft(value + 2); }

void DuelSegment::segmentScrollViewDeceleratingRecoveryTextLabelWithIndex(int index)
{
    // formatSegmentTextColor leaves both labels green; only the selected page may settle them, so
    // another index is ignored.
    if (index != m_lastSelectedIndex)
        return;
    setLabelColour(0, index == 0 ? kDuelSegmentGreen : m_useColor);
    setLabelColour(1, index == 0 ? m_useColor : kDuelSegmentGreen);
}

void DuelSegment::formatSegmentTextColor()
{
    setLabelColour(0, kDuelSegmentGreen);
    setLabelColour(1, kDuelSegmentGreen);
}

} // namespace mirel
