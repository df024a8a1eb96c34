/*
 * A one-line text control that leaves its editing to m_edit. When typing, deleting or composing
 * changes the text, textChangedByUser redraws, sends EditingChanged and posts the change
 * notification. Taking or giving up the focus first asks the delegate; the did methods then set
 * m_editing, which shows the caret, and tell the delegate before the action targets.
 */
#include "Kit/UI/Text/TextField.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Text.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/TextLayout.h"

#include <cmath>

namespace kit {

namespace {

const Color kFieldCaretColor = Color::rgb255(0, 122, 255);

std::string bullets(const std::string& text)
{
    // One bullet for each character, not each byte, so the "é" in a password shows as one.
    std::string out;
    for (std::size_t i = 0, n = utf8Characters(text).size(); i < n; ++i)
        out += "\xE2\x97\x8F"; // ●
    return out;
}

} // namespace

TextField::TextField()
    : TextField(Rect {})
{
}

TextField::TextField(const Rect& frame)
    : Control(frame)
{
}

std::string TextField::debugDescription() const
{
    std::string t = text();
    if (t.empty() && !m_placeholder.empty())
        return "placeholder=\"" + m_placeholder + "\"";
    return "\"" + (m_secure ? bullets(t) : t) + "\"";
}

void TextField::setText(const std::string& text)
{
    // Text set from code only redraws: no action or notification goes out, so a listener for
    // changes can call this without setting itself off.
    m_edit.setText(text);
    setNeedsDisplay();
}

void TextField::setPlaceholder(const std::string& placeholder)
{
    m_placeholder = placeholder;
    setNeedsDisplay();
}

void TextField::setPlaceholderColor(const Color& color)
{
    m_placeholderColor = color;
    setNeedsDisplay();
}

void TextField::setFont(const Font& font)
{
    m_font = font;
    setNeedsDisplay();
}

void TextField::setTextColor(const Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(BorderStyle style)
{
    m_borderStyle = style;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    setNeedsDisplay();
}

void TextField::setTextInsets(double left, double right)
{
    m_insetLeft = left;
    m_insetRight = right;
    setNeedsDisplay();
}

bool TextField::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this))
        return false;
    return Control::becomeFirstResponder();
}

bool TextField::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this))
        return false;
    // The composition is committed before the focus goes, so the text on screen stays. If the
    // delegate refuses above, both the focus and the marked text remain.
    unmarkText();
    return Control::resignFirstResponder();
}

void TextField::didBecomeFirstResponder()
{
    // The delegate or a target may let go of the last reference to the field; holding one here
    // keeps it alive until the method ends.
    auto keep = weak_from_this().lock();
    m_editing = true;
    setNeedsDisplay();
    if (auto d = delegate())
        d->textFieldDidBeginEditing(*this);
    sendActions(EditingDidBegin);
}

void TextField::didResignFirstResponder()
{
    auto keep = weak_from_this().lock();
    m_editing = false;
    setNeedsDisplay();
    if (auto d = delegate())
        d->textFieldDidEndEditing(*this);
    sendActions(EditingDidEnd);
}

EditableText::Allow TextField::allowChange()
{
    // The lambda holds a bare this, which is enough because it is used only within the m_edit call
    // it is passed to. Without a delegate each change is allowed.
    return [this](TextRange range, const std::string& replacement) {
        auto d = delegate();
        return !d || d->shouldChangeCharacters(*this, range, replacement);
    };
}

void TextField::textChangedByUser()
{
    auto keep = weak_from_this().lock();
    setNeedsDisplay();
    sendActions(EditingChanged);
    NotificationCenter::defaultCenter().post(textDidChangeNotification, this);
}

void TextField::insertText(const std::string& typed)
{
    // True also when the delegate refused the typed text but marked text was dropped, since the
    // text shown changed then too.
    if (m_edit.insert(typed, allowChange()))
        textChangedByUser();
}

void TextField::deleteBackward()
{
    if (m_edit.deleteBackward(allowChange()))
        textChangedByUser();
}

void TextField::setMarkedText(const std::string& text)
{
    if (m_edit.setMarked(text))
        textChangedByUser();
}

void TextField::unmarkText()
{
    // The text already showed the marked part: committing it changes nothing visible.
    if (m_edit.unmark())
        setNeedsDisplay();
}

void TextField::insertNewline()
{
    auto keep = weak_from_this().lock();
    // While the input method composes, its confirm key only commits the composition: the
    // return is the input method's, not the field's.
    if (!markedText().empty()) {
        unmarkText();
        return;
    }
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this))
        return;
    // Return gives up the focus only when something listens for EditingDidEndOnExit; otherwise the
    // field goes on editing unless the delegate ends it.
    if (hasTargets(EditingDidEndOnExit)) {
        sendActions(EditingDidEndOnExit);
        resignFirstResponder();
    }
}

void TextField::touchesEnded(const TouchSet& touches, const Event& event)
{
    // Read before Control handles the end of the touch, so the test below sees the state the touch
    // had until then.
    bool tracking = isTracking();
    Control::touchesEnded(touches, event);
    if (tracking && isEnabled() && !touches.empty() && bounds().contains(touches.front()->locationInView(this)))
        becomeFirstResponder();
}

Size TextField::sizeThatFits(Size) const
{
    // Twice the 7 that draw leaves at each side within a border. Text 60.2 wide with a left inset
    // of 10 asks for 61 + 14 + 10 = 85.
    double pad = m_borderStyle == BorderStyle::None ? 0 : 14;
    std::string shown = m_secure ? bullets(text()) : text();
    Size s = TextLayout::singleLineSize(shown.empty() ? m_placeholder : shown, m_font);
    return {std::ceil(s.width) + pad + m_insetLeft + m_insetRight, std::ceil(std::max(s.height, m_font.lineHeight())) + 4};
}

void TextField::draw(Canvas& canvas, const Rect&)
{
    Rect b = bounds();
    double pad = 0;
    if (m_borderStyle == BorderStyle::RoundedRect) {
        canvas.fillRoundedRect(b.insetBy(0.5, 0.5), 5, Color::white());
        canvas.strokeRoundedRect(b.insetBy(0.5, 0.5), 5, Color::gray(0.8), 1);
        pad = 7;
    } else if (m_borderStyle == BorderStyle::Line) {
        canvas.strokeRect(b.insetBy(0.5, 0.5), Color::black(), 1);
        pad = 7;
    }
    // With a border, a field 200 wide and a left inset of 10 has its text area from 17 to 193. The
    // width stops at 0 when padding and insets exceed the field.
    Rect area {b.x() + pad + m_insetLeft, b.y(), std::max(0.0, b.width() - 2 * pad - m_insetLeft - m_insetRight), b.height()};

    const std::string& marked = m_edit.marked();
    std::string committed = m_secure ? bullets(m_edit.committed()) : m_edit.committed();
    bool showPlaceholder = committed.empty() && marked.empty();
    TextAttributes attrs;
    attrs.font = m_font;
    attrs.foregroundColor = showPlaceholder ? m_placeholderColor : m_textColor;
    AttributedString content(showPlaceholder ? m_placeholder : committed, attrs);
    if (!showPlaceholder && !marked.empty())
        content.append(marked, attrs);
    TextLayout layout(content);
    Size size = layout.size();
    double lineHeight = m_font.lineHeight();
    double x = area.x();
    // Text that doesn't fit ignores the alignment: 240 wide in an area from 17 to 193, it starts
    // at -47.
    if (size.width > area.width()) {
        // Keep the end (and the caret) in view.
        x = area.maxX() - size.width;
    } else if (m_alignment == TextAlignment::Center) {
        x = area.midX() - size.width / 2;
    } else if (m_alignment == TextAlignment::Right) {
        x = area.maxX() - size.width;
    }
    // Centred by the font's line height rather than the layout's, so text and placeholder stand on
    // the same line.
    double y = area.midY() - lineHeight / 2;
    canvas.save();
    // The 2 extra points at each side leave room for the caret, which is 2 wide and starts right
    // at the area's edge when the text fills it.
    canvas.clipToRect(area.insetBy(-2, 0));
    if (!showPlaceholder || !m_placeholder.empty())
        canvas.drawText(layout, {x, y});
    if (!showPlaceholder && !marked.empty()) {
        // Counted in the string as drawn: in a secure field each bullet is one UTF-16 unit,
        // whatever character it stands for.
        std::size_t start = utf16Length(committed);
        double x0 = layout.caretRect(start).x(), x1 = layout.caretRect(start + utf16Length(marked)).x();
        canvas.drawLine({x + x0, y + lineHeight - 1}, {x + x1, y + lineHeight - 1}, m_textColor, 1);
    }
    if (m_editing) {
        // With only the placeholder showing, the caret stands where typing will begin, not after
        // the placeholder: in the middle, 2 before the right edge, or at the left, by alignment.
        double cx = showPlaceholder ? (m_alignment == TextAlignment::Center ? area.midX() : m_alignment == TextAlignment::Right ? area.maxX() - 2 : area.x())
                                    : x + size.width;
        canvas.fillRect({cx, y + 2, 2, lineHeight - 4}, kFieldCaretColor);
    }
    canvas.restore();
}

} // namespace kit
