/*
 * Sizes plain and attributed texts through kit::TextLayout. The calculation functions return the
 * layout's own figures, while the Constrained ones round up, so a label sized by them does not cut
 * off a fraction of a point: 30.2 becomes 31.
 */
#include "Main/Support/TextMeasuring.h"

#include "Kit/Graphics/TextLayout.h"

#include <cmath>

namespace mirel {

double calculationTextHeight(const std::string& text, const kit::Font& font, double width)
{
    return kit::TextLayout::heightForWidth(text, font, width);
}

kit::Size calculationTextSize(const std::string& text, const kit::Font& font) { return kit::TextLayout::singleLineSize(text, font); }

double heightWithConstrainedWidth(const std::string& text, double width, const std::optional<kit::TextAttributes>& attrs)
{
    // A negative width, say -5 when margins exceed the row, is measured as 0.
    return std::ceil(kit::TextLayout::measure(kit::AttributedString(text, attrs.value_or(kit::TextAttributes {})), std::max(0.0, width)).height);
}

double widthWithConstrainedHeight(const std::string& text, double, const std::optional<kit::TextAttributes>& attrs)
{
    // With unlimited width nothing wraps, so the height bound changes nothing.
    return std::ceil(kit::TextLayout::measure(kit::AttributedString(text, attrs.value_or(kit::TextAttributes {}))).width);
}

double calculationTextHeight(const kit::AttributedString& text, const kit::Font&, double width)
{
    // The font parameter is unnamed because the text's own attributes decide the height.
    return kit::TextLayout::measure(text, std::max(0.0, width)).height;
}

// The height is ignored: the text is measured without a width bound.
double calculationTextWidth(const kit::AttributedString& text, double) { return kit::TextLayout::measure(text).width; }

// The empty braces only fill the unused font parameter; clamping of the width happens in the
// called function.
double heightWithConstrainedWidth(const kit::AttributedString& text, double width) { return std::ceil(calculationTextHeight(text, {}, width)); }

double widthWithConstrainedHeight(const kit::AttributedString& text, double height) { return std::ceil(calculationTextWidth(text, height)); }

} // namespace mirel
