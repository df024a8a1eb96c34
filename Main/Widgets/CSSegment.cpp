/*
 * Lays out a fixed row of tabs from a list of strings and moves the selected look between them on
 * touch. The constructor divides the width evenly and tags the parts of each tab, and touchesBegan
 * turns the touch's x into an index and finds those parts again by tag. The stored index is both
 * the result that targets read and the record of which tab to reset next time.
 */
#include "Main/Widgets/CSSegment.h"

#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"

#include <cmath>

namespace mirel {

namespace {
const kit::Color kSelected = kit::Color::rgb255(65, 190, 115);
const kit::Color kDeselected = kit::Color::rgb255(100, 100, 100);
const kit::Color kDivider = kit::Color::rgb255(207, 207, 207);

// An item's container: it keeps the highlight and lets touches through to the row.
class SegmentItem : public kit::Control {
public:
    using Control::Control;
    const char* className() const override { return "SegmentItem"; }
};
} // namespace

CSSegment::CSSegment(std::vector<std::string> items, const kit::Rect& frame, const kit::Color& color)
    : kit::Control(frame)
    , m_itemsArr(std::move(items))
    , m_useColor(color)
{
    initViews();
}

// The first tab is built as selected, which matches the initial index of 0. The tag bases are 100
// apart, so the three ranges stay distinct for up to 100 items.
void CSSegment::initViews()
{
    const double n = static_cast<double>(m_itemsArr.size());
    const double h = bounds().height();
    // An empty list gives width 0 instead of a division by zero, and touchesBegan then ignores
    // touches.
    m_segmentWidth = n > 0 ? static_cast<float>(bounds().width() / n) : 0;
    const double w = m_segmentWidth;
    for (std::size_t i = 0; i < m_itemsArr.size(); ++i) {
        const double x = i * w;
        auto container = std::make_shared<SegmentItem>(kit::Rect {x, 0, w, h});
        container->setTag(100 + static_cast<std::int64_t>(i));
        container->setUserInteractionEnabled(false);
        container->setHighlighted(i == 0);
        addSubview(container);

        auto underline = std::make_shared<kit::View>(kit::Rect {x, h - 2, w, 2});
        underline->setTag(300 + static_cast<std::int64_t>(i));
        underline->setBackgroundColor(i == 0 ? kSelected : kit::Color::white());
        addSubview(underline);

        auto title = std::make_shared<kit::Label>(kit::Rect {x, 0, w, h});
        title->setText(m_itemsArr[i]);
        title->setFont(systemFont(15));
        title->setTextAlignment(kit::TextAlignment::Center);
        title->setBackgroundColor(kit::Color::clear());
        title->setTextColor(i == 0 ? kSelected : m_useColor);
        title->setTag(200 + static_cast<std::int64_t>(i));
        addSubview(title);

        // Dividers stand at the left edge of each tab but the first, centred vertically: in a row
        // 40 high, y is (40 - 15) / 2 = 12.5.
        if (i >= 1) {
            auto divider = std::make_shared<kit::View>(kit::Rect {x, (h - 15) / 2, 2, 15});
            divider->setBackgroundColor(kDivider);
            addSubview(divider);
        }
    }
}

void CSSegment::touchesBegan(const kit::TouchSet& touches, const kit::Event&)
{
    if (touches.empty() || m_itemsArr.empty() || m_segmentWidth <= 0)
        return;
    // A target may drop the last outside reference to this control while it handles the event, so
    // a reference is held until the method returns.
    auto keep = weak_from_this().lock();
    kit::Point p = touches.front()->locationInView(this);
    // Only the x of the touch counts; a finger at the very edge still picks an item of the row.
    std::int32_t last = static_cast<std::int32_t>(m_itemsArr.size()) - 1;
    // With tabs 100 wide and three items, x = 250 gives 2, x = 300 gives 3 and is clamped to 2,
    // and x = -1 gives -1 and is clamped to 0.
    std::int32_t index = std::clamp(static_cast<std::int32_t>(std::floor(p.x / m_segmentWidth)), 0, last);

    if (auto title = std::dynamic_pointer_cast<kit::Label>(viewWithTag(200 + index)))
        title->setTextColor(kSelected);
    if (auto underline = viewWithTag(300 + index))
        underline->setBackgroundColor(kSelected);
    // Touching the selected tab again must skip this block, which would otherwise undo the colours
    // set just above.
    if (index != m_lastSelectedIndex && m_lastSelectedIndex >= 0 && m_lastSelectedIndex <= last) {
        if (auto old = std::dynamic_pointer_cast<kit::Control>(viewWithTag(100 + m_lastSelectedIndex)))
            old->setHighlighted(false);
        if (auto now = std::dynamic_pointer_cast<kit::Control>(viewWithTag(100 + index)))
            now->setHighlighted(true);
        if (auto oldTitle = std::dynamic_pointer_cast<kit::Label>(viewWithTag(200 + m_lastSelectedIndex)))
            oldTitle->setTextColor(kDeselected);
        if (auto oldUnderline = viewWithTag(300 + m_lastSelectedIndex))
            oldUnderline->setBackgroundColor(kit::Color::white());
    }
    // Stored before sending, so that targets read the new index.
    m_lastSelectedIndex = index;
    sendActions(kit::ValueChanged);
}

} // namespace mirel
