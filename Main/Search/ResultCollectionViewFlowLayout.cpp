/*
 * Computes the card frames in one pass and answers the grid's queries from the stored result.
 * prepareLayout gathers a height per card from the delegate, has placeResultCards turn the heights
 * into frames, and indexes those by path. The content height and the attribute queries read what
 * that pass left, so they follow a change of data only after it has run again.
 */
#include "Main/Search/ResultCollectionViewFlowLayout.h"

#include "Kit/UI/Lists/CollectionView.h"

#include <algorithm>

namespace mirel {

ResultPlacement placeResultCards(double width, const std::vector<std::vector<double>>& heights)
{
    using L = ResultCollectionViewFlowLayout;
    ResultPlacement out;
    // Three columns have four gaps: at width 320 a card is (320 - 44) / 3 = 92 wide, and the
    // columns start at 11, 114 and 217.
    out.cardWidth = (width - L::interItemSpacing * (L::numberOfColumns + 1)) / L::numberOfColumns;
    std::vector<double> columnY(L::numberOfColumns, L::topInset);
    bool any = false;
    unsigned column = 0;
    for (const auto& section : heights) {
        // An empty section still gets its entry, so that the outer index stays the section number.
        auto& frames = out.frames.emplace_back();
        for (double h : section) {
            const double y = columnY[column];
            frames.push_back({L::interItemSpacing + column * (out.cardWidth + L::interItemSpacing), y, out.cardWidth, h});
            columnY[column] = y + h + L::interItemSpacing;
            any = true;
            column = (column + 1) % L::numberOfColumns;
        }
    }
    // With no cards the columns still stand at the top inset, so the height is set to 0 instead of
    // 10.
    out.contentHeight = any ? *std::max_element(columnY.begin(), columnY.end()) : 0;
    return out;
}

void ResultCollectionViewFlowLayout::prepareLayout()
{
    kit::CollectionViewFlowLayout::prepareLayout();
    m_layoutInfo.clear();
    kit::CollectionView* cv = collectionView();
    if (!cv) {
        m_placement = {};
        return;
    }
    // Locked once for the whole loop; when the delegate is gone, each card gets height 0.
    auto delegate = m_delegate.lock();
    std::vector<std::vector<double>> heights(cv->numberOfSections());
    for (std::size_t s = 0; s < heights.size(); ++s)
        for (std::size_t i = 0; i < cv->numberOfItemsInSection(s); ++i)
            heights[s].push_back(delegate ? delegate->heightForItemAtIndexPath(*cv, *this, kit::IndexPath {s, i}) : 0);
    m_placement = placeResultCards(cv->frame().width(), heights);
    for (std::size_t s = 0; s < m_placement.frames.size(); ++s) {
        for (std::size_t i = 0; i < m_placement.frames[s].size(); ++i) {
            auto attributes = kit::CollectionViewLayoutAttributes::forCell(kit::IndexPath {s, i});
            attributes->frame = m_placement.frames[s][i];
            m_layoutInfo[attributes->indexPath] = attributes;
        }
    }
}

kit::Size ResultCollectionViewFlowLayout::collectionViewContentSize()
{
    const double width = collectionView() ? collectionView()->frame().width() : 0;
    return {width, m_placement.contentHeight};
}

std::vector<kit::LayoutAttributesPtr> ResultCollectionViewFlowLayout::layoutAttributesForElementsInRect(const kit::Rect& rect)
{
    std::vector<kit::LayoutAttributesPtr> out;
    // The whole map is tested, as columns of uneven height leave no row order to stop at.
    for (const auto& [path, attributes] : m_layoutInfo)
        if (attributes->frame.intersects(rect))
            out.push_back(attributes);
    return out;
}

kit::LayoutAttributesPtr ResultCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const kit::IndexPath& indexPath)
{
    auto it = m_layoutInfo.find(indexPath);
    return it == m_layoutInfo.end() ? nullptr : it->second;
}

} // namespace mirel
