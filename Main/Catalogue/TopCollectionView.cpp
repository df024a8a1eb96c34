/*
 * Lays out filters as pills as wide as their names and keeps one of them chosen. The choice lives
 * in the models' isSelected flags; cells on screen are repainted to match, and other cells pick
 * the flag up when they are laid out.
 */
#include "Main/Catalogue/TopCollectionView.h"

#include "Kit/Graphics/TextLayout.h"
#include "Main/Catalogue/TopCollectionViewCell.h"
#include "Main/Support/Common.h"

#include <algorithm>

namespace mirel {

TopCollectionView::TopCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    registerClass(TopCollectionViewCell::reuseIdentifier, [] { return std::make_shared<TopCollectionViewCell>(kit::Rect {}); });
}

std::size_t TopCollectionView::numberOfItemsInSection(kit::CollectionView&, std::size_t) { return m_dataList.size(); }

std::shared_ptr<kit::CollectionViewCell> TopCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::static_pointer_cast<TopCollectionViewCell>(cv.dequeueReusableCell(TopCollectionViewCell::reuseIdentifier, ip));
    cell->setCategoryTopModel(ip.row < m_dataList.size() ? m_dataList[ip.row] : nullptr);
    // The cell writes its name and colours in layoutSubviews, so a reused cell needs a new pass to
    // show the model just set.
    cell->setNeedsLayout();
    return cell;
}

void TopCollectionView::didSelectItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    if (ip.row >= m_dataList.size())
        return;
    // The delegate runs while the flags still mark the previous choice. The row was checked before
    // this call, so the delegate must not shorten the list.
    if (auto delegate = m_selectDelegate.lock())
        delegate->topCollectionView(*this, ip);
    const kit::Color plain = kit::Color::hex(0x8C8C8C);
    for (std::size_t i = 0; i < m_dataList.size(); ++i) {
        if (!m_dataList[i]->isSelected)
            continue;
        // A pill that is off screen has no cell to repaint, but its flag is cleared all the same.
        // Tapping the chosen pill clears it here and sets it again below.
        if (auto cell = std::dynamic_pointer_cast<TopCollectionViewCell>(cv.cellForItemAtIndexPath({0, i})))
            cell->showChosen(false, plain);
        m_dataList[i]->isSelected = false;
    }
    if (auto cell = std::dynamic_pointer_cast<TopCollectionViewCell>(cv.cellForItemAtIndexPath(ip)))
        cell->showChosen(true, plain);
    m_dataList[ip.row]->isSelected = true;
}

std::optional<kit::Size> TopCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath& ip)
{
    const std::string name = ip.row < m_dataList.size() ? m_dataList[ip.row]->name : std::string();
    // The font must match the cell's label. The 22 points leave 11 on each side of the centred
    // name, so a name 30 wide gives a pill of 52.
    const double width = kit::TextLayout::singleLineSize(name, kit::Font::system(12)).width + 22;
    return kit::Size {std::min(width, screenWidth()), 24};
}

std::optional<double> TopCollectionView::minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return 10;
}

std::optional<double> TopCollectionView::minimumInteritemSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return 0.1;
}

} // namespace mirel
