#pragma once

#include "Kit/UI/Controls/GestureRecognizer.h"

#include <deque>

namespace kit {

// A finger (or several) moving across a view. The gesture begins once the touches have moved
// `hysteresis` points from where they landed; the translation counts from touch-down, so
// content that follows it stays under the finger. Velocity comes from the last tenth of a
// second of movement, so a finger that stopped before lifting has none.
class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double hysteresis = 10;

    using GestureRecognizer::GestureRecognizer;
    const char* className() const override { return "PanGestureRecognizer"; }

    // In `view`'s coordinates (its rotation and scale applied; null: the recogniser's view).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second, in `view`'s coordinates.
    Point velocityInView(const View* view) const;

    std::size_t minimumNumberOfTouches = 1;
    std::size_t maximumNumberOfTouches = 10;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // Asked once the touches have moved far enough: `screenTranslation` is the movement so far
    // in screen points. Answering false makes the gesture fail (a direction it does not want).
    virtual bool shouldBeginWithTranslation(Point screenTranslation) { return true; }
    void reset() override;
    Point screenTranslation() const;

private:
    Point centroid() const;
    void noteSample(double time);
    void rebase();

    Point m_origin;           // screen centroid the translation counts from
    Point m_lastCentroid;
    std::size_t m_lastCount = 0;
    struct Sample {
        double time;
        Point position;
    };
    std::deque<Sample> m_samples;
    Point m_velocity;         // screen points per second, fixed when the touches lift
    bool m_ended = false;
};

} // namespace kit
