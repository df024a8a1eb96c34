#pragma once

#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Views/View.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {

// Read-only text. One line by default (0 lines: as many as needed), truncated at the tail,
// centred vertically in the bounds. Takes no touches unless told to. Its shaped text is kept
// until the text, the font or the width changes.
class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame);

    const char* className() const override { return "Label"; }
    std::string debugDescription() const override;

    const std::string& text() const { return m_text; }
    void setText(const std::string& text);
    // Attributed text wins over the plain text while set; setting plain text clears it.
    const std::optional<AttributedString>& attributedText() const { return m_attributedText; }
    void setAttributedText(std::optional<AttributedString> text);

    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return m_lineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    // Shrink to fit: a one-line text too wide for the bounds is drawn smaller, down to
    // minimumScaleFactor of its size (0: as small as needed).
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool on);
    double minimumScaleFactor() const { return m_minimumScale; }
    void setMinimumScaleFactor(double factor);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    void setHighlightedTextColor(std::optional<Color> color);

    Size sizeThatFits(Size size) const override;
    // The line-fit rule: a label shows only the whole lines its height holds, so a label whose
    // text must show in full is laid out with this once its text, font, width and line count
    // are set. It grows the height (the top stays; it never shrinks) to hold every line the text
    // takes at the label's width, up to numberOfLines (0: all of them).
    void fitHeightToLines();
    // The lines the text takes at the label's width, up to numberOfLines, and the lines the
    // label shows: fewer shown than taken means the height cuts the text.
    int linesNeeded() const;
    int linesShown() const;
    void draw(Canvas& canvas, const Rect& rect) override;
    // Paints within its bounds and where its text reaches (a layout taller or wider than the bounds).
    std::optional<Rect> paintedArea(const Rect& bounds) const override;
    // The font size actually drawn (smaller than the font's when shrunk to fit).
    double drawnFontSize() const;

protected:
    void boundsSizeDidChange(Size oldSize) override;

private:
    AttributedString content(const std::optional<double>& fontSize = std::nullopt) const;
    double textLineHeight() const;
    const TextLayout& layout() const;
    void invalidate();

    std::string m_text;
    std::optional<AttributedString> m_attributedText;
    Font m_font = Font::system(17);
    Color m_textColor = Color::black();
    std::optional<Color> m_highlightedTextColor;
    bool m_highlighted = false;
    TextAlignment m_alignment = TextAlignment::Natural;
    int m_lines = 1;
    LineBreakMode m_lineBreakMode = LineBreakMode::TruncateTail;
    bool m_adjustsFontSize = false;
    double m_minimumScale = 0;
    mutable std::unique_ptr<TextLayout> m_layout;
    mutable double m_drawnSize = 0;
};

using LabelPtr = std::shared_ptr<Label>;

} // namespace kit
