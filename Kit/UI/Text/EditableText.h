#pragma once

#include "Kit/Graphics/AttributedString.h"

#include <functional>
#include <string>

namespace kit {

// The text a field or a text view edits: committed text with the input method's marked text
// after it. Editing happens at the end, where the caret stands. A step that would change the
// committed text first asks `allow` (the owner's delegate) with the UTF-16 range of the
// committed text and its replacement. Each step tells whether the text changed, so the owner
// knows when to redraw and tell its listeners.
class EditableText {
public:
    using Allow = std::function<bool(TextRange range, const std::string& replacement)>;

    // The committed text followed by any marked text.
    std::string text() const { return m_committed + m_marked; }
    const std::string& committed() const { return m_committed; }
    const std::string& marked() const { return m_marked; }

    // Text set from code: invalid UTF-8 is replaced and any marked text dropped.
    void setText(const std::string& text);
    // Typed text; it replaces the marked text (the input method's choice commits it).
    bool insert(const std::string& typed, const Allow& allow);
    // Removes the last character of the marked text, or else of the committed text.
    bool deleteBackward(const Allow& allow);
    bool setMarked(const std::string& text);
    // Commits the marked text as typed: the text shown stays the same.
    bool unmark();

private:
    bool replace(TextRange range, const std::string& replacement, const Allow& allow);

    std::string m_committed;
    std::string m_marked;
};

} // namespace kit
