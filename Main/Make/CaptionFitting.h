#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Font.h"
#include "Kit/Graphics/Geometry.h"

#include <array>
#include <optional>
#include <string>

namespace mirel {

// How the caption maker turns a template's caption rectangle into a label and sizes its text.
// Measuring and drawing go through the one text engine (kit::TextLayout), so a size that fits
// here is a size that fits when the label draws, and in the made picture.
namespace CaptionFitting {

// Sizes never leave this range, whatever the rectangle or the text.
inline constexpr float minimumFontSize = 10;
inline constexpr float maximumFontSize = 100;
// Width of the outline of styles 2 and 3, in percent of the font size (fill and outline).
inline constexpr double outlineWidth = -3.0;

// The caption rectangle [x1, y1, x2, y2] in template pixels, read as 32-bit floats. An array
// with fewer than four numbers (or anything that is not an array of numbers) counts as absent.
std::optional<std::array<float, 4>> rectangleFromArray(const kit::Json& array);

// The label's frame in points on the displayed picture: r = displayed width / (template width
// in points x screen scale), i.e. the rectangle read in template pixels and scaled to the view.
kit::Rect labelFrame(const std::array<float, 4>& rect, double displayedWidth, double templatePointWidth, double screenScale);

// The font the label draws with: bold for styles 2 and 3, regular for every other style.
kit::Font drawnFont(int style, double size);

// The first size: the largest whole size from 100 down to 10 at which the caption, wrapped at
// the box's width (bold for a style other than 0), is no taller than the box; 10 when none fits.
float firstFontSize(kit::Size box, const std::string& text, int style);

// One refit step after an edit. The one-line height of `text` at `current` is compared with the
// label's height: taller shrinks by 2, shorter grows by 2 (and no wider than the label). The
// result then stays within 10..100 and, so that the caption never runs out of its rectangle,
// no larger than the largest size at which the wrapped text fits the label.
float refitFontSize(float current, const std::string& text, int style, kit::Size label);

// Whether `text` wrapped at the box's width in the drawn font of `style` fits the box's height.
bool fitsBox(const std::string& text, int style, double size, kit::Size box);

// The outlined text of styles 2 (white, black outline) and 3 (black, white outline); none for
// the plain styles.
std::optional<kit::AttributedString> outlinedText(const std::string& text, const kit::Font& font, int style);

// The text colour a style starts with; none for styles outside 0..3 (the label's default).
std::optional<kit::Color> textColor(int style);

} // namespace CaptionFitting

} // namespace mirel
