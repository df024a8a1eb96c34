/*
 * Lays out one tagged image view per item and turns a touch's x into an index, which is stored
 * before the value-changed action goes out so that listeners can read it. Highlighting is
 * separate: setCurrentIndex finds segments by tag. A free function samples one pixel of a view.
 */
#include "Main/Make/EditSegment.h"

#include "Kit/Core/Clock.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Touch.h"
#include "Main/Support/Common.h"

#include <cmath>
#include <cstring>

namespace mirel {

EditSegment::EditSegment(std::vector<std::string> items, const kit::Rect& frame)
    : kit::Control(frame)
    , m_itemsArr(std::move(items))
{
    initViews();
}

void EditSegment::initViews()
{
    // With no items the width stays 0, which avoids dividing by zero here and makes touchesBegan
    // ignore touches.
    if (m_itemsArr.empty())
        return;
    m_segmentWidth = static_cast<float>(width() / static_cast<double>(m_itemsArr.size()));
    for (std::size_t i = 0; i < m_itemsArr.size(); ++i) {
        auto item = std::make_shared<kit::ImageView>(kit::Rect {static_cast<double>(i) * m_segmentWidth, 0, m_segmentWidth, height()});
        item->setTag(segmentTagBase + static_cast<std::int64_t>(i));
        item->setImage(kit::Image::named(m_itemsArr[i]));
        addSubview(item);
    }
}

void EditSegment::touchesBegan(const kit::TouchSet& touches, const kit::Event&)
{
    // The touch goes no further: the control neither tracks nor highlights.
    if (touches.empty() || m_segmentWidth <= 0)
        return;
    const double x = touches.front()->locationInView(this).x;
    // With segments 80 wide, a touch at x = 170 gives 2.125, so index 2.
    m_lastSelectedIndex = static_cast<std::int32_t>(std::trunc(x / m_segmentWidth));
    sendActions(kit::ValueChanged);
}

void EditSegment::setCurrentIndex(std::int32_t index)
{
    if (index == m_currentIndex)
        return;
    if (auto old = std::dynamic_pointer_cast<kit::ImageView>(viewWithTag(m_lastSelectedIndex + segmentTagBase))) {
        old->setHighlighted(false);
        old->setBackgroundColor(rgbaColor(238, 238, 238, 1));
    }
    if (auto now = std::dynamic_pointer_cast<kit::ImageView>(viewWithTag(index + segmentTagBase))) {
        now->setHighlighted(true);
        now->setBackgroundColor(rgbaColor(225, 225, 225, 1));
    }
    m_currentIndex = m_lastSelectedIndex = index;
}

kit::Color colorOfPoint(kit::View& view, kit::Point point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return kit::Color::clear();
    kit::Bitmap pixel = kit::Bitmap::make(1, 1);
    {
        kit::Canvas canvas(pixel, 1.0);
        // Shifts the view so that `point` lands on the bitmap's only pixel.
        canvas.translate(-point.x, -point.y);
        kit::Renderer::drawViewContent(canvas, view, kit::Clock::now());
    }
    std::uint32_t argb = 0;
    std::memcpy(&argb, pixel.pixels.data(), sizeof argb);
    // The word holds alpha in its top byte, then red, green and blue: 0x80400000 gives alpha
    // 128/255 and red 64/255, with no division by alpha.
    return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0};
}

} // namespace mirel
