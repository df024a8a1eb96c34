/*
 * Draws a row of equally wide titled items and tracks which one is selected. The constructor
 * builds an image, an underline and a title for each item and gives them tags made from the item's
 * index; later code finds the views again by those tags. A touch is turned into an index, the
 * selection is redrawn, and then value-changed is sent.
 */
#include "Main/Theme/ThemeSegment.h"

#include "Kit/UI/Views/Touch.h"
#include "Main/Support/Common.h"

#include <algorithm>
#include <cmath>

namespace mirel {

ThemeSegment::ThemeSegment(std::vector<std::string> items, const kit::Rect& frame, const kit::Color& color)
    : kit::Control(frame)
    , m_itemsArr(std::move(items))
    , m_useColor(color)
{
    initViews();
}

void ThemeSegment::initViews()
{
    // With no items the width below would be a division by zero. The segment width then stays 0,
    // which touchesBegan also tests before dividing by it.
    if (m_itemsArr.empty())
        return;
    const double h = frame().height();
    // Four items in a frame 320 wide get 80 each, so item 2 starts at x = 160.
    m_segmentWidth = frame().width() / static_cast<double>(m_itemsArr.size());
    for (std::size_t i = 0; i < m_itemsArr.size(); ++i) {
        const double x = static_cast<double>(i) * m_segmentWidth;
        const auto tag = static_cast<std::int64_t>(i);
        auto image = std::make_shared<kit::ImageView>(kit::Rect {x, 0, m_segmentWidth, h});
        image->setTag(firstImageTag + tag);
        image->setHighlighted(i == 0);
        addSubview(image);
        auto underline = std::make_shared<kit::View>(kit::Rect {x, h - 2, m_segmentWidth, 2});
        underline->setTag(firstUnderlineTag + tag);
        underline->setBackgroundColor(i == 0 ? themeGreenColor() : kit::Color::white());
        addSubview(underline);
        auto title = std::make_shared<kit::Label>(kit::Rect {x, 12, m_segmentWidth, 15});
        title->setTag(firstTitleTag + tag);
        title->setText(m_itemsArr[i]);
        title->setFont(systemFont(15));
        title->setTextAlignment(kit::TextAlignment::Center);
        title->setBackgroundColor(kit::Color::clear());
        title->setTextColor(i == 0 ? themeGreenColor() : m_useColor);
        addSubview(title);
    }
}

void ThemeSegment::touchesBegan(const kit::TouchSet& touches, const kit::Event&)
{
    if (touches.empty() || m_itemsArr.empty() || m_segmentWidth <= 0)
        return;
    // Holds the control, when a shared pointer owns it, until this method returns, since a
    // value-changed handler may drop the last other reference.
    auto keep = weak_from_this().lock();
    const kit::Point p = touches.front()->locationInView(this);
    // A touch on the very right edge would count one item past the last: it picks the last.
    const int last = static_cast<int>(m_itemsArr.size()) - 1;
    // With segments 80 wide, x = 170 gives 2.125 and so item 2; x = 320 gives 4 and is clamped to
    // 3.
    const int index = std::clamp(static_cast<int>(std::floor(p.x / m_segmentWidth)), 0, last);
    // The selection moves before the action is sent, so handlers already read the new
    // lastSelectedIndex.
    segmentScrollToSpecifiedIndex(index);
    sendActions(kit::ValueChanged);
}

void ThemeSegment::segmentScrollToSpecifiedIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(m_itemsArr.size()))
        return;
    if (auto title = std::dynamic_pointer_cast<kit::Label>(viewWithTag(firstTitleTag + index)))
        title->setTextColor(themeGreenColor());
    if (auto underline = viewWithTag(firstUnderlineTag + index))
        underline->setBackgroundColor(themeGreenColor());
    // The old item is reset only when it differs from the new one; otherwise selecting the same
    // item again would take away the green just set above.
    if (m_lastSelectedIndex != index) {
        if (auto image = std::dynamic_pointer_cast<kit::ImageView>(viewWithTag(firstImageTag + m_lastSelectedIndex)))
            image->setHighlighted(false);
        if (auto image = std::dynamic_pointer_cast<kit::ImageView>(viewWithTag(firstImageTag + index)))
            image->setHighlighted(true);
        if (auto title = std::dynamic_pointer_cast<kit::Label>(viewWithTag(firstTitleTag + m_lastSelectedIndex)))
            title->setTextColor(m_useColor);
        if (auto underline = viewWithTag(firstUnderlineTag + m_lastSelectedIndex))
            underline->setBackgroundColor(kit::Color::white());
    }
    m_lastSelectedIndex = index;
}

} // namespace mirel
