/*
 * Narrows a pan to strokes that start at one window edge: the landing check can fail the gesture
 * before the base class handles the touches, and the begin test accepts only movement away from
 * that edge.
 */
#include "Kit/UI/Controls/ScreenEdgePanGestureRecognizer.h"

#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/Window.h"

#include <cmath>

namespace kit {

void ScreenEdgePanGestureRecognizer::touchesBegan(const TouchSet& touches, const Event& event)
{
    // Equal counts mean no earlier finger is down, so a finger that joins later may land anywhere.
    if (state() == GestureState::Possible && liveTouches().size() == touches.size()) {
        for (auto& t : touches) {
            Point p = t->locationInView(nullptr); // window coordinates
            double width = 0;
            if (auto w = t->window.lock())
                width = w->bounds().width();
            bool atEdge = edges == RectEdge::Left ? p.x <= edgeWidth : p.x >= width - edgeWidth;
            if (!atEdge) {
                setState(GestureState::Failed);
                return;
            }
        }
    }
    PanGestureRecognizer::touchesBegan(touches, event);
}

bool ScreenEdgePanGestureRecognizer::shouldBeginWithTranslation(Point t)
{
    // Makes movement away from the edge positive on both sides: for Right, t.x = -12 gives 12,
    // which begins with t.y = 5 but not with t.y = 15.
    double away = edges == RectEdge::Left ? t.x : -t.x;
    return away > 0 && away >= std::fabs(t.y);
}

} // namespace kit
