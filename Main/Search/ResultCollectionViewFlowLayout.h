#pragma once

#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"

#include <map>
#include <vector>

namespace mirel {

class ResultCollectionViewFlowLayout;

// Answers the height of each result card.
class ResultCollectionViewFlowLayoutDelegate {
public:
    virtual ~ResultCollectionViewFlowLayoutDelegate() = default;
    virtual double heightForItemAtIndexPath(kit::CollectionView& collectionView, ResultCollectionViewFlowLayout& layout,
        const kit::IndexPath& indexPath) = 0;
};

// Where the result cards go: three columns 11 apart and 11 from both edges, cards dealt to the
// columns in turn (card n of the whole grid to column n mod 3, across sections), each column
// stacking its cards 11 apart from its own top, the first row 10 below the grid's top edge.
struct ResultPlacement {
    double cardWidth = 0;
    std::vector<std::vector<kit::Rect>> frames; // per section, per item
    double contentHeight = 0;                   // the tallest column, with the 11 under its last card
};
ResultPlacement placeResultCards(double width, const std::vector<std::vector<double>>& heights);

// The result grid's layout: cards only (no header or footer), from placeResultCards.
class ResultCollectionViewFlowLayout : public kit::CollectionViewFlowLayout {
public:
    static constexpr unsigned numberOfColumns = 3;
    static constexpr double interItemSpacing = 11;
    static constexpr double topInset = 10;

    void prepareLayout() override;
    kit::Size collectionViewContentSize() override;
    std::vector<kit::LayoutAttributesPtr> layoutAttributesForElementsInRect(const kit::Rect& rect) override;
    kit::LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const kit::IndexPath& indexPath) override;
    kit::LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string&, const kit::IndexPath&) override
    {
        return nullptr;
    }

    void setDelegate(std::weak_ptr<ResultCollectionViewFlowLayoutDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    std::weak_ptr<ResultCollectionViewFlowLayoutDelegate> m_delegate;
    ResultPlacement m_placement;
    std::map<kit::IndexPath, kit::LayoutAttributesPtr> m_layoutInfo;
};

} // namespace mirel
