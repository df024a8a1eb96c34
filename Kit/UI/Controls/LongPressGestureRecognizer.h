#pragma once

#include "Kit/UI/Controls/GestureRecognizer.h"

namespace kit {

// Begins when a finger has stayed down (within 10 points) for the minimum press duration
// (0.5 s), reports changes while it moves, and ends when it lifts.
class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    const char* className() const override { return "LongPressGestureRecognizer"; }

    double minimumPressDuration() const { return m_duration; }
    void setMinimumPressDuration(double seconds) { m_duration = std::max(0.0, seconds); }
    double allowableMovement() const { return m_movement; }
    void setAllowableMovement(double points) { m_movement = points; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    double m_duration = 0.5;
    double m_movement = 10;
};

} // namespace kit
