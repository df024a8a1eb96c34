#pragma once

#include "Kit/UI/Lists/CollectionViewLayoutAttributes.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {

class CollectionView;

// Places a collection view's cells and supplementary views. The collection view calls
// prepareLayout whenever the layout was invalidated (a reload, a size change it asks for),
// then asks for the content size and for the attributes of what is in view. A subclass
// computes everything in prepareLayout and answers the questions from what it kept.
class CollectionViewLayout : public std::enable_shared_from_this<CollectionViewLayout> {
public:
    virtual ~CollectionViewLayout() = default;

    // The collection view using this layout (none before it is given to one).
    CollectionView* collectionView() const { return m_collectionView; }

    virtual void prepareLayout() {}
    virtual Size collectionViewContentSize() { return {}; }
    virtual std::vector<LayoutAttributesPtr> layoutAttributesForElementsInRect(const Rect& rect) { return {}; }
    virtual LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) { return nullptr; }
    virtual LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind, const IndexPath& indexPath)
    {
        return nullptr;
    }
    // Whether a change of the collection view's bounds to `newBounds` needs a new layout.
    virtual bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) { return false; }

    void invalidateLayout();
    bool isValid() const { return m_valid; }

private:
    friend class CollectionView;
    CollectionView* m_collectionView = nullptr;
    bool m_valid = false;
};

using CollectionViewLayoutPtr = std::shared_ptr<CollectionViewLayout>;

} // namespace kit
