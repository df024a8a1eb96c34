/*
 * Places items in lines that wrap at the view's width, or at its height when scrolling sideways,
 * and stacks sections along the scrolling direction. prepareLayout does all the measuring in one
 * pass and stores the attributes by section and row; the queries afterwards just look them up, so
 * they reflect the sizes and counts of the last pass. The running position `cross` ties that pass
 * together: header, insets, lines and footer are added to it in order, and the next section starts
 * where it stands.
 */
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"

#include "Kit/UI/Lists/CollectionView.h"

#include <algorithm>
#include <cmath>

namespace kit {

const char* const CollectionViewFlowLayout::elementKindSectionHeader = "SectionHeader";
const char* const CollectionViewFlowLayout::elementKindSectionFooter = "SectionFooter";

namespace {
// The layout works along "main" (the direction lines run in) and "cross" (the scrolling
// direction); vertical scrolling has main = x.
struct Axes {
    bool vertical;
    double main(Size s) const { return vertical ? s.width : s.height; }
    double cross(Size s) const { return vertical ? s.height : s.width; }
    // Turns line-based positions back into x and y: (10, 50, 90, 40) is x 10, y 50 when vertical,
    // and x 50, y 10 with width 40 and height 90 when sideways.
    Rect rect(double mainPos, double crossPos, double mainLen, double crossLen) const
    {
        return vertical ? Rect {mainPos, crossPos, mainLen, crossLen} : Rect {crossPos, mainPos, crossLen, mainLen};
    }
};

// NaN fails the comparisons and infinity the finite tests, so neither can spread through the
// running sums into later frames.
bool usable(Size s) { return s.width >= 0 && s.height >= 0 && std::isfinite(s.width) && std::isfinite(s.height); }
} // namespace

void CollectionViewFlowLayout::prepareLayout()
{
    // Old attributes go first, so a layout without a collection view answers its lookups with
    // null.
    m_sections.clear();
    CollectionView* cv = collectionView();
    if (!cv)
        return;
    Axes ax {scrollDirection == ScrollDirection::Vertical};
    Size bounds = cv->bounds().size;
    // Kept for shouldInvalidateLayoutForBoundsChange, which compares new bounds with the size the
    // lines were wrapped for.
    m_preparedFor = bounds;
    // Null when the delegate doesn't offer the flow layout calls; the layout's own properties then
    // hold for every section. With such a delegate, a call that answers none falls back to the
    // same property.
    auto del = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->collectionDelegate());
    double lineLength = ax.main(bounds);
    double cross = 0;
    std::size_t sections = cv->numberOfSections();
    for (std::size_t s = 0; s < sections; ++s) {
        SectionLayout sl;
        double sectionStart = cross;
        EdgeInsets inset = sectionInset;
        double lineSpacing = minimumLineSpacing, itemSpacing = minimumInteritemSpacing;
        Size header = headerReferenceSize, footer = footerReferenceSize;
        if (del) {
            inset = del->insetForSectionAtIndex(*cv, *this, s).value_or(inset);
            lineSpacing = del->minimumLineSpacingForSectionAtIndex(*cv, *this, s).value_or(lineSpacing);
            itemSpacing = del->minimumInteritemSpacingForSectionAtIndex(*cv, *this, s).value_or(itemSpacing);
            header = del->referenceSizeForHeaderInSection(*cv, *this, s).value_or(header);
            footer = del->referenceSizeForFooterInSection(*cv, *this, s).value_or(footer);
        }
        // A header without extent in the scrolling direction gets no attributes and takes no room.
        // Otherwise it spans the full line length, outside the section's insets.
        if (ax.cross(header) > 0 && usable(header)) {
            sl.header = CollectionViewLayoutAttributes::forSupplementaryView(elementKindSectionHeader, {s, 0});
            sl.header->frame = ax.rect(0, cross, lineLength, ax.cross(header));
            cross += ax.cross(header);
        }
        double insetBefore = ax.vertical ? inset.top : inset.left, insetAfter = ax.vertical ? inset.bottom : inset.right;
        double mainStart = ax.vertical ? inset.left : inset.top, mainEnd = lineLength - (ax.vertical ? inset.right : inset.bottom);
        // Insets wider than the view leave 0 rather than a negative length; each item then gets a
        // line of its own unless its length and spacing add nothing.
        double available = std::max(0.0, mainEnd - mainStart);
        cross += insetBefore;

        std::size_t items = cv->numberOfItemsInSection(s);
        std::vector<Size> sizes(items);
        for (std::size_t i = 0; i < items; ++i) {
            Size sz = del ? del->sizeForItemAtIndexPath(*cv, *this, {s, i}).value_or(itemSize) : itemSize;
            // An unusable size is replaced, not skipped, so that the slot in `items` still matches
            // the row.
            sizes[i] = usable(sz) ? sz : Size {};
        }
        sl.items.resize(items);
        std::size_t i = 0;
        while (i < items) {
            // Fill a line.
            std::size_t first = i;
            // The first item is taken without a test, so one longer than the line still gets
            // placed and the loop moves on.
            double used = ax.main(sizes[i]);
            ++i;
            // With 300 available, items of 90 and spacing 10 use 90, 190, then 290; a fourth would
            // need 390 and wraps. The tiny slack keeps an exact fit from wrapping through
            // rounding.
            while (i < items && used + itemSpacing + ax.main(sizes[i]) <= available + 1e-9) {
                used += itemSpacing + ax.main(sizes[i]);
                ++i;
            }
            std::size_t count = i - first;
            double lineCross = 0, sum = 0;
            for (std::size_t k = first; k < i; ++k) {
                lineCross = std::max(lineCross, ax.cross(sizes[k]));
                sum += ax.main(sizes[k]);
            }
            bool last = i == items;
            double gap = itemSpacing, pos = mainStart;
            // Lines before the section's last are spread to fill the room: three items of 90 in
            // 300 get gaps of (300 - 270) / 2 = 15, and a lone item of 200 moves in by 50. The
            // last line keeps the plain spacing and starts at the inset, so a few left-over items
            // aren't pulled apart.
            if (count == 1 && !last)
                pos = mainStart + std::max(0.0, (available - sum) / 2);
            else if (count > 1 && !last)
                gap = (available - sum) / static_cast<double>(count - 1);
            for (std::size_t k = first; k < i; ++k) {
                auto a = CollectionViewLayoutAttributes::forCell({s, k});
                // Shorter items are centred in the line: one of 40 beside one of 60 starts 10
                // further on.
                double c = cross + (lineCross - ax.cross(sizes[k])) / 2;
                a->frame = ax.rect(pos, c, ax.main(sizes[k]), ax.cross(sizes[k]));
                sl.items[k] = a;
                pos += ax.main(sizes[k]) + gap;
            }
            cross += lineCross;
            // Spacing goes between lines, not after the last one, where the inset follows
            // directly.
            if (!last)
                cross += lineSpacing;
        }
        cross += insetAfter;
        if (ax.cross(footer) > 0 && usable(footer)) {
            sl.footer = CollectionViewLayoutAttributes::forSupplementaryView(elementKindSectionFooter, {s, 0});
            sl.footer->frame = ax.rect(0, cross, lineLength, ax.cross(footer));
            cross += ax.cross(footer);
        }
        // The extent covers header, insets, lines and footer. A header of 30, insets of 10 and 10,
        // and two lines of 90 with spacing 8 come to 238, so the next section begins 238 further
        // on.
        sl.extent = ax.rect(0, sectionStart, lineLength, cross - sectionStart);
        m_sections.push_back(std::move(sl));
    }
    m_contentSize = ax.vertical ? Size {lineLength, cross} : Size {cross, lineLength};
}

std::vector<LayoutAttributesPtr> CollectionViewFlowLayout::layoutAttributesForElementsInRect(const Rect& rect)
{
    // The stored attributes themselves are handed out, so a caller that changes one changes what
    // later queries return until the next prepareLayout.
    std::vector<LayoutAttributesPtr> out;
    for (auto& s : m_sections) {
        // A section's extent covers all of it, but an empty rectangle of zero size still counts.
        if (!s.extent.intersects(rect) && !(s.extent.width() == 0 || s.extent.height() == 0))
            continue;
        if (s.header && s.header->frame.intersects(rect))
            out.push_back(s.header);
        for (auto& a : s.items)
            if (a->frame.intersects(rect))
                out.push_back(a);
        if (s.footer && s.footer->frame.intersects(rect))
            out.push_back(s.footer);
    }
    return out;
}

LayoutAttributesPtr CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& ip)
{
    // The section test must come first, since the row test indexes into that section.
    if (ip.section >= m_sections.size() || ip.row >= m_sections[ip.section].items.size())
        return nullptr;
    return m_sections[ip.section].items[ip.row];
}

LayoutAttributesPtr CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(const std::string& kind, const IndexPath& ip)
{
    // The row is not looked at, as a section has at most one header and one footer; null comes
    // back for one that was not laid out.
    if (ip.section >= m_sections.size())
        return nullptr;
    if (kind == elementKindSectionHeader)
        return m_sections[ip.section].header;
    if (kind == elementKindSectionFooter)
        return m_sections[ip.section].footer;
    return nullptr;
}

bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const Rect& newBounds)
{
    // Lines wrap at the width (height when sideways): only a change of that needs a new layout.
    return scrollDirection == ScrollDirection::Vertical ? newBounds.width() != m_preparedFor.width
                                                        : newBounds.height() != m_preparedFor.height;
}

} // namespace kit
