/*
 * Holds committed and marked text as UTF-8 while ranges are counted in UTF-16 units. Typing and
 * deleting change the committed part through replace, which asks allow first; setText and unmark
 * change it without asking.
 */
#include "Kit/UI/Text/EditableText.h"

#include "Kit/Core/Text.h"

namespace kit {

namespace {

std::string lastCharacter(const std::string& text)
{
    auto chars = utf8Characters(text);
    return chars.empty() ? std::string {} : chars.back();
}

} // namespace

void EditableText::setText(const std::string& text)
{
    m_committed = sanitizeUtf8(text);
    m_marked.clear();
}

bool EditableText::replace(TextRange range, const std::string& replacement, const Allow& allow)
{
    if (allow && !allow(range, replacement))
        return false;
    // The byte size of the prefix is the place to cut: the end of "aé" is unit 2 but byte 3.
    std::size_t b = utf16Prefix(m_committed, range.location).size();
    std::size_t e = utf16Prefix(m_committed, range.location + range.length).size();
    m_committed = m_committed.substr(0, b) + replacement + m_committed.substr(e);
    return true;
}

bool EditableText::insert(const std::string& typed, const Allow& allow)
{
    std::string t = sanitizeUtf8(typed);
    bool hadMarked = !m_marked.empty();
    m_marked.clear();
    if (t.empty())
        return hadMarked;
    // The marked text is already dropped here, so even a refused insertion reports a change if
    // there was some.
    return replace({utf16Length(m_committed), 0}, t, allow) || hadMarked;
}

bool EditableText::deleteBackward(const Allow& allow)
{
    if (!m_marked.empty()) {
        m_marked.resize(m_marked.size() - lastCharacter(m_marked).size());
        return true;
    }
    if (m_committed.empty())
        return false;
    // A last character such as U+1F600 has 4 bytes but gives allow a range of length 2.
    std::size_t units = utf16Length(lastCharacter(m_committed));
    return replace({utf16Length(m_committed) - units, units}, "", allow);
}

bool EditableText::setMarked(const std::string& text)
{
    std::string t = sanitizeUtf8(text);
    if (t == m_marked)
        return false;
    m_marked = std::move(t);
    return true;
}

bool EditableText::unmark()
{
    if (m_marked.empty())
        return false;
    m_committed += m_marked;
    m_marked.clear();
    return true;
}

} // namespace kit
