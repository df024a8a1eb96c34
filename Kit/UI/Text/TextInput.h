#pragma once

#include <cstddef>
#include <string>

namespace kit {

// What the keyboard and the input method talk to: the first responder's text, edited at its
// caret. Marked text is the input method's pre-edit text, shown underlined until committed.
class TextInput {
public:
    virtual ~TextInput() = default;

    virtual bool hasText() const = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    virtual void setMarkedText(const std::string& text) = 0;
    // Commits the marked text as typed text.
    virtual void unmarkText() = 0;
    virtual const std::string& markedText() const = 0;
    // The return key.
    virtual void insertNewline() = 0;
};

} // namespace kit
