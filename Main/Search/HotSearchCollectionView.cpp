/*
 * Acts as its own data source and delegate: cells are filled from the list by row, and a tap goes
 * to a weakly held delegate, or nowhere once that delegate is gone.
 */
#include "Main/Search/HotSearchCollectionView.h"

#include "Main/Search/HotSearchCollectionViewCell.h"

namespace mirel {

namespace {
const char* const kHotSearchCell = "hotSearchCollectionViewCell";
}

HotSearchCollectionView::HotSearchCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    // The static cast in cellForItemAtIndexPath relies on this class being registered under the
    // same identifier.
    registerClass<HotSearchCollectionViewCell>(kHotSearchCell);
    setBackgroundColor(kit::Color::clear());
}

std::shared_ptr<kit::CollectionViewCell> HotSearchCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::static_pointer_cast<HotSearchCollectionViewCell>(cv.dequeueReusableCell(kHotSearchCell, ip));
    cell->setHotSearchModel(ip.row < m_dataList.size() ? m_dataList[ip.row] : nullptr);
    cell->setRowIndex(static_cast<int>(ip.row));
    // The cell copies the word into its label only in layoutSubviews, so a reused cell needs a new
    // layout pass to show its new word.
    cell->setNeedsLayout();
    return cell;
}

void HotSearchCollectionView::didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& ip)
{
    if (auto delegate = m_hotSearchDelegate.lock())
        delegate->hotSearchCollectionViewCurrentSelectedItemAtIndexPath(*this, ip);
}

} // namespace mirel
