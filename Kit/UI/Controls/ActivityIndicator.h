#pragma once

#include "Kit/UI/Views/View.h"

namespace kit {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// The spinning wheel of twelve spokes. It turns on the clock between startAnimating and
// stopAnimating, and hides while stopped unless told otherwise. It asks for a frame only at each
// spoke's turn and only through nextContentChange, which the renderer reads for views on screen:
// a spinner hidden, scrolled out or in no window asks for none, and none keeps the app busy.
class ActivityIndicator : public View {
public:
    explicit ActivityIndicator(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);

    const char* className() const override { return "ActivityIndicator"; }
    std::string debugDescription() const override { return m_animating ? "animating" : ""; }

    ActivityIndicatorStyle style() const { return m_style; }
    void setStyle(ActivityIndicatorStyle style);
    const Color& color() const { return m_color; }
    void setColor(const Color& color);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    // The spoke drawn brightest at `now` (0-11).
    int leadingSpoke(double now) const;

    Size sizeThatFits(Size size) const override;
    void draw(Canvas& canvas, const Rect& rect) override;
    // Paints within its bounds.
    std::optional<Rect> paintedArea(const Rect& bounds) const override;
    // The next spoke's turn while spinning.
    double nextContentChange(double now) const override;

private:

    ActivityIndicatorStyle m_style;
    Color m_color;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
    double m_start = 0;
};

} // namespace kit
