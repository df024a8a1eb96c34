#pragma once

#include "Kit/UI/Controls/GestureRecognizer.h"

namespace kit {

// Two fingers moving apart or together. `scale` is the distance between them now over the
// distance when the second finger landed; the gesture begins once that changes noticeably and
// ends when fewer than two fingers remain.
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
    double spread() const;

    double m_startSpread = 0;
    double m_scale = 1;
    double m_velocity = 0;
    double m_lastTime = 0;
};

} // namespace kit
