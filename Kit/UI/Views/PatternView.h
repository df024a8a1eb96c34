#pragma once

#include "Kit/Graphics/PatternColor.h"
#include "Kit/UI/Views/View.h"

namespace kit {

// A view whose background is a pattern colour: the tiles fill its bounds, under its subviews,
// and a taller or wider view shows more of them.
class PatternView : public View {
public:
    explicit PatternView(const Rect& frame = {})
        : View(frame)
    {
    }
    const char* className() const override { return "PatternView"; }

    const PatternColorPtr& pattern() const { return m_pattern; }
    void setPattern(PatternColorPtr pattern)
    {
        m_pattern = std::move(pattern);
        setNeedsDisplay();
    }

    void draw(Canvas& canvas, const Rect& bounds) override
    {
        if (m_pattern)
            m_pattern->fill(canvas, bounds);
    }

private:
    PatternColorPtr m_pattern;
};

} // namespace kit
