/*
 * Computes the frames of the whole page in prepareLayout and answers later queries from that
 * stored map. Each row keeps a running x position, so a word starts where the row's previous word
 * ended plus the gap. Some names differ from their use: m_numberOfColumns counts rows,
 * m_lastYValueForColumn holds the next free x of each row, and the delegate's
 * heightForItemAtIndexPath supplies a width.
 */
#include "Main/Search/HotSearchCollectionViewFlowLayout.h"

#include "Kit/UI/Lists/CollectionView.h"
#include "Kit/UI/Views/Screen.h"

namespace mirel {

// Modes are matched exactly, so 750 by 1334 gives 50, while an unlisted mode or none at all falls
// through to 35 unless pad is set.
double HotSearchCollectionViewFlowLayout::interItemSpacingFor(std::optional<kit::Size> mode, bool pad)
{
    if (mode && (*mode == kit::Size {1125, 2001} || *mode == kit::Size {1242, 2208}))
        return 65;
    if (pad)
        return 65;
    if (mode && *mode == kit::Size {750, 1334})
        return 50;
    return 35;
}

void HotSearchCollectionViewFlowLayout::prepareLayout()
{
    kit::CollectionViewFlowLayout::prepareLayout();
    m_numberOfColumns = 3;
    // The app runs as a phone: never the tablet's spacing.
    m_interItemSpacing = interItemSpacingFor(kit::Screen::main().currentModeSize(), false);
    // Cleared before the check for a collection view, so a detached layout doesn't keep answering
    // with old frames.
    m_lastYValueForColumn.clear();
    m_layoutInfo.clear();
    kit::CollectionView* cv = collectionView();
    if (!cv)
        return;
    const double r = cv->frame().height() / 3;
    auto delegate = m_delegate.lock();
    unsigned row = 0; // runs on across sections
    for (std::size_t s = 0; s < cv->numberOfSections(); ++s) {
        for (std::size_t i = 0; i < cv->numberOfItemsInSection(s); ++i) {
            const kit::IndexPath path {s, i};
            // With a gap of 35 and a first word 40 wide, word 1 spans x 15 to 55 and word 4, next
            // in the same row, starts at 90.
            auto it = m_lastYValueForColumn.find(row);
            const double x = it == m_lastYValueForColumn.end() ? leftInset : it->second;
            const double w = delegate ? delegate->heightForItemAtIndexPath(*cv, *this, path) : 0;
            auto attributes = kit::CollectionViewLayoutAttributes::forCell(path);
            attributes->frame = {x, r * row, w, r};
            m_lastYValueForColumn[row] = x + w + m_interItemSpacing;
            m_layoutInfo[path] = attributes;
            row = (row + 1) % m_numberOfColumns;
        }
    }
}

kit::Size HotSearchCollectionViewFlowLayout::collectionViewContentSize()
{
    return collectionView() ? collectionView()->frame().size : kit::Size {};
}

std::vector<kit::LayoutAttributesPtr> HotSearchCollectionViewFlowLayout::layoutAttributesForElementsInRect(const kit::Rect& rect)
{
    std::vector<kit::LayoutAttributesPtr> out;
    for (const auto& [path, attributes] : m_layoutInfo)
        if (attributes->frame.intersects(rect))
            out.push_back(attributes);
    return out;
}

kit::LayoutAttributesPtr HotSearchCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const kit::IndexPath& indexPath)
{
    auto it = m_layoutInfo.find(indexPath);
    return it == m_layoutInfo.end() ? nullptr : it->second;
}

} // namespace mirel
