#pragma once

#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Font.h"
#include "Kit/Graphics/Geometry.h"

#include <optional>
#include <string>

namespace mirel {

// Measuring texts to size labels and rows. "Bounding box" means the text laid out from the
// top-left of its first line, wrapped at the width when one is given.

// A plain text in one font.
double calculationTextHeight(const std::string& text, const kit::Font& font, double width); // not rounded
kit::Size calculationTextSize(const std::string& text, const kit::Font& font);             // one line, not rounded
// With attributes (none: the system font of 12 points); rounded up to whole points.
double heightWithConstrainedWidth(const std::string& text, double width, const std::optional<kit::TextAttributes>& attrs);
double widthWithConstrainedHeight(const std::string& text, double height, const std::optional<kit::TextAttributes>& attrs);

// An attributed text, always with its own attributes (the font argument is not used).
double calculationTextHeight(const kit::AttributedString& text, const kit::Font& font, double width); // not rounded
double calculationTextWidth(const kit::AttributedString& text, double height);                       // not rounded
double heightWithConstrainedWidth(const kit::AttributedString& text, double width);                  // rounded up
double widthWithConstrainedHeight(const kit::AttributedString& text, double height);                 // rounded up

} // namespace mirel
