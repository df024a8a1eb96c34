/*
 * Builds a path as a list of move, line, curve and close elements, then measures or maps it. Arcs,
 * quadratic curves and whole shapes are reduced to moveTo, lineTo, curveTo and close, which append
 * the elements and keep the current point and subpath start in step. length() and
 * pointAtFraction() walk the straight segments made by flattened(), while bounds() reads the
 * stored points directly. A non-empty list always begins with a Move, and flattened() relies on
 * that.
 */
#include "Kit/Graphics/Path.h"

#include <cmath>
#include <numbers>

namespace kit {

void Path::moveTo(Point p)
{
    m_elements.push_back({Op::Move, {p, {}, {}}});
    m_current = m_subpathStart = p;
}

void Path::lineTo(Point p)
{
    // The first line of an empty path becomes a move, so no segment lacks a start.
    if (m_elements.empty())
        return moveTo(p);
    m_elements.push_back({Op::Line, {p, {}, {}}});
    m_current = p;
}

void Path::curveTo(Point c1, Point c2, Point end)
{
    // With no current point to start from, the curve starts at its own first control point.
    if (m_elements.empty())
        moveTo(c1);
    m_elements.push_back({Op::Curve, {c1, c2, end}});
    m_current = end;
}

void Path::quadTo(Point c, Point end)
{
    // The same curve as a cubic: each control point lies two thirds of the way from an end to the
    // quadratic control. With x of 0, 3 and 6 for start, control and end, the cubic controls are
    // at 2 and 4.
    Point s = m_current;
    curveTo({s.x + 2.0 / 3.0 * (c.x - s.x), s.y + 2.0 / 3.0 * (c.y - s.y)},
        {end.x + 2.0 / 3.0 * (c.x - end.x), end.y + 2.0 / 3.0 * (c.y - end.y)}, end);
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    const double twoPi = 2 * std::numbers::pi;
    double sweep = endAngle - startAngle;
    // Whole turns are added until the sweep has the sign of the asked direction: clockwise from 0
    // to -pi/2 becomes 3pi/2, the long way round. Exactly one turn is kept as a full circle.
    if (clockwise) {
        while (sweep < 0)
            sweep += twoPi;
        if (sweep > twoPi)
            sweep = std::fmod(sweep, twoPi);
    } else {
        while (sweep > 0)
            sweep -= twoPi;
        if (sweep < -twoPi)
            sweep = std::fmod(sweep, twoPi);
    }
    Point start {center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle)};
    if (m_elements.empty())
        moveTo(start);
    else
        lineTo(start);
    // Each piece spans at most about a quarter turn, where a cubic stays close to the circle. At
    // least one piece keeps the division below valid when the sweep is zero.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (std::numbers::pi / 2))));
    double step = sweep / segments;
    double a0 = startAngle;
    for (int i = 0; i < segments; ++i) {
        double a1 = a0 + step;
        // Cubic approximation of a circular arc of angle step.
        double k = 4.0 / 3.0 * std::tan(step / 4);
        // The controls lie on the tangents at both ends. A counterclockwise step is negative,
        // which makes k negative too and turns the tangents round, so the same formulas serve both
        // directions.
        Point p0 {center.x + radius * std::cos(a0), center.y + radius * std::sin(a0)};
        Point p3 {center.x + radius * std::cos(a1), center.y + radius * std::sin(a1)};
        Point c1 {p0.x - k * radius * std::sin(a0), p0.y + k * radius * std::cos(a0)};
        Point c2 {p3.x + k * radius * std::sin(a1), p3.y - k * radius * std::cos(a1)};
        curveTo(c1, c2, p3);
        a0 = a1;
    }
}

void Path::addRect(const Rect& r)
{
    moveTo({r.minX(), r.minY()});
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    close();
}

void Path::addRoundedRect(const Rect& r, double radius)
{
    // Half the shorter side is the most two corners can share: a 100 by 40 rectangle asked for
    // radius 30 gets 20.
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    if (radius <= 0)
        return addRect(r);
    const double pi = std::numbers::pi;
    moveTo({r.minX() + radius, r.minY()});
    // Each addArc() first draws a line from the current point to its own start, which makes the
    // straight sides. The arcs must therefore follow the outline in order: top right, bottom
    // right, bottom left, top left.
    addArc({r.maxX() - radius, r.minY() + radius}, radius, -pi / 2, 0);
    addArc({r.maxX() - radius, r.maxY() - radius}, radius, 0, pi / 2);
    addArc({r.minX() + radius, r.maxY() - radius}, radius, pi / 2, pi);
    addArc({r.minX() + radius, r.minY() + radius}, radius, pi, 3 * pi / 2);
    close();
}

void Path::addEllipse(const Rect& r)
{
    // Four quarter curves starting at the rightmost point; k is the control distance for a quarter
    // of a unit circle, scaled by each radius on its own axis.
    const double k = 0.5522847498307936; // 4/3 (sqrt 2 - 1)
    double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + k * ry}, {cx + k * rx, cy + ry}, {cx, cy + ry});
    curveTo({cx - k * rx, cy + ry}, {cx - rx, cy + k * ry}, {cx - rx, cy});
    curveTo({cx - rx, cy - k * ry}, {cx - k * rx, cy - ry}, {cx, cy - ry});
    curveTo({cx + k * rx, cy - ry}, {cx + rx, cy - k * ry}, {cx + rx, cy});
    close();
}

void Path::close()
{
    // Closing twice in a row adds nothing. After a close, drawing goes on from the start of the
    // subpath, not from its last point.
    if (m_elements.empty() || m_elements.back().op == Op::Close)
        return;
    m_elements.push_back({Op::Close, {}});
    m_current = m_subpathStart;
}

Path Path::rect(const Rect& r)
{
    Path p;
    p.addRect(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double radius)
{
    Path p;
    p.addRoundedRect(r, radius);
    return p;
}

Path Path::ellipse(const Rect& r)
{
    Path p;
    p.addEllipse(r);
    return p;
}

Rect Path::bounds() const
{
    bool first = true;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (auto& e : m_elements) {
        // Close carries no point of its own; counting its zeroed ones would pull the box to the
        // origin.
        int n = e.op == Op::Curve ? 3 : (e.op == Op::Close ? 0 : 1);
        for (int i = 0; i < n; ++i) {
            const Point& q = e.p[i];
            // The first point seeds the box, so it need not contain the origin. An empty path
            // gives a zero rectangle.
            if (first) {
                x0 = x1 = q.x;
                y0 = y1 = q.y;
                first = false;
            }
            x0 = std::min(x0, q.x);
            y0 = std::min(y0, q.y);
            x1 = std::max(x1, q.x);
            y1 = std::max(y1, q.y);
        }
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

std::vector<std::vector<Point>> Path::flattened(double tolerance) const
{
    std::vector<std::vector<Point>> out;
    Point start;
    for (auto& e : m_elements) {
        switch (e.op) {
        case Op::Move:
            out.push_back({e.p[0]});
            start = e.p[0];
            break;
        case Op::Line:
            out.back().push_back(e.p[0]);
            break;
        case Op::Curve: {
            Point p0 = out.back().back();
            double chord = std::hypot(e.p[2].x - p0.x, e.p[2].y - p0.y)
                + std::hypot(e.p[0].x - p0.x, e.p[0].y - p0.y) + std::hypot(e.p[1].x - e.p[2].x, e.p[1].y - e.p[2].y);
            // The step count grows with the square root of the summed lengths over the tolerance:
            // a sum of 100 at 0.25 gives 20 steps. The floor on the tolerance avoids dividing by
            // zero, and the cap of 200 bounds the work for huge curves.
            int steps = std::clamp(static_cast<int>(std::ceil(std::sqrt(chord / std::max(tolerance, 0.01)))), 2, 200);
            for (int i = 1; i <= steps; ++i) {
                double t = static_cast<double>(i) / steps, u = 1 - t;
                double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
                out.back().push_back({b0 * p0.x + b1 * e.p[0].x + b2 * e.p[1].x + b3 * e.p[2].x,
                    b0 * p0.y + b1 * e.p[0].y + b2 * e.p[1].y + b3 * e.p[2].y});
            }
            break;
        }
        case Op::Close:
            if (!out.empty()) {
                out.back().push_back(start);
                // A later segment without its own move starts where this one closed.
                out.push_back({start});
            }
            break;
        }
    }
    // Drops lists of a single point, left by a bare move or by a close that nothing follows.
    std::erase_if(out, [](const std::vector<Point>& s) { return s.size() < 2; });
    return out;
}

double Path::length() const
{
    double total = 0;
    // Gaps between subpaths are not counted, but the closing edge is, since flattened() adds it.
    for (auto& s : flattened())
        for (size_t i = 1; i < s.size(); ++i)
            total += std::hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
    return total;
}

Point Path::pointAtFraction(double fraction) const
{
    auto segs = flattened();
    // A path of moves alone has no segments, so its first point stands for every fraction.
    if (segs.empty())
        return m_elements.empty() ? Point{} : m_elements.front().p[0];
    double total = 0;
    for (auto& s : segs)
        for (size_t i = 1; i < s.size(); ++i)
            total += std::hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
    double target = std::clamp(fraction, 0.0, 1.0) * total;
    for (auto& s : segs) {
        for (size_t i = 1; i < s.size(); ++i) {
            double len = std::hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
            // The target is used up segment by segment: for two subpaths of one segment each, 10
            // and 30 long, fraction 0.5 starts at 20, leaves 10 after the first and lands a third
            // along the second. Zero-length segments are passed over to avoid dividing by zero.
            if (target <= len && len > 0) {
                double t = target / len;
                return {s[i - 1].x + (s[i].x - s[i - 1].x) * t, s[i - 1].y + (s[i].y - s[i - 1].y) * t};
            }
            target -= len;
        }
    }
    // Reached when rounding leaves a little of the target over, or when every segment has zero
    // length.
    return segs.back().back();
}

Path Path::transformed(const AffineTransform& t) const
{
    Path p = *this;
    for (auto& e : p.m_elements)
        for (auto& q : e.p)
            q = t.apply(q);
    // The pen state is mapped as well, so segments added to the result continue from the right
    // place.
    p.m_current = t.apply(m_current);
    p.m_subpathStart = t.apply(m_subpathStart);
    return p;
}

} // namespace kit
