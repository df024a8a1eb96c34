/*
 * Judges a stroke afresh on every move from the touch's start and current position, keeping no
 * path of its own. While the gesture is still Possible, a move can fail it, finish it or leave it
 * waiting for more distance; a lift before a decision fails it.
 */
#include "Kit/UI/Controls/SwipeGestureRecognizer.h"

#include <cmath>

namespace kit {

void SwipeGestureRecognizer::touchesBegan(const TouchSet&, const Event&)
{
    if (liveTouches().size() > 1)
        setState(GestureState::Failed);
}

void SwipeGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    if (state() != GestureState::Possible || touches.empty())
        return;
    const Touch& t = *touches.front();
    double dx = t.screenLocation.x - t.startScreenLocation.x;
    double dy = t.screenLocation.y - t.startScreenLocation.y;
    if (t.timestamp - t.startTimestamp > maximumDuration) {
        setState(GestureState::Failed);
        return;
    }
    // The stroke's main axis decides which direction it can be.
    bool horizontal = std::fabs(dx) >= std::fabs(dy);
    double along = horizontal ? std::fabs(dx) : std::fabs(dy);
    double across = horizontal ? std::fabs(dy) : std::fabs(dx);
    // Too short to judge yet, so the gesture stays Possible and a later move decides.
    if (along < minimumDistance)
        return;
    // Moving 60 along and 29 across passes (58 < 60); 30 across fails.
    if (across * 2 >= along) {
        setState(GestureState::Failed);
        return;
    }
    unsigned dir = horizontal ? (dx > 0 ? SwipeDirectionRight : SwipeDirectionLeft) : (dy > 0 ? SwipeDirectionDown : SwipeDirectionUp);
    if (!(m_direction & dir)) {
        setState(GestureState::Failed);
        return;
    }
    // Stored before the state changes, so code reacting to Ended can already read the direction.
    m_recognized = dir;
    setState(GestureState::Ended);
}

void SwipeGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
}

} // namespace kit
