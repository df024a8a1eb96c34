#pragma once

#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Text/EditableText.h"
#include "Kit/UI/Text/TextInput.h"
#include "Kit/UI/Views/View.h"

#include <memory>
#include <string>

namespace kit {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    // `range` (UTF-16 units) is about to become `replacement`; the return key asks with "\n".
    virtual bool shouldChangeText(TextView&, TextRange range, const std::string& replacement) { return true; }
    // After every change the user made (not after setText).
    virtual void textViewDidChange(TextView&) {}
};

// Editable text of many lines, wrapped at its width, inset 8 points at the top and bottom and
// 5 at the sides. When the text grows taller than the view it scrolls (its bounds' origin) to
// keep the end in view; when the view grows, it scrolls back no further than its text needs. A tap makes it first responder; typing asks the delegate, calls
// textViewDidChange and posts the text-did-change notification (object: `kit::TextView*`).
class TextView : public View, public TextInput {
public:
    static constexpr const char* textDidChangeNotification = "TextViewTextDidChangeNotification";

    TextView();
    explicit TextView(const Rect& frame);

    const char* className() const override { return "TextView"; }
    std::string debugDescription() const override;

    std::string text() const { return m_edit.text(); }
    void setText(const std::string& text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::string& placeholder);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    const Color& textColor() const { return m_textColor; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    EdgeInsets textContainerInset() const { return m_inset; }
    void setTextContainerInset(EdgeInsets inset);
    int returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(int type) { m_returnKeyType = type; }

    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<TextViewDelegate> delegate() const { return m_delegate.lock(); }
    bool isEditing() const { return m_editing; }

    // The size of the text with its insets; the offset is the bounds' origin.
    Size contentSize() const;
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset);
    // Scrolls so the text's end (where the caret stands) is in view.
    void scrollToEnd();
    void scrollRangeToVisible(TextRange range);

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    TextInput* textInput() override { return this; }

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
    void boundsSizeDidChange(Size oldSize) override;

private:
    EditableText::Allow allowChange();
    void changedByUser();
    double textWidth(double boundsWidth) const;
    const TextLayout& layout() const;
    void invalidate();

    EditableText m_edit;
    std::string m_placeholder;
    Font m_font = Font::system(12);
    Color m_textColor = Color::black();
    TextAlignment m_alignment = TextAlignment::Natural;
    bool m_editable = true;
    EdgeInsets m_inset {8, 0, 8, 0};
    int m_returnKeyType = 0;
    std::weak_ptr<TextViewDelegate> m_delegate;
    bool m_editing = false;
    mutable std::unique_ptr<TextLayout> m_layout;
};

using TextViewPtr = std::shared_ptr<TextView>;

} // namespace kit
