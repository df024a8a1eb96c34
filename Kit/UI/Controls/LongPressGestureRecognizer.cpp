/*
 * Recognises a press held in place: touch-down starts a timer, and the gesture begins when it
 * fires, unless movement or lifting has failed it first. After that, movement only reports
 * changes.
 */
#include "Kit/UI/Controls/LongPressGestureRecognizer.h"

#include <cmath>

namespace kit {

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, const Event&)
{
    if (liveTouches().size() > 1) {
        setState(GestureState::Failed);
        return;
    }
    // The state is checked again when the timer fires, as the gesture may have failed meanwhile.
    startTimer(m_duration, [this] {
        if (state() == GestureState::Possible && !liveTouches().empty())
            setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const Event&)
{
    if (state() == GestureState::Possible) {
        for (auto& t : touches) {
            // Measured from touch-down, so slow drift adds up.
            if (t->distanceFromStart() > m_movement) {
                cancelTimer();
                setState(GestureState::Failed);
                return;
            }
        }
        return;
    }
    setState(GestureState::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, const Event&)
{
    cancelTimer();
    if (state() == GestureState::Possible)
        setState(GestureState::Failed);
    else
        setState(GestureState::Ended);
}

} // namespace kit
