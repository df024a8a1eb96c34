#pragma once

#include "Kit/UI/GestureRecognizer.h"

namespace kit {

// Begins once the fingers have moved 10 points, reports the translation from where the pan
// began (in a view's coordinates) and the velocity while they move, and ends when they lift.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    const char* className() const override { return "PanGestureRecognizer"; }

    std::size_t minimumNumberOfTouches() const { return m_min; }
    void setMinimumNumberOfTouches(std::size_t n) { m_min = std::max<std::size_t>(1, n); }
    std::size_t maximumNumberOfTouches() const { return m_max; }
    void setMaximumNumberOfTouches(std::size_t n) { m_max = n; }

    // In the coordinates of `view` (null: the recogniser's view).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    // Points per second, from the last moves.
    Point velocityInView(const View* view) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

protected:
    void reset() override;
    // Whether the pan may begin here (a screen-edge pan checks where it started).
    virtual bool shouldBeginAt(Point startScreen, Point nowScreen) const { return true; }
    Point centroidScreen() const;

private:
    Point toView(Point screenDelta, const View* view) const;

    std::size_t m_min = 1;
    std::size_t m_max = static_cast<std::size_t>(-1);
    Point m_startScreen;       // where the pan's translation counts from
    Point m_lastScreen;
    double m_lastTime = 0;
    Point m_velocityScreen;    // points per second in screen coordinates
};

} // namespace kit
