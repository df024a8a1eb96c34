#include "Kit/UI/Controls/Label.h"

#include "Kit/Graphics/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit {

Label::Label()
    : Label(Rect {})
{
}

Label::Label(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

std::string Label::debugDescription() const
{
    return "\"" + (m_attributedText ? m_attributedText->string() : m_text) + "\"";
}

void Label::invalidate()
{
    m_layout.reset();
    setNeedsDisplay();
}

void Label::setText(const std::string& text)
{
    if (text == m_text && !m_attributedText)
        return;
    m_text = text;
    m_attributedText.reset();
    invalidate();
}

void Label::setAttributedText(std::optional<AttributedString> text)
{
    m_attributedText = std::move(text);
    if (m_attributedText)
        m_text = m_attributedText->string();
    invalidate();
}

void Label::setFont(const Font& font)
{
    m_font = font;
    invalidate();
}

void Label::setTextColor(const Color& color)
{
    m_textColor = color;
    invalidate();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void Label::setNumberOfLines(int lines)
{
    m_lines = std::max(0, lines);
    invalidate();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    m_lineBreakMode = mode;
    invalidate();
}

void Label::setAdjustsFontSizeToFitWidth(bool on)
{
    m_adjustsFontSize = on;
    invalidate();
}

void Label::setMinimumScaleFactor(double factor)
{
    m_minimumScale = std::clamp(factor, 0.0, 1.0);
    invalidate();
}

void Label::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    invalidate();
}

void Label::setHighlightedTextColor(std::optional<Color> color)
{
    m_highlightedTextColor = color;
    invalidate();
}

void Label::boundsSizeDidChange(Size) { m_layout.reset(); }

namespace {
// How much of a text a label lays out: far more than its bounds can show (a line of a phone's
// width holds a few dozen characters), and little enough that a text of megabytes (a hostile
// nickname) costs what a page of it does to measure and draw.
std::size_t laidOutBytes(std::string_view text, int lines)
{
    const std::size_t limit = lines == 1 ? 4096 : 65536;
    if (text.size() <= limit)
        return text.size();
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut; // not inside a character
    return cut;
}
} // namespace

AttributedString Label::content(const std::optional<double>& fontSize) const
{
    Color color = m_highlighted && m_highlightedTextColor ? *m_highlightedTextColor : m_textColor;
    if (m_attributedText) {
        // The label's font and colour stand wherever the attributed text sets none.
        AttributedString s;
        const std::size_t shown = laidOutBytes(m_attributedText->string(), m_lines);
        for (auto& run : m_attributedText->runs()) {
            if (run.begin >= shown)
                break;
            TextAttributes a;
            a.font = fontSize ? m_font.withSize(*fontSize) : m_font;
            a.foregroundColor = color;
            a.merge(run.attributes);
            if (fontSize && run.attributes.font)
                a.font = run.attributes.font->withSize(run.attributes.font->pointSize() * *fontSize / m_font.pointSize());
            s.append(m_attributedText->string().substr(run.begin, std::min(run.end, shown) - run.begin), a);
        }
        return s;
    }
    TextAttributes a;
    a.font = fontSize ? m_font.withSize(*fontSize) : m_font;
    a.foregroundColor = color;
    return AttributedString(m_text.substr(0, laidOutBytes(m_text, m_lines)), a);
}

double Label::drawnFontSize() const
{
    layout();
    return m_drawnSize;
}

// Lines are counted in the tallest font the text is set in (an attributed text may set its own,
// smaller or larger than the label's).
double Label::textLineHeight() const
{
    double lineHeight = m_font.lineHeight();
    if (m_attributedText) {
        double tallest = 0;
        for (auto& run : m_attributedText->runs())
            tallest = std::max(tallest, (run.attributes.font ? *run.attributes.font : m_font).lineHeight());
        if (tallest > 0)
            lineHeight = tallest;
    }
    return lineHeight;
}

int Label::linesNeeded() const
{
    if (m_text.empty())
        return 0;
    TextLayout::Options o;
    o.width = bounds().width();
    o.maximumLines = m_lines;
    o.lineBreakMode = m_lineBreakMode;
    return TextLayout(content(), o).lineCount();
}

int Label::linesShown() const { return m_text.empty() ? 0 : layout().lineCount(); }

void Label::fitHeightToLines()
{
    const int needed = linesNeeded();
    if (needed == 0)
        return;
    const double height = std::ceil(needed * textLineHeight());
    if (height > bounds().height())
        setFrame({frame().x(), frame().y(), frame().width(), height});
}

const TextLayout& Label::layout() const
{
    if (m_layout)
        return *m_layout;
    TextLayout::Options o;
    o.width = bounds().width();
    o.lineBreakMode = m_lineBreakMode;
    o.alignment = m_alignment;
    int lines = m_lines;
    // No more lines than the bounds can show.
    const double lineHeight = textLineHeight();
    if (lineHeight > 0 && bounds().height() > 0) {
        int fitting = std::max(1, static_cast<int>(std::floor(bounds().height() / lineHeight + 1e-6)));
        if (lines == 0 || lines > fitting)
            lines = fitting;
    }
    o.maximumLines = lines;
    m_drawnSize = m_font.pointSize();
    if (m_adjustsFontSize && m_lines == 1 && !m_text.empty() && bounds().width() > 0) {
        TextLayout::Options oneLine;
        double natural = TextLayout(content(), oneLine).size().width;
        if (natural > bounds().width()) {
            double scale = std::max(m_minimumScale, bounds().width() / natural);
            // Shrink a hair more until it fits: widths do not scale exactly with the size.
            double size = m_font.pointSize() * scale;
            double floorSize = m_font.pointSize() * m_minimumScale;
            while (size > std::max(1.0, floorSize) && TextLayout(content(size), oneLine).size().width > bounds().width())
                size -= 0.25;
            m_drawnSize = std::max(size, floorSize);
        }
    }
    m_layout = std::make_unique<TextLayout>(content(m_drawnSize != m_font.pointSize() ? std::optional<double>(m_drawnSize) : std::nullopt), o);
    return *m_layout;
}

Size Label::sizeThatFits(Size size) const
{
    if (m_text.empty())
        return {0, 0};
    TextLayout::Options o;
    // One-line labels measure without wrapping; others wrap at the offered width.
    o.width = m_lines == 1 ? -1 : (size.width > 0 ? size.width : -1);
    o.maximumLines = m_lines;
    o.lineBreakMode = m_lineBreakMode;
    Size s = TextLayout(content(), o).size();
    return {std::ceil(s.width), std::ceil(s.height)};
}

void Label::draw(Canvas& canvas, const Rect& rect)
{
    if (m_text.empty())
        return;
    const TextLayout& l = layout();
    Rect b = bounds();
    double y = b.y() + (b.height() - l.size().height) / 2;
    // The text stays inside the label's frame, whatever it holds: a text wider than the bounds
    // or of more lines than they hold never draws over its neighbours. Half a line of slack
    // above and below keeps the ascenders and descenders of a line centred in bounds set to
    // the font's size rather than its line height.
    const double slack = m_font.lineHeight() / 2;
    canvas.save();
    canvas.clipToRect({b.x(), b.y() - slack, b.width(), b.height() + 2 * slack});
    canvas.drawText(l, {b.x(), y});
    canvas.restore();
}

std::optional<Rect> Label::paintedArea(const Rect& bounds) const
{
    Rect b = this->bounds();
    Rect area = bounds.united(b);
    if (m_text.empty())
        return area;
    const TextLayout& l = layout();
    return area.united({b.x(), b.y() + (b.height() - l.size().height) / 2, l.size().width, l.size().height});
}

} // namespace kit
