#pragma once

#include "Kit/UI/GestureRecognizer.h"

namespace kit {

// Two fingers moving apart or together: begins once their distance changed by a few points,
// reports the scale against the distance where it began, and ends when a finger lifts.
class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    const char* className() const override { return "PinchGestureRecognizer"; }

    double scale() const { return m_scale; }
    void setScale(double scale);
    // Scale per second.
    double velocity() const { return m_velocity; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

protected:
    void reset() override;

private:
    double distance() const;
    double m_startDistance = 0;
    double m_scale = 1;
    double m_velocity = 0;
    double m_lastTime = 0;
};

} // namespace kit
