/*
 * Keeps UTF-8 text beside a list of attribute runs measured in bytes, while callers give positions
 * in UTF-16 units. A range edit maps both its ends to bytes, splits the runs there, changes the
 * runs in between and joins equal neighbours again. Appending shifts the other text's runs by the
 * old byte length and joins at most the seam. Both paths leave the runs in order, without gaps or
 * empty runs, and equality relies on that form.
 */
#include "Kit/Graphics/AttributedString.h"

#include "Kit/Core/Text.h"

#include <algorithm>

namespace kit {

void TextAttributes::merge(const TextAttributes& o)
{
    if (o.font)
        font = o.font;
    if (o.foregroundColor)
        foregroundColor = o.foregroundColor;
    if (o.backgroundColor)
        backgroundColor = o.backgroundColor;
    if (o.strokeColor)
        strokeColor = o.strokeColor;
    if (o.strokeWidth)
        strokeWidth = o.strokeWidth;
    if (o.paragraphStyle)
        paragraphStyle = o.paragraphStyle;
    if (o.kern)
        kern = o.kern;
    if (o.baselineOffset)
        baselineOffset = o.baselineOffset;
    if (o.attachment)
        attachment = o.attachment;
}

bool TextAttributes::operator==(const TextAttributes& o) const
{
    // Attachments held by different pointers still match when their contents do, so neighbouring
    // equal ones can share a single run.
    bool sameAttachment = attachment == o.attachment || (attachment && o.attachment && *attachment == *o.attachment);
    return font == o.font && foregroundColor == o.foregroundColor && backgroundColor == o.backgroundColor
        && strokeColor == o.strokeColor && strokeWidth == o.strokeWidth && paragraphStyle == o.paragraphStyle
        && kern == o.kern && baselineOffset == o.baselineOffset && sameAttachment;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : m_text(sanitizeUtf8(text))
{
    // Empty text gets no run, so its attributes are dropped. The run's length is taken after
    // sanitizing, which may have changed the byte count.
    if (!m_text.empty())
        m_runs.push_back({0, m_text.size(), std::move(attributes)});
}

AttributedString AttributedString::withAttachment(TextAttachment attachment)
{
    TextAttributes a;
    a.attachment = std::make_shared<TextAttachment>(std::move(attachment));
    return AttributedString(attachmentCharacter, a);
}

std::size_t AttributedString::length() const { return utf16Length(m_text); }

void AttributedString::append(const AttributedString& other)
{
    // Appending to itself would grow the run list while iterating over it, so a copy is walked
    // instead.
    if (&other == this) {
        AttributedString copy = other;
        append(copy);
        return;
    }
    // Both run lists are already whole and merged, so only the seam can join: appending costs
    // what the appended text does, however long this one has grown.
    std::size_t base = m_text.size();
    m_text += other.m_text;
    auto run = other.m_runs.begin();
    // With equal attributes, "ab" followed by "cd" has base 2, and the run 0 to 2 is stretched to
    // 4 rather than a second one added.
    if (run != other.m_runs.end() && !m_runs.empty() && m_runs.back().end == base && m_runs.back().attributes == run->attributes) {
        m_runs.back().end = base + run->end;
        ++run;
    }
    for (; run != other.m_runs.end(); ++run)
        m_runs.push_back({base + run->begin, base + run->end, run->attributes});
}

void AttributedString::append(const std::string& text, const TextAttributes& attributes)
{
    append(AttributedString(text, attributes));
}

std::size_t AttributedString::byteOffset(std::string_view utf8, std::size_t utf16Index)
{
    std::size_t units = 0, i = 0;
    while (i < utf8.size() && units < utf16Index) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the sequence length; only four-byte characters take two UTF-16
        // units. In "a😀b", index 2 falls inside the emoji and gives byte 5, its end.
        std::size_t len = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return std::min(i, utf8.size());
}

void AttributedString::splitAt(std::size_t byte)
{
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        Run& r = m_runs[i];
        // A byte already on a run's edge needs no split, which keeps empty runs out.
        if (byte > r.begin && byte < r.end) {
            Run tail {byte, r.end, r.attributes};
            r.end = byte;
            // Inserting may move the runs in memory, so r must not be used after this.
            m_runs.insert(m_runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return;
        }
    }
}

void AttributedString::coalesce()
{
    std::vector<Run> out;
    for (auto& r : m_runs) {
        if (r.begin >= r.end)
            continue;
        if (!out.empty() && out.back().end == r.begin && out.back().attributes == r.attributes)
            out.back().end = r.end;
        else
            out.push_back(r);
    }
    m_runs = std::move(out);
}

template<typename Change>
void AttributedString::changeAttributes(TextRange range, Change change)
{
    std::size_t b = byteOffset(m_text, range.location), e = byteOffset(m_text, range.location + range.length);
    if (b >= e)
        return;
    // Once both ends are run edges, each run lies wholly inside or outside the range, and the loop
    // never changes text beyond it.
    splitAt(b);
    splitAt(e);
    for (auto& r : m_runs)
        if (r.begin >= b && r.end <= e)
            change(r.attributes);
    coalesce();
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range)
{
    changeAttributes(range, [&](TextAttributes& a) { a.merge(attributes); });
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range)
{
    // Replaces the whole set, so values left unset are cleared, unlike in addAttributes.
    changeAttributes(range, [&](TextAttributes& a) { a = attributes; });
}

TextAttributes AttributedString::attributesAt(std::size_t utf16Index) const
{
    std::size_t b = byteOffset(m_text, utf16Index);
    for (auto& r : m_runs)
        if (b >= r.begin && b < r.end)
            return r.attributes;
    // An index at or past the end, or empty text, gives unset attributes.
    return {};
}

bool AttributedString::operator==(const AttributedString& o) const
{
    if (m_text != o.m_text || m_runs.size() != o.m_runs.size())
        return false;
    for (std::size_t i = 0; i < m_runs.size(); ++i)
        if (m_runs[i].begin != o.m_runs[i].begin || m_runs[i].end != o.m_runs[i].end || !(m_runs[i].attributes == o.m_runs[i].attributes))
            return false;
    return true;
}

} // namespace kit
