#pragma once

#include "Kit/UI/Controls/GestureRecognizer.h"

namespace kit {

// Directions a swipe recogniser accepts; they combine as a mask.
enum SwipeGestureDirection : unsigned {
    SwipeDirectionRight = 1u << 0,
    SwipeDirectionLeft = 1u << 1,
    SwipeDirectionUp = 1u << 2,
    SwipeDirectionDown = 1u << 3,
};

// Recognises one quick stroke of a single finger in one of its directions: the finger must
// travel `minimumDistance` points along the direction within `maximumDuration` seconds of
// landing, while straying sideways less than half as far as it went. It is discrete: it reports
// once, when the stroke is long enough, and fails on a second finger, a slow or crooked stroke,
// or a lift before the distance.
class SwipeGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double minimumDistance = 50;
    static constexpr double maximumDuration = 0.5;

    using GestureRecognizer::GestureRecognizer;

    const char* className() const override { return "SwipeGestureRecognizer"; }
    bool isDiscrete() const override { return true; }

    // Right by default.
    unsigned direction() const { return m_direction; }
    void setDirection(unsigned mask) { m_direction = mask; }
    // The direction of the last recognised swipe (0 before one).
    unsigned recognizedDirection() const { return m_recognized; }

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;

private:
    unsigned m_direction = SwipeDirectionRight;
    unsigned m_recognized = 0;
};

} // namespace kit
