/*
 * Puts one row of picture tiles into a table cell. setItems swaps the tile views the cell holds,
 * and layoutSubviews places them from left to right and has each tile load its thumbnail, so
 * loading follows layout rather than the making of a tile.
 */
#include "Main/Picker/QPIPCGridCell.h"

#include "Main/Picker/QPImagePickerController.h"

#include <cmath>

namespace mirel {

using namespace kit;

QPIPCGridCell::QPIPCGridCell(std::weak_ptr<QPImagePickerController> picker, std::vector<QPIPCGridItemPtr> items, std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier))
    , m_picker(std::move(picker))
{
    setBackgroundColor(Color::clear());
    contentView()->setBackgroundColor(Color::clear());
    setSelectionStyle(TableViewCellSelectionStyle::None);
    setItems(std::move(items));
}

void QPIPCGridCell::setItems(std::vector<QPIPCGridItemPtr> items)
{
    if (items == m_items)
        return;
    for (const auto& item : items)
        item->removeFromSuperview();
    // The loop walks a copy, because removing a subview changes the container's own list.
    for (auto subview : std::vector<std::shared_ptr<View>>(contentView()->subviews()))
        subview->removeFromSuperview();
    m_items = std::move(items);
    for (const auto& item : m_items)
        contentView()->addSubview(item);
    setNeedsLayout();
}

void QPIPCGridCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    auto picker = m_picker.lock();
    if (!picker)
        return;
    const Rect item = picker->itemRect();
    const double gap = item.origin.x;
    const double side = item.size.width;
    contentView()->setFrame({bounds().origin.x, bounds().origin.y, bounds().size.width, std::ceil(gap) + std::ceil(side)});
    // With a gap of 4 and a side of 75, tiles start at x 4, 83 and 162, in a content view 79 high.
    double x = gap;
    for (const auto& tile : m_items) {
        tile->loadImageFromAsset();
        tile->setFrame({x, gap, side, side});
        tile->ensureTapRecognizer();
        x += side + gap;
    }
}

} // namespace mirel
