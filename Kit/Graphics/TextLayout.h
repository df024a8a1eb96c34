#pragma once

#include "Kit/Graphics/AttributedString.h"

#include <cstddef>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

namespace kit {

// Text shaped and broken into lines by Pango, ready to measure and draw. Making one costs a
// shaping pass, so views keep theirs until the text, the fonts or the width change.
// Main thread only.
class TextLayout {
public:
    struct Options {
        double width = -1;     // wrap at this width; negative: no wrapping (a line per paragraph)
        int maximumLines = 0;  // 0: no limit
        // How the text breaks when limited: the truncation modes put an ellipsis into the last
        // allowed line, the others cut after it.
        LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
        std::optional<TextAlignment> alignment; // overrides the paragraph style's
    };

    explicit TextLayout(const AttributedString& text, const Options& options);
    explicit TextLayout(const AttributedString& text);
    TextLayout(const std::string& text, const Font& font, const Color& color, const Options& options);
    TextLayout(const std::string& text, const Font& font, const Color& color);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The logical size of the shown lines: the widest line, and the height of all of them.
    Size size() const { return m_size; }
    int lineCount() const { return m_lineCount; }
    // Distance from the top to the first line's baseline.
    double firstBaseline() const;
    const Options& options() const { return m_options; }
    const AttributedString& text() const { return m_text; }

    // Draws with the top-left of the layout box at `origin` (alignment works inside the width).
    void draw(cairo_t* cr, Point origin) const;

    // Where a caret before the UTF-16 index stands, relative to the layout's top-left.
    Rect caretRect(std::size_t utf16Index) const;
    // The UTF-16 index of the character boundary nearest to a point.
    std::size_t indexAtPoint(Point p) const;

    // Measuring shorthands.
    static Size measure(const AttributedString& text, double width = -1);
    static Size singleLineSize(const std::string& text, const Font& font);
    static double heightForWidth(const std::string& text, const Font& font, double width);

private:
    struct Stroke {
        std::size_t begin, end; // bytes within the block
        Color color;
        double width;           // in points
    };
    struct Block {
        PangoLayout* layout = nullptr;
        std::size_t byteBegin = 0; // in the whole text
        double y = 0;
        double visibleHeight = -1; // lines cut by a limit: the height kept; -1 keeps everything
        std::vector<Stroke> strokes;
    };

    void build();
    Block makeBlock(std::size_t begin, std::size_t end, int lineLimit, bool lastBlock);

    AttributedString m_text;
    std::optional<Font> m_emptyFont;
    Options m_options;
    std::vector<Block> m_blocks;
    Size m_size;
    int m_lineCount = 0;
};

} // namespace kit
