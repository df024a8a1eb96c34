/*
 * Turns a caption's template rectangle into a label frame and picks the font, size and colours for
 * its text. The functions keep no state; the `style` number links them, so the font that is
 * measured and the colours that are drawn must be asked for with the same style. A first size
 * comes from the box, and refitFontSize() adjusts it when the text or label changes.
 */
#include "Main/Make/CaptionFitting.h"

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/TextLayout.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cmath>

namespace mirel::CaptionFitting {

// Entries after the fourth are ignored; a missing, non-numeric or non-finite one rejects the whole
// rectangle.
std::optional<std::array<float, 4>> rectangleFromArray(const kit::Json& array)
{
    if (!array.is_array() || array.size() < 4)
        return std::nullopt;
    std::array<float, 4> rect {};
    for (std::size_t i = 0; i < 4; ++i) {
        if (!array[i].is_number())
            return std::nullopt;
        double v = array[i].get<double>();
        if (!std::isfinite(v))
            return std::nullopt;
        rect[i] = static_cast<float>(v);
    }
    return rect;
}

// The rectangle holds left, top, right and bottom in template pixels. With 300 displayed, 200
// points and scale 3, the ratio is 300 / 600 = 0.5, so {100, 40, 500, 140} becomes x 50, y 20,
// width 200, height 50. A template width of zero or less gives an empty frame.
kit::Rect labelFrame(const std::array<float, 4>& rect, double displayedWidth, double templatePointWidth, double screenScale)
{
    double pixels = templatePointWidth * screenScale;
    double r = pixels > 0 ? displayedWidth / pixels : 0;
    return {r * rect[0], r * rect[1], r * (rect[2] - rect[0]), r * (rect[3] - rect[1])};
}

kit::Font drawnFont(int style, double size)
{
    return style == 2 || style == 3 ? kit::Font::boldSystem(size) : kit::Font::system(size);
}

float firstFontSize(kit::Size box, const std::string& text, int style)
{
    return UIUtilTool::calculationFontWithSpecifiedSize(box, text, style);
}

// Text exactly as high as the box counts as fitting.
bool fitsBox(const std::string& text, int style, double size, kit::Size box)
{
    return UIUtilTool::calculationTextHeightWithFont(drawnFont(style, size), text, box.width) <= box.height;
}

float refitFontSize(float current, const std::string& text, int style, kit::Size label)
{
    float size = current;
    double oneLine = UIUtilTool::calculationTextSizeWithFont(drawnFont(style, size), text).height;
    // One step of 2 points, judged by a single line; whether the wrapped text fits is checked
    // afterwards.
    if (oneLine != label.height) {
        if (oneLine > label.height) {
            size -= 2;
        } else {
            size += 2;
            if (size > label.width)
                size = static_cast<float>(label.width);
        }
    }
    size = std::clamp(size, minimumFontSize, maximumFontSize);
    if (fitsBox(text, style, size, label))
        return size;
    // Too large for the wrapped text: the largest whole size below that still fits. Heights grow
    // with the size, so a binary search needs a handful of layouts, not ninety.
    int low = static_cast<int>(minimumFontSize);
    int high = static_cast<int>(std::ceil(size)); // does not fit, as nothing larger does
    // The smallest size is returned even when the text overflows at that size.
    if (high <= low || !fitsBox(text, style, low, label))
        return minimumFontSize;
    // `low` fits and `high` does not throughout. From 20 and 27, if 24 is the largest that fits,
    // the middles 23, 25 and 24 leave 24 and 25, and 24 is returned.
    while (high - low > 1) {
        int mid = (low + high) / 2;
        if (fitsBox(text, style, mid, label))
            low = mid;
        else
            high = mid;
    }
    return static_cast<float>(low);
}

// No value means the style has no outline. The fill colours agree with textColor() for styles 2
// and 3.
std::optional<kit::AttributedString> outlinedText(const std::string& text, const kit::Font& font, int style)
{
    if (style != 2 && style != 3)
        return std::nullopt;
    kit::TextAttributes a;
    a.font = font;
    a.foregroundColor = style == 2 ? kit::Color::white() : kit::Color::black();
    a.strokeColor = style == 2 ? kit::Color::black() : kit::Color::white();
    a.strokeWidth = outlineWidth;
    return kit::AttributedString(text, a);
}

std::optional<kit::Color> textColor(int style)
{
    switch (style) {
    case 0:
    case 3: return kit::Color::black();
    case 1:
    case 2: return kit::Color::white();
    default: return std::nullopt;
    }
}

} // namespace mirel::CaptionFitting
