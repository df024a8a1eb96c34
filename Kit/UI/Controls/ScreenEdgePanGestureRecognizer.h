#pragma once

#include "Kit/UI/Controls/PanGestureRecognizer.h"

namespace kit {

enum class RectEdge { Left, Right };

// A pan that starts at one edge of the window and moves away from it (the back swipe). A touch
// that lands further in than `edgeWidth`, or that first moves along the edge rather than away
// from it, fails the gesture at once so other recognisers can have the touch.
class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    static constexpr double edgeWidth = 20;

    using PanGestureRecognizer::PanGestureRecognizer;
    const char* className() const override { return "ScreenEdgePanGestureRecognizer"; }

    RectEdge edges = RectEdge::Left;

    void touchesBegan(const TouchSet& touches, const Event& event) override;

protected:
    bool shouldBeginWithTranslation(Point screenTranslation) override;
};

} // namespace kit
