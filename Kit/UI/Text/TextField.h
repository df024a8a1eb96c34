#pragma once

#include "Kit/Graphics/AttributedString.h"
#include "Kit/UI/Controls/Control.h"
#include "Kit/UI/Text/EditableText.h"
#include "Kit/UI/Text/TextInput.h"

#include <memory>
#include <string>

namespace kit {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // `range` (UTF-16 units of the current text) is about to become `replacement`.
    virtual bool shouldChangeCharacters(TextField&, TextRange range, const std::string& replacement) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// One line of editable text. A tap makes it first responder (and brings up the keyboard).
// Typing asks the delegate, changes the text, sends editing-changed and posts the text-did-change
// notification (object: the field as `kit::TextField*`); setting the text from code does
// neither. The input method's marked text shows underlined at the caret and counts as part of
// the text until it is committed.
class TextField : public Control, public TextInput {
public:
    static constexpr const char* textDidChangeNotification = "TextFieldTextDidChangeNotification";

    enum class BorderStyle { None, Line, RoundedRect };

    TextField();
    explicit TextField(const Rect& frame);

    const char* className() const override { return "TextField"; }
    std::string debugDescription() const override;

    // The committed text followed by any marked text.
    std::string text() const { return m_edit.text(); }
    void setText(const std::string& text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::string& placeholder);
    const Color& placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const Color& color);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    BorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(BorderStyle style);
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    // Stored for the keyboard; the desktop keyboard is the same for every kind.
    int keyboardType() const { return m_keyboardType; }
    void setKeyboardType(int type) { m_keyboardType = type; }
    int returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(int type) { m_returnKeyType = type; }
    // Room between the bounds and the text on the left and right.
    void setTextInsets(double left, double right);

    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<TextFieldDelegate> delegate() const { return m_delegate.lock(); }
    bool isEditing() const { return m_editing; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    TextInput* textInput() override { return this; }

    // TextInput
    bool hasText() const override { return !text().empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& text) override;
    void unmarkText() override;
    const std::string& markedText() const override { return m_edit.marked(); }
    void insertNewline() override;

    void touchesEnded(const TouchSet& touches, const Event& event) override;
    Size sizeThatFits(Size size) const override;
    void draw(Canvas& canvas, const Rect& rect) override;

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    EditableText::Allow allowChange();
    void textChangedByUser();

    EditableText m_edit;
    std::string m_placeholder;
    Color m_placeholderColor = Color::gray(0.7);
    Font m_font = Font::system(17);
    Color m_textColor = Color::black();
    TextAlignment m_alignment = TextAlignment::Natural;
    BorderStyle m_borderStyle = BorderStyle::None;
    bool m_secure = false;
    int m_keyboardType = 0;
    int m_returnKeyType = 0;
    double m_insetLeft = 0, m_insetRight = 0;
    std::weak_ptr<TextFieldDelegate> m_delegate;
    bool m_editing = false;
};

using TextFieldPtr = std::shared_ptr<TextField>;

} // namespace kit
