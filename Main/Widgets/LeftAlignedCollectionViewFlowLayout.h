#pragma once

#include "Kit/UI/Lists/CollectionViewFlowLayout.h"

#include <cstddef>
#include <vector>

namespace mirel {

// A flow layout that packs the items of every line to the left: the first item of a line
// starts at the section inset's left, each next one 1 point after its predecessor's right
// edge, whatever the inter-item spacing. Lines, heights and headers stay the flow layout's.
class LeftAlignedCollectionViewFlowLayout : public kit::CollectionViewFlowLayout {
public:
    void prepareLayout() override;
    std::vector<kit::LayoutAttributesPtr> layoutAttributesForElementsInRect(const kit::Rect& rect) override;
    kit::LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const kit::IndexPath& indexPath) override;

private:
    // An item's x depends on its predecessor's, so each section's packed x positions are
    // worked out front to back once per layout pass and remembered, instead of asking back
    // through the whole line for every item (which costs n² on long sections).
    double packedX(const kit::IndexPath& indexPath);
    std::vector<std::vector<double>> m_packedX;
};

} // namespace mirel
