#include "Main/Widgets/LeftAlignedCollectionViewFlowLayout.h"

#include "Kit/UI/Lists/CollectionView.h"

namespace mirel {

using namespace kit;

void LeftAlignedCollectionViewFlowLayout::prepareLayout()
{
    CollectionViewFlowLayout::prepareLayout();
    m_packedX.clear();
}

double LeftAlignedCollectionViewFlowLayout::packedX(const IndexPath& indexPath)
{
    if (m_packedX.size() <= indexPath.section)
        m_packedX.resize(indexPath.section + 1);
    auto& xs = m_packedX[indexPath.section];
    double width = collectionView() ? collectionView()->frame().width() : 0;
    // Fill in every item before this one first: each packs against the one before it.
    while (xs.size() <= indexPath.row) {
        std::size_t row = xs.size();
        auto base = CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath({indexPath.section, row});
        Rect frame = base ? base->frame : Rect {};
        double x = sectionInset.left;
        if (row > 0) {
            auto previous = CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath({indexPath.section, row - 1});
            if (previous) {
                Rect previousFrame = previous->frame;
                previousFrame.origin.x = xs[row - 1];
                // The predecessor is on the same line when it overlaps this item's strip
                // across the whole width.
                if (previousFrame.intersects(Rect {0, frame.minY(), width, frame.height()}))
                    x = previousFrame.maxX() + 1;
            }
        }
        xs.push_back(x);
    }
    return xs[indexPath.row];
}

LayoutAttributesPtr LeftAlignedCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath)
{
    auto base = CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(indexPath);
    if (!base)
        return nullptr;
    // A copy: the flow layout's own attributes stay as it placed them.
    auto packed = std::make_shared<CollectionViewLayoutAttributes>(*base);
    packed->frame.origin.x = packedX(indexPath);
    return packed;
}

std::vector<LayoutAttributesPtr> LeftAlignedCollectionViewFlowLayout::layoutAttributesForElementsInRect(const Rect& rect)
{
    auto all = CollectionViewFlowLayout::layoutAttributesForElementsInRect(rect);
    for (auto& attributes : all) {
        if (!attributes->isCell())
            continue; // headers and footers keep their places
        attributes = layoutAttributesForItemAtIndexPath(attributes->indexPath);
    }
    return all;
}

} // namespace mirel
