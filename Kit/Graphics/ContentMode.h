#pragma once

#include "Kit/Graphics/Geometry.h"

namespace kit {

// How a picture (or a view's drawn content) is placed in a view's bounds.
enum class ContentMode {
    ScaleToFill,     // stretched to the bounds
    ScaleAspectFit,  // whole picture visible, proportions kept, centred
    ScaleAspectFill, // bounds covered, proportions kept, centred (the excess is cut by clipping)
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// The rectangle a content of `content` size takes in `bounds` under `mode`.
inline Rect contentRect(ContentMode mode, Size content, const Rect& bounds)
{
    const double bw = bounds.width(), bh = bounds.height();
    const double cw = content.width, ch = content.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        if (cw <= 0 || ch <= 0)
            return bounds;
        double sx = bw / cw, sy = bh / ch;
        double s = mode == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = cw * s, h = ch * s;
        return {bounds.x() + (bw - w) / 2, bounds.y() + (bh - h) / 2, w, h};
    }
    default:
        break;
    }
    double x = bounds.x() + (bw - cw) / 2, y = bounds.y() + (bh - ch) / 2;
    switch (mode) {
    case ContentMode::Top: y = bounds.y(); break;
    case ContentMode::Bottom: y = bounds.y() + bh - ch; break;
    case ContentMode::Left: x = bounds.x(); break;
    case ContentMode::Right: x = bounds.x() + bw - cw; break;
    case ContentMode::TopLeft: x = bounds.x(); y = bounds.y(); break;
    case ContentMode::TopRight: x = bounds.x() + bw - cw; y = bounds.y(); break;
    case ContentMode::BottomLeft: x = bounds.x(); y = bounds.y() + bh - ch; break;
    case ContentMode::BottomRight: x = bounds.x() + bw - cw; y = bounds.y() + bh - ch; break;
    default: break;
    }
    return {x, y, cw, ch};
}

} // namespace kit
