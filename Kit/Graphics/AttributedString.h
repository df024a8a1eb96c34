#pragma once

#include "Kit/Graphics/Color.h"
#include "Kit/Graphics/Font.h"
#include "Kit/Graphics/Image.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

enum class TextAlignment { Left, Center, Right, Justified, Natural };

enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

struct ParagraphStyle {
    double lineSpacing = 0;      // extra room between the lines of a paragraph
    double paragraphSpacing = 0; // extra room after each paragraph but the last
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrap;
    bool operator==(const ParagraphStyle&) const = default;
};

// A picture standing in the text as one character. Its bounds are relative to the baseline
// with y growing upwards (a negative y lowers the picture below the baseline); an empty size
// takes the picture's own size.
struct TextAttachment {
    ImagePtr image;
    Rect bounds;
    bool operator==(const TextAttachment&) const = default;
};

// Attributes of a stretch of text. Unset values fall back to the system font of 12 points and
// black, as plain text does.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    std::optional<Color> strokeColor;
    // In percent of the font size, centred on the glyph outline: a negative width fills and
    // outlines the glyphs, a positive one outlines them only (hollow letters).
    std::optional<double> strokeWidth;
    std::optional<ParagraphStyle> paragraphStyle;
    std::optional<double> kern;
    std::optional<double> baselineOffset;
    std::shared_ptr<TextAttachment> attachment;

    // Values set in `other` replace these.
    void merge(const TextAttributes& other);
    bool operator==(const TextAttributes& o) const;
};

// A range in UTF-16 units, as the app counts characters.
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
};

// Text with attributes over stretches of it. Runs cover the whole text, in order, without gaps.
class AttributedString {
public:
    // The character an attachment stands on (U+FFFC).
    static constexpr const char* attachmentCharacter = "\xEF\xBF\xBC";

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});
    static AttributedString withAttachment(TextAttachment attachment);

    const std::string& string() const { return m_text; }
    std::size_t length() const; // UTF-16 units
    bool empty() const { return m_text.empty(); }

    void append(const AttributedString& other);
    void append(const std::string& text, const TextAttributes& attributes = {});
    // Ranges past the end are cut at the end.
    void addAttributes(const TextAttributes& attributes, TextRange range);
    void setAttributes(const TextAttributes& attributes, TextRange range);
    TextAttributes attributesAt(std::size_t utf16Index) const;

    struct Run {
        std::size_t begin; // bytes
        std::size_t end;
        TextAttributes attributes;
    };
    const std::vector<Run>& runs() const { return m_runs; }

    bool operator==(const AttributedString& o) const;

    // The byte offset in UTF-8 text where a UTF-16 index falls; an index inside a character
    // takes the end of that character, and one past the end the text's end. Ranges, runs and
    // caret positions all map indices to bytes through this.
    static std::size_t byteOffset(std::string_view utf8, std::size_t utf16Index);

private:
    template<typename Change>
    void changeAttributes(TextRange range, Change change);
    void splitAt(std::size_t byte);
    void coalesce();

    std::string m_text;
    std::vector<Run> m_runs;
};

} // namespace kit
