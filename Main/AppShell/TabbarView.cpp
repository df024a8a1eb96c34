/*
 * Draws a row of tab items and turns a touch into a selected index. The views are built once in
 * the constructor and afterwards found by tag, so a selection change only recolours titles and
 * swaps pictures. A touch is mapped to a column, the look is moved, the index is stored and only
 * then are listeners told. The stored index also serves as the record of which item to switch off
 * next.
 */
#include "Main/AppShell/TabbarView.h"

#include "Kit/Graphics/Font.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Widgets/NewMessageCircle.h"

#include <algorithm>
#include <cmath>

namespace mirel {

namespace {
// Each kind of part has its own block of 100 tags, so item 2 uses 102, 202 and 302. The blocks
// would overlap with more than 100 items.
constexpr std::int64_t kContainerTag = 100;
constexpr std::int64_t kTitleTag = 200;
constexpr std::int64_t kIconTag = 300;
// With fewer than three items nothing is raised and no new-message dot is created.
constexpr int kRaisedItem = 2;
constexpr double kIconSide = 41;
constexpr kit::Size kRaisedIconSize {55, 58};
// Every title sits under the tallest icon, so the titles line up whatever their icons are.
constexpr double kTitleTop = 58;
// Ordinary icons start at clearTop and the raised one at 0, yet both end where the titles begin:
// 17 + 41 = 58 and 0 + 58 = 58. The titles then end at 69, inside the bar's 74 points.
constexpr double kTitleHeight = 11;

// An index past the end of the list gives a null picture, so a short list leaves the icon empty
// instead of reading out of range.
kit::ImagePtr pictureNamed(const std::vector<std::string>& names, std::size_t index)
{
    return index < names.size() ? kit::Image::named(names[index]) : nullptr;
}
} // namespace

const kit::Color& TabbarView::selectedTitleColor()
{
    static const kit::Color color = kit::Color::rgb255(245, 181, 2);
    return color;
}

const kit::Color& TabbarView::unselectedTitleColor()
{
    static const kit::Color color = kit::Color::rgb255(107, 107, 107);
    return color;
}

TabbarView::TabbarView(std::vector<std::string> items, const kit::Rect& frame, const kit::Color& useColor,
    std::vector<std::string> selectImgNames, std::vector<std::string> unSelectImgNames)
    : kit::Control(frame)
    , m_itemsArr(std::move(items))
    , m_useColor(useColor)
    , m_selectImgNames(std::move(selectImgNames))
    , m_unSelectImgNames(std::move(unSelectImgNames))
{
    // The bar itself stays transparent so that the page shows through beside the raised icon; the
    // white comes from m_bgView, which starts lower.
    setBackgroundColor(kit::Color::clear());
    setOpaque(false);
    // Must come last, as it reads the item, colour and picture members and the bounds set through
    // the base class.
    initViews();
}

void TabbarView::initViews()
{
    const double width = bounds().width();
    const double height = bounds().height();
    // The empty case avoids a division by zero. Five items on a bar 375 wide get 75 each.
    m_segmentWidth = m_itemsArr.empty() ? width : width / static_cast<double>(m_itemsArr.size());

    // Added before the item containers, so the strip and the hairline lie beneath the icons.
    m_bgView = std::make_shared<kit::View>(kit::Rect {0, clearTop, width, height - clearTop});
    m_bgView->setBackgroundColor(kit::Color::white());
    m_bgView->setUserInteractionEnabled(false);
    addSubview(m_bgView);

    auto hairline = std::make_shared<kit::View>(kit::Rect {0, clearTop, width, 0.5});
    hairline->setBackgroundColor(kit::Color::rgb255(205, 205, 205));
    hairline->setUserInteractionEnabled(false);
    addSubview(hairline);

    const double w = m_segmentWidth;
    for (std::size_t i = 0; i < m_itemsArr.size(); ++i) {
        const bool first = i == 0;
        const bool raised = i == kRaisedItem;

        // The containers only show; touches go to the bar, which decides by column.
        auto container = std::make_shared<kit::Control>(kit::Rect {static_cast<double>(i) * w, 0, w, height});
        container->setTag(kContainerTag + static_cast<std::int64_t>(i));
        container->setUserInteractionEnabled(false);
        container->setHighlighted(first);
        addSubview(container);

        // Both kinds are centred in the column: at a width of 75 the raised icon starts at (75 -
        // 55) / 2 = 10 and an ordinary one at (75 - 41) / 2 = 17.
        kit::Rect iconFrame = raised ? kit::Rect {(w - kRaisedIconSize.width) / 2, 0, kRaisedIconSize.width, kRaisedIconSize.height}
                                     : kit::Rect {(w - kIconSide) / 2, clearTop, kIconSide, kIconSide};
        auto icon = std::make_shared<kit::ImageView>(iconFrame);
        icon->setTag(kIconTag + static_cast<std::int64_t>(i));
        icon->setImage(first ? pictureNamed(m_selectImgNames, i) : pictureNamed(m_unSelectImgNames, i));
        container->addSubview(icon);

        auto title = std::make_shared<kit::Label>(kit::Rect {0, kTitleTop, w, kTitleHeight});
        title->setTag(kTitleTag + static_cast<std::int64_t>(i));
        title->setText(m_itemsArr[i]);
        title->setFont(kit::Font::system(11));
        title->setTextAlignment(kit::TextAlignment::Center);
        title->setBackgroundColor(kit::Color::clear());
        title->setTextColor(first ? selectedTitleColor() : m_useColor);
        container->addSubview(title);

        if (raised) {
            // The position is in the icon's coordinates, near its right edge at half height: 55 -
            // 8.5 = 46.5 and (58 - 7) / 2 = 25.5.
            m_newMessageCircle = makeNewMessageCircle({iconFrame.width() - 8.5, (iconFrame.height() - 7) / 2});
            icon->addSubview(m_newMessageCircle);
        }
    }
}

int TabbarView::indexForPoint(kit::Point p) const
{
    if (m_itemsArr.empty() || m_segmentWidth <= 0)
        return 0;
    // With columns 75 wide, x = 160 gives column 2, x = -5 gives -1 and is clamped to 0, and x =
    // 375 gives 5 and is clamped to 4. Clamping happens before the cast, so a far-off point cannot
    // overflow the int.
    double column = std::floor(p.x / m_segmentWidth);
    return static_cast<int>(std::clamp(column, 0.0, static_cast<double>(m_itemsArr.size() - 1)));
}

// Selection happens as the finger goes down, using only the first touch of the set; moving or
// lifting it changes nothing.
void TabbarView::touchesBegan(const kit::TouchSet& touches, const kit::Event&)
{
    if (touches.empty() || m_itemsArr.empty())
        return;
    selectItem(indexForPoint(touches.front()->locationInView(this)));
}

void TabbarView::selectItem(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_itemsArr.size())
        return;
    // The order matters: select() reads m_lastSelectedIndex as the item to switch off, so the new
    // index is stored after it. Listeners read that field in turn, so the event goes out last.
    select(index);
    m_lastSelectedIndex = index;
    sendActions(kit::ValueChanged);
}

void TabbarView::select(int index)
{
    if (auto title = titleLabelAt(index))
        title->setTextColor(selectedTitleColor());
    // The previous item is whatever m_lastSelectedIndex says. If setLastSelectedIndex has already
    // named this item, only its title is recoloured and the rest of the old look stays.
    const int old = m_lastSelectedIndex;
    if (index == old)
        return;
    if (auto container = containerAt(old))
        container->setHighlighted(false);
    if (auto container = containerAt(index))
        container->setHighlighted(true);
    if (auto icon = iconAt(index))
        icon->setImage(pictureNamed(m_selectImgNames, static_cast<std::size_t>(index)));
    if (auto icon = iconAt(old))
        icon->setImage(pictureNamed(m_unSelectImgNames, static_cast<std::size_t>(old)));
    if (auto title = titleLabelAt(old))
        title->setTextColor(unselectedTitleColor());
}

void TabbarView::showNewMessageCircle(bool show)
{
    // The dot is missing when the bar has too few items for a raised one, and the call then does
    // nothing.
    if (m_newMessageCircle)
        m_newMessageCircle->setHidden(!show);
}

bool TabbarView::isNewMessageCircleShown() const
{
    return m_newMessageCircle && !m_newMessageCircle->isHidden();
}

// The lookup goes by tag, with no range check. An index without a matching view, or a view of
// another type, gives null, which is why select() tests each result.
std::shared_ptr<kit::Control> TabbarView::containerAt(int index)
{
    return std::dynamic_pointer_cast<kit::Control>(viewWithTag(kContainerTag + index));
}

std::shared_ptr<kit::Label> TabbarView::titleLabelAt(int index)
{
    return std::dynamic_pointer_cast<kit::Label>(viewWithTag(kTitleTag + index));
}

std::shared_ptr<kit::ImageView> TabbarView::iconAt(int index)
{
    return std::dynamic_pointer_cast<kit::ImageView>(viewWithTag(kIconTag + index));
}

} // namespace mirel
