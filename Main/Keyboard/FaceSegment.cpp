/*
 * Lays out one tile, one centred title and, from the second item on, a one-point divider per item,
 * all of equal width. The highlight is plain state: the last highlighted index, which starts at 0
 * to match the tile painted darker at build time. Touches and the owner's setter both end in
 * moveHighlight, but only a touch sends an action.
 */
#include "Main/Keyboard/FaceSegment.h"

#include "Kit/UI/Controls/Label.h"

#include <algorithm>
#include <cmath>

namespace mirel {

FaceSegment::FaceSegment(std::vector<std::string> items, const kit::Rect& frame, const kit::Color& color)
    : kit::Control(frame)
    , m_itemsArr(std::move(items))
    , m_useColor(color)
{
    initViews();
}

void FaceSegment::initViews()
{
    if (m_itemsArr.empty())
        return;
    m_segmentWidth = width() / static_cast<double>(m_itemsArr.size());
    for (std::size_t i = 0; i < m_itemsArr.size(); ++i) {
        const kit::Rect frame {static_cast<double>(i) * m_segmentWidth, 0, m_segmentWidth, height()};
        auto tile = std::make_shared<kit::View>(frame);
        tile->setBackgroundColor(i == 0 ? highlightColor : tileColor);
        // Tiles, titles and dividers take no touches, so a touch lands on the control itself and
        // reaches touchesBegan.
        tile->setUserInteractionEnabled(false);
        tile->setTag(100 + static_cast<std::int64_t>(i));
        addSubview(tile);
        auto label = std::make_shared<kit::Label>(frame);
        label->setText(m_itemsArr[i]);
        label->setFont(kit::Font::system(15));
        label->setBackgroundColor(kit::Color::clear());
        label->setTextColor(m_useColor);
        label->setTextAlignment(kit::TextAlignment::Center);
        label->setUserInteractionEnabled(false);
        label->setTag(200 + static_cast<std::int64_t>(i));
        addSubview(label);
        if (i >= 1) {
            auto separator = std::make_shared<kit::View>(kit::Rect {static_cast<double>(i) * m_segmentWidth, 0, 1, height()});
            separator->setBackgroundColor(kit::Color::rgb255(207, 207, 207));
            separator->setUserInteractionEnabled(false);
            addSubview(separator);
        }
    }
}

void FaceSegment::moveHighlight(std::int32_t index)
{
    if (index != m_lastSelectedIndex) {
        if (auto old = viewWithTag(100 + m_lastSelectedIndex))
            old->setBackgroundColor(tileColor);
        if (auto now = viewWithTag(100 + index))
            now->setBackgroundColor(highlightColor);
    }
    m_lastSelectedIndex = index;
}

void FaceSegment::touchesBegan(const kit::TouchSet& touches, const kit::Event&)
{
    if (touches.empty() || m_itemsArr.empty() || m_segmentWidth <= 0)
        return;
    // Holds the control until the method returns, since a value-changed handler may drop the last
    // other reference to it.
    auto keep = weak_from_this().lock();
    const auto last = static_cast<std::int32_t>(m_itemsArr.size()) - 1;
    // With three items in 300 points, x = 250 gives 2; x = 300 gives 3 and is clamped back to 2.
    const auto index = std::clamp(static_cast<std::int32_t>(std::floor(touches.front()->locationInView(this).x / m_segmentWidth)), 0, last);
    moveHighlight(index);
    sendActions(kit::ValueChanged);
}

void FaceSegment::setCurrentIndex(std::int32_t index)
{
    // Kept exactly as given; only the highlight is clamped to the existing tiles.
    m_currentIndex = index;
    if (m_itemsArr.empty())
        return;
    moveHighlight(std::clamp(index, 0, static_cast<std::int32_t>(m_itemsArr.size()) - 1));
}

} // namespace mirel
