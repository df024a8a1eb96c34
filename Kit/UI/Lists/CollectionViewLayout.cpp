/*
 * Fills in fresh attribute records for cells and supplementary views, and marks a layout as stale.
 */
#include "Kit/UI/Lists/CollectionViewLayout.h"

#include "Kit/UI/Lists/CollectionView.h"

namespace kit {

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewLayoutAttributes::forCell(const IndexPath& indexPath)
{
    auto a = std::make_shared<CollectionViewLayoutAttributes>();
    a->indexPath = indexPath;
    return a;
}

std::shared_ptr<CollectionViewLayoutAttributes> CollectionViewLayoutAttributes::forSupplementaryView(const std::string& kind,
    const IndexPath& indexPath)
{
    auto a = std::make_shared<CollectionViewLayoutAttributes>();
    a->indexPath = indexPath;
    a->category = CollectionElementCategory::SupplementaryView;
    a->elementKind = kind;
    return a;
}

void CollectionViewLayout::invalidateLayout()
{
    // Nothing is recomputed here: the flag is dropped, and a collection view, if one uses this
    // layout, is asked for a layout pass.
    m_valid = false;
    if (m_collectionView)
        m_collectionView->setNeedsLayout();
}

} // namespace kit
