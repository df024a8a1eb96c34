#pragma once

#include "Kit/UI/Views/View.h"

#include <memory>
#include <vector>

namespace kit { class Timer; }

namespace mirel {

// An activity indicator of dots on a circle whose brightest dot walks one place a tick.
// Each dot's tag is its current place in the cycle.
class TFIndicatorView : public kit::View {
public:
    explicit TFIndicatorView(const kit::Rect& frame);

    const char* className() const override { return "TFIndicatorView"; }

    unsigned numOfObjects() const { return m_numOfObjects; }
    void setNumOfObjects(unsigned count);
    kit::Size objectSize() const { return m_objectSize; }
    void setObjectSize(kit::Size size);
    // Takes effect at the next tick.
    const kit::Color& color() const { return m_color; }
    void setColor(const kit::Color& color) { m_color = color; }

    kit::Point pointWithDistance(float distance, float angle) const;

    // A repeating tick every 1 / numOfObjects seconds (none without dots), then shows the view.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    void next();

    const std::vector<std::shared_ptr<kit::View>>& sviews() const { return m_sviews; }

private:
    void makeDots();
    std::shared_ptr<kit::Timer> m_animateTimer;
    std::vector<std::shared_ptr<kit::View>> m_sviews;
    unsigned m_numOfObjects = 10;
    kit::Color m_color = kit::Color::red();
    kit::Size m_objectSize {10, 10};
};

} // namespace mirel
