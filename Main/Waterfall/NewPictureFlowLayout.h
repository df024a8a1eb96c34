#pragma once

#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace mirel {

// Columns and spacings of a waterfall for the screen class: four columns on the larger phones
// (display modes 750 × 1334, 1125 × 2001 and 1242 × 2208 pixels), three otherwise.
struct WaterfallMetrics {
    unsigned numberOfColumns = 3;
    double interItemSpacing = 4;
    double topSpacing = 10;
    double bottomSpacing = 60;
    double leftSpacing = 12; // counted on both sides by the width formula
    double rightSpacing = 12;

    static WaterfallMetrics forModePixels(kit::Size modePixels);
};

// Where a waterfall puts its items: items go to the columns in strict rotation (item n of the
// whole grid to column n mod columns, across sections), not to the shortest column; the first
// `numberOfColumns` items of each section start again at y 10.
struct WaterfallPlacement {
    double itemWidth = 0;
    std::vector<std::vector<kit::Rect>> frames; // per section, per item
    std::map<unsigned, double> lastYValueForColumn;
    double maxColumnY = 0;                       // the largest stored column value (0 when none)
};

WaterfallPlacement placeWaterfall(double width, const WaterfallMetrics& metrics, const std::vector<std::vector<double>>& heights);

// Gives each item's height for the layout's `itemWidth`.
class NewPictureFlowLayoutDelegate {
public:
    virtual ~NewPictureFlowLayoutDelegate() = default;
    virtual double heightForItemAtIndexPath(kit::CollectionView& collectionView, class NewPictureFlowLayout& layout,
        const kit::IndexPath& indexPath) = 0;
};

// A waterfall of one item width and varying heights in columns, over a flow layout that still
// places the section header and footer (the footer is moved just below the tallest column).
class NewPictureFlowLayout : public kit::CollectionViewFlowLayout {
public:
    void prepareLayout() override;
    kit::Size collectionViewContentSize() override;
    std::vector<kit::LayoutAttributesPtr> layoutAttributesForElementsInRect(const kit::Rect& rect) override;
    kit::LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const kit::IndexPath& indexPath) override;
    kit::LayoutAttributesPtr layoutAttributesForSupplementaryViewOfKind(const std::string& kind, const kit::IndexPath& indexPath) override;

    double getMaxHeightFromLastYValueForColunm() const { return m_placement.maxColumnY; }
    const WaterfallMetrics& metrics() const { return m_metrics; }
    unsigned numberOfColumns() const { return m_metrics.numberOfColumns; }
    double itemWidth() const { return m_placement.itemWidth; }
    void setDelegate(std::weak_ptr<NewPictureFlowLayoutDelegate> delegate) { m_delegate = std::move(delegate); }

private:
    std::weak_ptr<NewPictureFlowLayoutDelegate> m_delegate;
    WaterfallMetrics m_metrics;
    WaterfallPlacement m_placement;
    std::map<kit::IndexPath, kit::LayoutAttributesPtr> m_layoutInfo;
};

} // namespace mirel
