#pragma once

#include "Kit/UI/Lists/CollectionViewLayout.h"

#include <cstddef>
#include <vector>

namespace kit {

enum class ScrollDirection { Vertical, Horizontal };

// Items in lines, section after section: a header, the section inset, lines of items that
// wrap at the collection's width (height when scrolling sideways), then a footer. Full lines
// spread their spare room between the items; the last line of a section keeps the minimum
// spacing from its start; an item alone on a full line is centred. Each line is as tall as
// its tallest item, with the others centred in it. The delegate may answer per item and per
// section (CollectionViewDelegateFlowLayout).
class CollectionViewFlowLayout : public CollectionViewLayout {
public:
    static const char* const elementKindSectionHeader;
    static const char* const elementKindSectionFooter;

    Size itemSize {50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    Size headerReferenceSize;
    Size footerReferenceSize;
    EdgeInsets sectionInset;
    ScrollDirection scrollDirection = ScrollDirection::Vertical;

    void prepareLayout() override;
    Size collectionViewContentSize() override { return m_contentSize; }
    std::vector<LayoutAttributesPtr> layoutAttributesForElementsInRect(const Rect& rect) override;
    LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) override;
    LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind, const IndexPath& indexPath) override;
    bool shouldInvalidateLayoutForBoundsChange(const Rect& newBounds) override;

private:
    struct SectionLayout {
        LayoutAttributesPtr header, footer;
        std::vector<LayoutAttributesPtr> items;
        Rect extent;
    };
    std::vector<SectionLayout> m_sections;
    Size m_contentSize;
    Size m_preparedFor;
};

} // namespace kit
