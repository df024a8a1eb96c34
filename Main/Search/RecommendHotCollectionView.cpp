/*
 * Feeds the strip from its own list and passes taps to a weakly held delegate. Item, header and
 * footer sizes come from the screen width, not from the view's frame, so the strip is expected to
 * span the screen.
 */
#include "Main/Search/RecommendHotCollectionView.h"

#include "Main/Search/RecommendHotCell.h"
#include "Main/Support/Common.h"

namespace mirel {

namespace {
const char* const kRecommendHotCell = "recommendHotCell";
}

RecommendHotCollectionView::RecommendHotCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    setAlwaysBounceVertical(true);
    registerClass<RecommendHotCell>(kRecommendHotCell);
    setBackgroundColor(kit::Color::clear());
}

// The 62 taken off equals two side insets of 10 plus two gaps of 21, so these numbers must change
// together. On a screen 320 wide each item is 86, and 3 * 86 + 62 fills the row exactly.
double RecommendHotCollectionView::itemWidth() { return (screenWidth() - 30 - 32) / 3; }

std::shared_ptr<kit::CollectionViewCell> RecommendHotCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::static_pointer_cast<RecommendHotCell>(cv.dequeueReusableCell(kRecommendHotCell, ip));
    cell->setTemplateModel(ip.row < m_dataList.size() ? m_dataList[ip.row] : nullptr);
    // Title and thumbnail are applied in the cell's layoutSubviews, so a new model shows only
    // after this.
    cell->setNeedsLayout();
    return cell;
}

void RecommendHotCollectionView::didSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& ip)
{
    if (auto delegate = m_eventDelegate.lock())
        delegate->recommendHotcCollectionView(*this, ip);
}

std::optional<kit::Size> RecommendHotCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 15};
}

std::optional<kit::Size> RecommendHotCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 10};
}

std::optional<kit::Size> RecommendHotCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    const double w = itemWidth();
    // The square picture takes the full width and the title uses the extra height: 86 wide gives
    // 102 high.
    return kit::Size {w, w + 16};
}

} // namespace mirel
