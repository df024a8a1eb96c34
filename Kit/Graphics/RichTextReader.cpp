/*
 * Turns RTF into an AttributedString, either strictly with its formatting or leniently as bare
 * text. StrictReader walks the bytes once and gives up with an error at the first thing it does
 * not support; its group stack holds the formatting in force, and characters of one look gather
 * until flush makes a run of them. plainText walks the same syntax but drops what it does not know
 * and gives all the text the default attributes. readOrPlainText tries the first and falls back to
 * the second. Both ways use scanWord for control words and isControlCharacter for what may not
 * reach the text.
 */
#include "Kit/Graphics/RichTextReader.h"

#include "Kit/Core/Text.h"

#include <optional>
#include <vector>

namespace kit {

namespace {

constexpr int kMaxWordLetters = 32;
constexpr int kMaxParamDigits = 10;
constexpr int kMaxFallbackCount = 10;

// Encodes one code point as one to four bytes: U+00E9 becomes C3 A9. It does not check for
// surrogates, so callers must join or replace them first.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string hexByte(char c)
{
    const char* digits = "0123456789abcdef";
    // A char may be signed, and a negative value would index before the digits.
    auto b = static_cast<unsigned char>(c);
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// A character no page shows: C0 controls but the tab, DEL and C1 controls. Written as a byte it
// is refused (or dropped from plain text); written as \'hh or \uN it is treated the same, or a
// NUL would end the text where it stands when drawn.
bool isControlCharacter(char32_t c) { return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F); }

// Writes two hexadecimal digits, which is enough because isControlCharacter accepts nothing above
// U+009F.
std::string controlName(char32_t c)
{
    const char* digits = "0123456789abcdef";
    return std::string("U+00") + digits[(c >> 4) & 15] + digits[c & 15];
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A control word as written: its letters and, when it has one, its number. `end` is past the
// space that may end it.
struct ControlWord {
    std::string name;
    // Kept apart from zero because \b turns bold on and \b0 turns it off.
    std::optional<long> param;
    std::size_t end = 0;
    // While this is false, `end` is still 0 and must not be used as a position to go on from.
    bool ok = false;
};

// `pos` is the first letter, just past the backslash. For "\fs24  x" it gives "fs", 24 and an end
// past one space; the second space is text.
ControlWord scanWord(std::string_view in, std::size_t pos)
{
    ControlWord w;
    std::size_t i = pos;
    // Takes one letter more than the limit allows, so that a name of 33 letters can be told from
    // one of exactly 32.
    while (i < in.size() && isLetter(in[i]) && w.name.size() <= static_cast<std::size_t>(kMaxWordLetters))
        w.name.push_back(in[i++]);
    if (w.name.size() > static_cast<std::size_t>(kMaxWordLetters))
        return w;
    bool negative = false;
    // A minus belongs to the word only when a digit follows; otherwise it is left in place as the
    // next character of text.
    if (i < in.size() && in[i] == '-' && i + 1 < in.size() && isDigit(in[i + 1])) {
        negative = true;
        ++i;
    }
    if (i < in.size() && isDigit(in[i])) {
        long value = 0;
        int digits = 0;
        while (i < in.size() && isDigit(in[i])) {
            if (++digits > kMaxParamDigits)
                return w;
            value = value * 10 + (in[i++] - '0');
        }
        w.param = negative ? -value : value;
    }
    if (i < in.size() && in[i] == ' ')
        ++i;
    w.end = i;
    w.ok = true;
    return w;
}

enum class Destination { Body, FontTable, ColorTable };

// What a group inherits from the one around it and loses at its closing brace. An unset bold or
// size means the caller's default, as does colour index 0.
struct GroupState {
    Destination destination = Destination::Body;
    std::optional<bool> bold;
    std::optional<int> halfPoints;
    int colorIndex = 0;
    int fallbackCount = 1;
};

class StrictReader {
public:
    StrictReader(std::string_view in, const TextAttributes& defaults)
        : m_in(in)
        , m_defaults(defaults)
    {
    }

    // Can run once per reader, since the result is moved out at the end.
    std::expected<AttributedString, std::string> run()
    {
        if (m_in.size() > RichTextReader::maxInputBytes)
            return std::unexpected("the document is larger than " + std::to_string(RichTextReader::maxInputBytes) + " bytes");
        // The digit test keeps "{\rtf10" from passing as version 1. Past this check the first
        // control word is known to sit at byte 1, which word() relies on.
        if (!m_in.starts_with("{\\rtf1") || (m_in.size() > 6 && isDigit(m_in[6])))
            return std::unexpected(std::string("the document does not begin with {\\rtf1"));
        std::size_t pos = 0;
        bool ended = false;
        while (pos < m_in.size()) {
            char c = m_in[pos];
            // Once the outermost group has closed the stack is empty and state() would have
            // nothing to return, so only white space is let through.
            if (ended) {
                if (c != ' ' && c != '\r' && c != '\n' && c != '\t')
                    return fail("text after the end of the document", pos);
                ++pos;
                continue;
            }
            if (c == '{') {
                if (static_cast<int>(m_stack.size()) >= RichTextReader::maxGroupDepth)
                    return fail("groups nested deeper than " + std::to_string(RichTextReader::maxGroupDepth), pos);
                // A nested group starts as a copy of its parent, so changes made in it leave the
                // parent's formatting alone.
                m_stack.push_back(m_stack.empty() ? GroupState {} : m_stack.back());
                m_skip = 0;
                ++pos;
            } else if (c == '}') {
                if (m_stack.empty())
                    return fail("a closing brace without its group", pos);
                if (auto bad = closeGroup(pos))
                    return std::unexpected(*bad);
                ended = m_stack.empty();
                ++pos;
            } else if (c == '\\') {
                auto next = escape(pos);
                if (!next)
                    return std::unexpected(next.error());
                pos = *next;
            } else if (c == '\r' || c == '\n') {
                // Line ends in the file are only layout; breaks in the text come from \par, \line
                // or a backslash before the line end.
                ++pos;
            } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                return fail("control byte " + hexByte(c), pos);
            } else if (static_cast<unsigned char>(c) >= 0x7F) {
                return fail("byte " + hexByte(c) + " outside plain ASCII (write it as \\u)", pos);
            } else if (auto bad = text(static_cast<unsigned char>(c), pos)) {
                return std::unexpected(*bad);
            } else {
                ++pos;
            }
        }
        if (!ended)
            return fail("the document ends inside a group", m_in.size());
        // A first half of a surrogate pair can still be waiting here if nothing but braces and
        // line ends followed it.
        if (m_pendingHigh)
            return fail("a lone surrogate", m_in.size());
        // The last run has had no change of look to push it out.
        flush();
        return std::move(m_out);
    }

private:
    std::unexpected<std::string> fail(const std::string& what, std::size_t pos) const
    {
        return std::unexpected(what + " at byte " + std::to_string(pos));
    }

    GroupState& state() { return m_stack.back(); }

    std::optional<std::string> closeGroup(std::size_t pos)
    {
        // A component such as \red255 was read but no ';' stored the entry, so closing now would
        // lose that colour.
        if (state().destination == Destination::ColorTable && m_colorOpen)
            return "a colour table entry without its ';' at byte " + std::to_string(pos);
        // Popping restores the outer group's formatting and also ends a font or colour table.
        m_stack.pop_back();
        m_skip = 0;
        return std::nullopt;
    }

    // Handles what follows a backslash and gives the position to go on from, which differs by
    // form: two bytes for an escaped brace, four for \'hh, and past the word for a control word.
    std::expected<std::size_t, std::string> escape(std::size_t pos)
    {
        if (pos + 1 >= m_in.size())
            return fail("a backslash at the end", pos);
        char c = m_in[pos + 1];
        if (c == '\\' || c == '{' || c == '}') {
            // Goes through text() like any plain character, so an escaped brace can also serve as
            // a fallback character and be skipped.
            if (auto bad = text(static_cast<unsigned char>(c), pos))
                return std::unexpected(*bad);
            return pos + 2;
        }
        if (c == '\'') {
            int hi = pos + 2 < m_in.size() ? hexValue(m_in[pos + 2]) : -1;
            int lo = pos + 3 < m_in.size() ? hexValue(m_in[pos + 3]) : -1;
            if (hi < 0 || lo < 0)
                return fail("\\' without two hexadecimal digits", pos);
            // The two digits are taken as a Latin-1 code, which equals the Unicode code point:
            // \'e9 is U+00E9.
            const auto latin1 = static_cast<char32_t>(hi * 16 + lo);
            // Refused only where it would become text. In the font table or as a fallback
            // character it is dropped anyway, and the colour table refuses it in text().
            if (isControlCharacter(latin1) && state().destination == Destination::Body && m_skip == 0)
                return fail("control character " + controlName(latin1) + " written as \\'", pos);
            if (auto bad = text(latin1, pos))
                return std::unexpected(*bad);
            return pos + 4;
        }
        if (c == '\r' || c == '\n') {
            // A backslash before a line end means \par, so it takes the same path and is refused
            // in the tables likewise.
            if (auto bad = word({"par", std::nullopt, pos + 2, true}, pos))
                return std::unexpected(*bad);
            return pos + 2;
        }
        if (!isLetter(c))
            return fail(std::string("unsupported control symbol \\") + (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F ? std::string("?") : std::string(1, c)), pos);
        ControlWord w = scanWord(m_in, pos + 1);
        if (!w.ok)
            return fail("a control word or number too long", pos);
        if (auto bad = word(w, pos))
            return std::unexpected(*bad);
        return w.end;
    }

    // A character of text (ASCII, a Latin-1 escape or a decoded \u).
    std::optional<std::string> text(char32_t c, std::size_t pos)
    {
        GroupState& s = state();
        if (s.destination == Destination::FontTable)
            return std::nullopt; // font names: the app draws with its own font
        if (s.destination == Destination::ColorTable) {
            if (c == ';') {
                // In "{\colortbl;\red255;}" the first ';' closes an entry with no components,
                // stored as empty, and the second stores red, so \cf1 selects red. Components not
                // given stay 0.
                m_colors.push_back(m_colorOpen ? std::optional<Color>(Color::rgb255(m_rgb[0], m_rgb[1], m_rgb[2])) : std::nullopt);
                m_colorOpen = false;
                m_rgb[0] = m_rgb[1] = m_rgb[2] = 0;
                return std::nullopt;
            }
            if (c == ' ')
                return std::nullopt;
            return "text in the colour table at byte " + std::to_string(pos);
        }
        // Must come before the surrogate check: the first half of a pair brings its own fallback
        // characters, and those may stand between the halves.
        if (m_skip > 0) {
            --m_skip;
            return std::nullopt;
        }
        if (m_pendingHigh)
            return "a lone surrogate at byte " + std::to_string(pos);
        append(c);
        return std::nullopt;
    }

    // Applies one control word to the innermost group. The order matters: the tables accept only
    // their own words and return before the body's words are looked at.
    std::optional<std::string> word(const ControlWord& w, std::size_t pos)
    {
        auto bad = [&](const std::string& what) { return std::optional<std::string>(what + " at byte " + std::to_string(pos)); };
        const std::string& n = w.name;
        GroupState& s = state();
        if (n != "u")
            m_skip = 0;
        if (m_pendingHigh && n != "u")
            return bad("a lone surrogate");
        const bool first = pos == 1;
        if (n == "rtf")
            return first && w.param == 1 ? std::nullopt : bad("\\rtf out of place");
        if (first)
            return bad("the document does not begin with \\rtf1");
        if (n == "ansi" || n == "ansicpg" || n == "deff" || n == "pard")
            return std::nullopt;
        if (n == "fonttbl" || n == "colortbl") {
            // Needs a group inside the document's own, because the destination lasts until its
            // group closes and would otherwise swallow all the text that follows.
            if (s.destination != Destination::Body || m_stack.size() < 2)
                return bad("\\" + n + " out of place");
            s.destination = n == "fonttbl" ? Destination::FontTable : Destination::ColorTable;
            return std::nullopt;
        }
        if (s.destination == Destination::FontTable) {
            if (n == "f" || n == "fnil" || n == "fswiss" || n == "froman" || n == "fmodern" || n == "fcharset" || n == "fprq")
                return std::nullopt;
            return bad("unsupported control word \\" + n + " in the font table");
        }
        if (s.destination == Destination::ColorTable) {
            int index = n == "red" ? 0 : n == "green" ? 1 : n == "blue" ? 2 : -1;
            if (index < 0)
                return bad("unsupported control word \\" + n + " in the colour table");
            if (!w.param || *w.param < 0 || *w.param > 255)
                return bad("a colour component outside 0-255");
            m_rgb[index] = static_cast<int>(*w.param);
            // Set even for a component of 0, so that an explicit black differs from an entry left
            // empty.
            m_colorOpen = true;
            return std::nullopt;
        }
        if (n == "f")
            return std::nullopt;
        if (n == "par" || n == "line") {
            append('\n');
            return std::nullopt;
        }
        if (n == "tab") {
            append('\t');
            return std::nullopt;
        }
        if (n == "plain") {
            // Clears to unset, not to false or a fixed size, so the caller's defaults apply again.
            // The fallback count stays.
            s.bold.reset();
            s.halfPoints.reset();
            s.colorIndex = 0;
            return std::nullopt;
        }
        if (n == "b") {
            s.bold = !w.param || *w.param != 0;
            return std::nullopt;
        }
        if (n == "fs") {
            if (!w.param || *w.param < 1 || *w.param > RichTextReader::maxHalfPoints)
                return bad("a font size outside 1-" + std::to_string(RichTextReader::maxHalfPoints) + " half points");
            s.halfPoints = static_cast<int>(*w.param);
            return std::nullopt;
        }
        if (n == "cf") {
            // Index 0 is accepted even without a colour table. Others must already be in the
            // table, so it has to come before its first use.
            if (!w.param || *w.param < 0 || *w.param >= static_cast<long>(std::max<std::size_t>(m_colors.size(), 1)))
                return bad("a colour index past the colour table");
            s.colorIndex = static_cast<int>(*w.param);
            return std::nullopt;
        }
        if (n == "uc") {
            if (!w.param || *w.param < 0 || *w.param > kMaxFallbackCount)
                return bad("a fallback count outside 0-" + std::to_string(kMaxFallbackCount));
            s.fallbackCount = static_cast<int>(*w.param);
            return std::nullopt;
        }
        if (n == "u") {
            if (!w.param || *w.param < -32768 || *w.param > 65535)
                return bad("a Unicode escape outside 16 bits");
            // The number is written as a signed 16-bit value, so the upper half arrives negative:
            // -10179 becomes 55357, which is 0xD83D.
            char32_t unit = static_cast<char32_t>(*w.param < 0 ? *w.param + 65536 : *w.param);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (m_pendingHigh)
                    return bad("a lone surrogate");
                m_pendingHigh = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (!m_pendingHigh)
                    return bad("a lone surrogate");
                // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) +
                // 0x200 = U+1F600.
                char32_t c = 0x10000 + ((m_pendingHigh - 0xD800) << 10) + (unit - 0xDC00);
                m_pendingHigh = 0;
                append(c);
            } else {
                if (m_pendingHigh)
                    return bad("a lone surrogate");
                if (unit == 0)
                    return bad("a NUL character");
                if (isControlCharacter(unit))
                    return bad("control character " + controlName(unit) + " written as \\u");
                append(unit);
            }
            m_skip = s.fallbackCount;
            return std::nullopt;
        }
        return bad("unsupported control word \\" + n);
    }

    // The look of the text now, as a small key: runs change only when it does.
    struct Look {
        bool bold;
        int halfPoints;
        int colorIndex;
        bool operator==(const Look&) const = default;
    };

    Look currentLook() const
    {
        const GroupState& s = m_stack.back();
        bool defaultBold = m_defaults.font && m_defaults.font->isBold();
        // Rounded to the nearest half point to compare with \fs values: 12.3 points gives 25, that
        // is 12.5 points. Without a default font it is 12 points.
        int defaultHalfPoints = m_defaults.font ? static_cast<int>(m_defaults.font->pointSize() * 2 + 0.5) : 24;
        return {s.bold.value_or(defaultBold), s.halfPoints.value_or(defaultHalfPoints), s.colorIndex};
    }

    // Starts from the caller's attributes and replaces the font by the system one at this weight
    // and size. The colour is replaced only for an index above 0 whose table entry is not empty.
    TextAttributes attributes(const Look& look) const
    {
        TextAttributes a = m_defaults;
        double points = look.halfPoints / 2.0;
        a.font = look.bold ? Font::boldSystem(points) : Font::system(points);
        if (look.colorIndex > 0 && static_cast<std::size_t>(look.colorIndex) < m_colors.size() && m_colors[look.colorIndex])
            a.foregroundColor = *m_colors[look.colorIndex];
        return a;
    }

    void append(char32_t c)
    {
        Look look = currentLook();
        // Text gathered so far belongs to the old look, so it must go out before m_pendingLook is
        // overwritten.
        if (!m_pending.empty() && !(look == m_pendingLook))
            flush();
        m_pendingLook = look;
        appendUtf8(m_pending, c);
    }

    void flush()
    {
        if (m_pending.empty())
            return;
        m_out.append(m_pending, attributes(m_pendingLook));
        m_pending.clear();
    }

    std::string_view m_in;
    // A reference, so the caller's attributes must outlive the reader.
    const TextAttributes& m_defaults;
    std::vector<GroupState> m_stack;
    // Only ever grows, so an index checked by \cf still names the same colour when flush looks it
    // up later.
    std::vector<std::optional<Color>> m_colors;
    int m_rgb[3] = {0, 0, 0};
    // True from an entry's first component to its ';'.
    bool m_colorOpen = false;
    int m_skip = 0;
    // First half of a surrogate pair waiting for its second, or 0 when none is.
    char32_t m_pendingHigh = 0;
    std::string m_pending;
    Look m_pendingLook {};
    AttributedString m_out;
};

// Groups whose content is not body text. plainText asks this only for a word that comes directly
// after an opening brace.
bool isSkippedDestination(const std::string& name)
{
    return name == "fonttbl" || name == "colortbl" || name == "stylesheet" || name == "info" || name == "pict"
        || name == "header" || name == "footer" || name == "listtable" || name == "listoverridetable";
}

} // namespace

std::expected<AttributedString, std::string> RichTextReader::read(std::string_view rtf, const TextAttributes& defaults)
{
    return StrictReader(rtf, defaults).run();
}

AttributedString RichTextReader::plainText(std::string_view rtf, const TextAttributes& defaults)
{
    // The cut may fall inside a multibyte character; the broken end passes through sanitizeUtf8
    // with the rest.
    if (rtf.size() > maxInputBytes)
        rtf = rtf.substr(0, maxInputBytes);
    std::size_t start = rtf.find_first_not_of(" \t\r\n");
    // Looser than the strict reader: white space may come first and the version number does not
    // matter. Anything else is taken as plain text already.
    if (start == std::string_view::npos || !rtf.substr(start).starts_with("{\\rtf")) {
        std::string text;
        text.reserve(rtf.size());
        // Bytes from 0x80 up are kept even where isControlCharacter would match them as code
        // points, because here they are pieces of UTF-8 characters.
        for (char c : rtf)
            if (auto byte = static_cast<unsigned char>(c); byte >= 0x80 || c == '\n' || c == '\r' || !isControlCharacter(byte))
                text.push_back(c);
        return AttributedString(sanitizeUtf8(text), defaults);
    }

    std::string out;
    int depth = 0;
    int skipBelow = -1; // while >= 0, everything inside the group at that depth is dropped
    // One fallback count serves the whole document, and closing a group does not bring back an
    // earlier one.
    int fallback = 1, skip = 0;
    char32_t high = 0;
    // Adds a decoded character, first writing U+FFFD for a surrogate half that never got its
    // partner.
    auto put = [&](char32_t c) {
        if (high) {
            appendUtf8(out, 0xFFFD);
            high = 0;
        }
        appendUtf8(out, c);
    };
    bool groupStart = false;
    for (std::size_t i = start; i < rtf.size();) {
        char c = rtf[i];
        if (c == '{') {
            ++depth;
            groupStart = true;
            skip = 0;
            ++i;
            continue;
        }
        if (c == '}') {
            // Tested before the depth drops: with a group skipped at depth 2, closing a child at
            // depth 3 changes nothing, and closing depth 2 itself ends the skipping.
            if (skipBelow >= 0 && depth <= skipBelow)
                skipBelow = -1;
            // Surplus closing braces hold the depth at 0.
            depth = std::max(0, depth - 1);
            skip = 0;
            groupStart = false;
            ++i;
            continue;
        }
        const bool wasGroupStart = groupStart;
        groupStart = false;
        if (c == '\\' && i + 1 < rtf.size()) {
            char n = rtf[i + 1];
            if (isLetter(n)) {
                ControlWord w = scanWord(rtf, i + 1);
                if (!w.ok) {
                    // `end` is not set for a word that is too long, so only the backslash and one
                    // letter are passed over and the rest is read as text.
                    i += 2;
                    continue;
                }
                // Moves on before the skip test, so words in a dropped group are still passed over
                // whole.
                i = w.end;
                if (skipBelow >= 0)
                    continue;
                if (wasGroupStart && isSkippedDestination(w.name)) {
                    skipBelow = depth;
                } else if (w.name == "par" || w.name == "line") {
                    put('\n');
                } else if (w.name == "tab") {
                    put('\t');
                } else if (w.name == "uc" && w.param && *w.param >= 0 && *w.param <= kMaxFallbackCount) {
                    fallback = static_cast<int>(*w.param);
                } else if (w.name == "u" && w.param && *w.param >= -32768 && *w.param <= 65535) {
                    char32_t unit = static_cast<char32_t>(*w.param < 0 ? *w.param + 65536 : *w.param);
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        if (high)
                            appendUtf8(out, 0xFFFD);
                        high = unit;
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        if (high) {
                            appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                            high = 0;
                        } else {
                            appendUtf8(out, 0xFFFD);
                        }
                    } else if (!isControlCharacter(unit)) {
                        put(unit);
                    }
                    skip = fallback;
                    // Leaves before the reset below, which would cancel the skip count just set. A
                    // control character is dropped, but its fallback characters are skipped all
                    // the same.
                    continue;
                }
                skip = 0;
                continue;
            }
            // This symbol marks a destination that a reader may ignore if it does not know it, so
            // the whole group is dropped.
            if (n == '*' && wasGroupStart) {
                skipBelow = depth;
                i += 2;
                continue;
            }
            if (n == '\'' && i + 3 < rtf.size() && hexValue(rtf[i + 2]) >= 0 && hexValue(rtf[i + 3]) >= 0) {
                if (skipBelow < 0) {
                    const auto latin1 = static_cast<char32_t>(hexValue(rtf[i + 2]) * 16 + hexValue(rtf[i + 3]));
                    if (skip > 0)
                        --skip;
                    else if (!isControlCharacter(latin1))
                        put(latin1);
                }
                // All four bytes are passed over even when nothing is written, or the two digits
                // would turn up as text.
                i += 4;
                continue;
            }
            if (skipBelow < 0 && (n == '\\' || n == '{' || n == '}'))
                put(static_cast<unsigned char>(n));
            else if (skipBelow < 0 && (n == '\r' || n == '\n'))
                put('\n');
            i += 2;
            skip = 0;
            continue;
        }
        ++i;
        // A backslash gets here only as the very last byte, with nothing after it to escape.
        if (skipBelow >= 0 || c == '\r' || c == '\n' || c == '\\')
            continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        // Done by hand because put() would encode the byte as a character of its own: 0xC3, the
        // first half of a UTF-8 pair, would become two bytes.
        if (high) {
            appendUtf8(out, 0xFFFD);
            high = 0;
        }
        if (auto byte = static_cast<unsigned char>(c); byte >= 0x80 || !isControlCharacter(byte))
            out.push_back(c); // bytes past ASCII are UTF-8 (or replaced) below
    }
    if (high)
        appendUtf8(out, 0xFFFD);
    return AttributedString(sanitizeUtf8(out), defaults);
}

// Gives text for whatever it is handed: when the strict read fails, its error is dropped and the
// input is read again from the start without formatting.
AttributedString RichTextReader::readOrPlainText(std::string_view rtf, const TextAttributes& defaults)
{
    auto read = RichTextReader::read(rtf, defaults);
    if (read)
        return std::move(*read);
    return plainText(rtf, defaults);
}

} // namespace kit
