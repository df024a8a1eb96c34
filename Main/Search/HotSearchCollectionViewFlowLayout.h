#pragma once

#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"

#include <map>
#include <optional>

namespace mirel {

class HotSearchCollectionViewFlowLayout;

// Answers the width of each hot-word cell.
class HotSearchCollectionViewFlowLayoutDelegate {
public:
    virtual ~HotSearchCollectionViewFlowLayoutDelegate() = default;
    virtual double heightForItemAtIndexPath(kit::CollectionView& collectionView, HotSearchCollectionViewFlowLayout& layout,
        const kit::IndexPath& indexPath) = 0;
};

// One page of hot words in three rows: the words are dealt to the rows in turn (word 1 to the
// first row, word 2 to the second, word 4 to the first again), each row running from the left
// with a fixed gap between its words. The page never scrolls: words past the right edge are cut.
class HotSearchCollectionViewFlowLayout : public kit::CollectionViewFlowLayout {
public:
    // The room left of each row's first word.
    static constexpr double leftInset = 15;

    // The gap between two words of a row for the screen's display mode in pixels (none when the
    // screen offers none) and whether the device is a tablet.
    static double interItemSpacingFor(std::optional<kit::Size> modePixels, bool pad);

    void prepareLayout() override;
    kit::Size collectionViewContentSize() override;
    std::vector<kit::LayoutAttributesPtr> layoutAttributesForElementsInRect(const kit::Rect& rect) override;
    kit::LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const kit::IndexPath& indexPath) override;
    kit::LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string&, const kit::IndexPath&) override
    {
        return nullptr;
    }

    unsigned numberOfColumns() const { return m_numberOfColumns; }
    double interItemSpacing() const { return m_interItemSpacing; }
    void setDelegate(std::weak_ptr<HotSearchCollectionViewFlowLayoutDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    unsigned m_numberOfColumns = 3;
    double m_interItemSpacing = 35;
    std::weak_ptr<HotSearchCollectionViewFlowLayoutDelegate> m_delegate;
    std::map<unsigned, double> m_lastYValueForColumn;
    std::map<kit::IndexPath, kit::LayoutAttributesPtr> m_layoutInfo;
};

} // namespace mirel
