/*
 * Carries what a layout decides for one element on its way to the collection view. The frame is
 * the one stored geometry: centre and size are worked out from it, so setting either rewrites the
 * frame.
 */
#pragma once

#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Lists/IndexPath.h"

#include <memory>
#include <string>

namespace kit {

enum class CollectionElementCategory { Cell, SupplementaryView };

// Where a layout puts one cell or supplementary view (a section header or footer).
class CollectionViewLayoutAttributes {
public:
    static std::shared_ptr<CollectionViewLayoutAttributes> forCell(const IndexPath& indexPath);
    static std::shared_ptr<CollectionViewLayoutAttributes> forSupplementaryView(const std::string& kind, const IndexPath& indexPath);

    IndexPath indexPath;
    CollectionElementCategory category = CollectionElementCategory::Cell;
    std::string elementKind; // empty for cells
    Rect frame;
    double alpha = 1;
    bool hidden = false;
    int zIndex = 0;
    AffineTransform transform;

    Point center() const { return {frame.midX(), frame.midY()}; }
    void setCenter(Point c) { frame.origin = {c.x - frame.width() / 2, c.y - frame.height() / 2}; }
    Size size() const { return frame.size; }
    void setSize(Size s)
    {
        // The centre is read before the size changes, because it is computed from the frame. A 10
        // by 10 frame at (0, 0) set to 20 by 20 ends at (-5, -5).
        Point c = center();
        frame.size = s;
        setCenter(c);
    }
    bool isCell() const { return category == CollectionElementCategory::Cell; }
};

using LayoutAttributesPtr = std::shared_ptr<CollectionViewLayoutAttributes>;

} // namespace kit
