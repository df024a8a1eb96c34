/*
 * Lets a pan begin only when it started within 20 points of an enabled screen edge and its larger
 * movement leads away from that edge.
 */
#include "Kit/UI/ScreenEdgePanGestureRecognizer.h"

#include "Kit/UI/Screen.h"

#include <cmath>

namespace kit {

namespace {
constexpr double kEdgeZone = 20;
}

bool ScreenEdgePanGestureRecognizer::shouldBeginAt(Point start, Point now) const
{
    Rect screen = Screen::main().bounds();
    double dx = now.x - start.x, dy = now.y - start.y;
    // An exact diagonal counts as horizontal, so it can begin from the left or right edge but not
    // from the top or bottom.
    bool horizontal = std::fabs(dx) >= std::fabs(dy);
    if ((m_edges & EdgeLeft) && start.x <= screen.minX() + kEdgeZone && horizontal && dx > 0)
        return true;
    if ((m_edges & EdgeRight) && start.x >= screen.maxX() - kEdgeZone && horizontal && dx < 0)
        return true;
    if ((m_edges & EdgeTop) && start.y <= screen.minY() + kEdgeZone && !horizontal && dy > 0)
        return true;
    if ((m_edges & EdgeBottom) && start.y >= screen.maxY() - kEdgeZone && !horizontal && dy < 0)
        return true;
    return false;
}

} // namespace kit
