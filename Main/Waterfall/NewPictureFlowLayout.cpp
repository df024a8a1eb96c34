/*
 * Places waterfall items in rotating columns and answers the grid's layout questions from the
 * result. prepareLayout picks the metrics for the display mode, works out the item width, asks the
 * delegate for heights at that width and stores the frames as attributes. The content size and the
 * attribute answers read what it stored, so they stay as they are until it runs again. Header and
 * footer attributes come from the base flow layout, with the footer moved.
 */
#include "Main/Waterfall/NewPictureFlowLayout.h"

#include "Kit/UI/Lists/CollectionView.h"
#include "Kit/UI/Views/Screen.h"

#include <algorithm>

namespace mirel {

WaterfallMetrics WaterfallMetrics::forModePixels(kit::Size mode)
{
    // The match is exact and in portrait order: a mode of 1334 by 750 is not large and keeps the
    // struct's defaults.
    const bool large = mode == kit::Size {750, 1334} || mode == kit::Size {1125, 2001} || mode == kit::Size {1242, 2208};
    WaterfallMetrics m;
    if (large) {
        m.numberOfColumns = 4;
        m.interItemSpacing = 5;
        m.leftSpacing = m.rightSpacing = 10;
    }
    return m;
}

WaterfallPlacement placeWaterfall(double width, const WaterfallMetrics& m, const std::vector<std::vector<double>>& heights)
{
    WaterfallPlacement out;
    // At least one column, since the count is a divisor and a modulus below, and 0 - 1 would wrap
    // in unsigned arithmetic.
    const unsigned columns = std::max(1u, m.numberOfColumns);
    // With four columns and a width of 375: (375 - 20 - 15) / 4 = 85. The columns then start at
    // 10, 100, 190 and 280, and the last ends at 365.
    out.itemWidth = (width - 2 * m.leftSpacing - (columns - 1) * m.interItemSpacing) / columns;
    unsigned c = 0; // runs on across sections
    for (const auto& section : heights) {
        auto& frames = out.frames.emplace_back();
        for (std::size_t i = 0; i < section.size(); ++i) {
            double y = m.topSpacing;
            if (i >= columns) {
                auto it = out.lastYValueForColumn.find(c);
                // Past the first full turn, this column already got an item from the same section,
                // so the 0 is only a fallback.
                y = it == out.lastYValueForColumn.end() ? 0 : it->second;
            }
            const double x = m.leftSpacing + c * (out.itemWidth + m.interItemSpacing);
            const double h = section[i];
            frames.push_back({x, y, out.itemWidth, h});
            // With three columns and heights 100, 50, 80, 60 in one section, the first three items
            // start at 10. Column 0 then stores 10 + 100 + 4 = 114, where the fourth item goes,
            // although column 1 is shorter at 64.
            out.lastYValueForColumn[c] = y + h + m.interItemSpacing;
            c = (c + 1) % columns;
        }
    }
    // Stored values include the spacing after an item, so in that example the maximum is 178 while
    // the fourth item ends at 174.
    for (const auto& [column, y] : out.lastYValueForColumn)
        if (column < columns)
            out.maxColumnY = std::max(out.maxColumnY, y);
    return out;
}

void NewPictureFlowLayout::prepareLayout()
{
    // The base pass is needed as well, because the header and footer attributes are taken from it
    // later.
    kit::CollectionViewFlowLayout::prepareLayout();
    m_metrics = WaterfallMetrics::forModePixels(kit::Screen::main().currentModeSize());
    // Cleared before the early return, so a layout without a collection view keeps no old
    // attributes.
    m_layoutInfo.clear();
    kit::CollectionView* cv = collectionView();
    if (!cv) {
        m_placement = {};
        return;
    }
    // Heights are asked at the item width, which does not depend on them.
    const double width = cv->frame().width();
    const double itemWidth = placeWaterfall(width, m_metrics, {}).itemWidth;
    // Stored before the heights are asked, because a delegate may read itemWidth() to scale its
    // pictures, as NewViewController does.
    m_placement.itemWidth = itemWidth;
    auto delegate = m_delegate.lock();
    std::vector<std::vector<double>> heights(cv->numberOfSections());
    for (std::size_t s = 0; s < heights.size(); ++s) {
        const std::size_t count = cv->numberOfItemsInSection(s);
        for (std::size_t i = 0; i < count; ++i)
            heights[s].push_back(delegate ? delegate->heightForItemAtIndexPath(*cv, *this, kit::IndexPath {s, i}) : 0);
    }
    m_placement = placeWaterfall(width, m_metrics, heights);
    for (std::size_t s = 0; s < m_placement.frames.size(); ++s) {
        for (std::size_t i = 0; i < m_placement.frames[s].size(); ++i) {
            auto attributes = kit::CollectionViewLayoutAttributes::forCell(kit::IndexPath {s, i});
            attributes->frame = m_placement.frames[s][i];
            m_layoutInfo[attributes->indexPath] = attributes;
        }
    }
}

kit::Size NewPictureFlowLayout::collectionViewContentSize()
{
    const double width = collectionView() ? collectionView()->frame().width() : 0;
    return {width, m_placement.maxColumnY + m_metrics.bottomSpacing};
}

std::vector<kit::LayoutAttributesPtr> NewPictureFlowLayout::layoutAttributesForElementsInRect(const kit::Rect& rect)
{
    std::vector<kit::LayoutAttributesPtr> out;
    // Each item is tested: the map is ordered by index path, which does not give the vertical
    // order of the frames.
    for (const auto& [path, attributes] : m_layoutInfo)
        if (attributes->frame.intersects(rect))
            out.push_back(attributes);
    // The header and footer of section 0 are added whether or not they touch the rect.
    const kit::IndexPath first {0, 0};
    for (const char* kind : {elementKindSectionHeader, elementKindSectionFooter})
        if (auto attributes = layoutAttributesForSupplementaryViewOfKind(kind, first))
            out.push_back(attributes);
    return out;
}

kit::LayoutAttributesPtr NewPictureFlowLayout::layoutAttributesForItemAtIndexPath(const kit::IndexPath& indexPath)
{
    auto it = m_layoutInfo.find(indexPath);
    return it == m_layoutInfo.end() ? nullptr : it->second;
}

kit::LayoutAttributesPtr NewPictureFlowLayout::layoutAttributesForSupplementaryViewOfKind(const std::string& kind, const kit::IndexPath& indexPath)
{
    auto base = kit::CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(kind, indexPath);
    if (!base || kind != elementKindSectionFooter)
        return base;
    // A copy: the base keeps its own for its own answers.
    auto footer = std::make_shared<kit::CollectionViewLayoutAttributes>(*base);
    // Only the origin changes; the size stays the one from the base.
    footer->frame.origin = {0, m_placement.maxColumnY};
    return footer;
}

} // namespace mirel
