#pragma once

#include "Kit/Graphics/Geometry.h"

#include <vector>

namespace kit {

// A vector path of lines and cubic curves, in points. Canvas fills, strokes and clips with it;
// key-frame animations move a view along it.
class Path {
public:
    enum class Op { Move, Line, Curve, Close };
    struct Element {
        Op op;
        Point p[3]; // Move/Line: p[0]; Curve: two control points then the end point
    };

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point control1, Point control2, Point end);
    void quadTo(Point control, Point end);
    // An arc of a circle from startAngle to endAngle (radians, y down, so positive angles turn
    // clockwise on screen), joined to the current point by a line.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise = true);
    void addRect(const Rect& r);
    void addRoundedRect(const Rect& r, double radius);
    void addEllipse(const Rect& r);
    void close();

    static Path rect(const Rect& r);
    static Path roundedRect(const Rect& r, double radius);
    static Path ellipse(const Rect& r);

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    Point currentPoint() const { return m_current; }
    // Bounding box of every point, control points included.
    Rect bounds() const;

    // The path as straight segments (curves flattened), for measuring and moving along it.
    std::vector<std::vector<Point>> flattened(double tolerance = 0.25) const;
    double length() const;
    // The point at `fraction` (0-1) of the path's length; the start for an empty path.
    Point pointAtFraction(double fraction) const;

    Path transformed(const AffineTransform& t) const;

private:
    std::vector<Element> m_elements;
    Point m_current;
    Point m_subpathStart;
};

} // namespace kit
