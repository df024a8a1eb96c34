#pragma once

#include "Kit/UI/PanGestureRecognizer.h"

namespace kit {

enum ScreenEdge : unsigned { EdgeNone = 0, EdgeTop = 1, EdgeLeft = 2, EdgeBottom = 4, EdgeRight = 8 };

// A pan that must start within 20 points of one of its screen edges and move away from it
// (the swipe back from the left edge).
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;

    const char* className() const override { return "ScreenEdgePanGestureRecognizer"; }

    unsigned edges() const { return m_edges; }
    void setEdges(unsigned edges) { m_edges = edges; }

protected:
    bool shouldBeginAt(Point startScreen, Point nowScreen) const override;

private:
    unsigned m_edges = EdgeLeft;
};

} // namespace kit
