/*
 * Keeps editable multi-line text in m_edit and draws it through a wrapped layout that is built on
 * demand and cached. Input calls go to m_edit; when it reports a change, changedByUser drops the
 * layout, scrolls to the end, tells the delegate and posts the notification. Text set from code
 * skips the last two steps. The scroll position is the origin of the bounds, so drawing works in
 * content coordinates and adds no offset itself.
 */
#include "Kit/UI/Text/TextView.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Text.h"
#include "Kit/Graphics/Canvas.h"

#include <cmath>

namespace kit {

namespace {
// Room the text keeps from the container's left and right edges.
constexpr double kLinePadding = 5;
const Color kViewCaretColor = Color::rgb255(0, 122, 255);
} // namespace

TextView::TextView()
    : TextView(Rect {})
{
}

TextView::TextView(const Rect& frame)
    : View(frame)
{
    setBackgroundColor(Color::white());
    setClipsToBounds(true);
}

std::string TextView::debugDescription() const
{
    std::string t = text();
    if (t.empty() && !m_placeholder.empty())
        return "placeholder=\"" + m_placeholder + "\"";
    return "\"" + t + "\"";
}

// The cached layout has text, font, colour, alignment and width baked in, so a change to one of
// them must reset it; a repaint alone would draw the stale layout.
void TextView::invalidate()
{
    m_layout.reset();
    setNeedsDisplay();
}

void TextView::setText(const std::string& text)
{
    m_edit.setText(text);
    invalidate();
}

void TextView::setPlaceholder(const std::string& placeholder)
{
    m_placeholder = placeholder;
    setNeedsDisplay();
}

void TextView::setFont(const Font& font)
{
    m_font = font;
    invalidate();
}

void TextView::setTextColor(const Color& color)
{
    m_textColor = color;
    invalidate();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

void TextView::setTextContainerInset(EdgeInsets inset)
{
    m_inset = inset;
    invalidate();
}

void TextView::boundsSizeDidChange(Size)
{
    // Must go first: contentSize below measures through layout(), which would otherwise answer for
    // the old width.
    m_layout.reset();
    // A view grown taller (or wider) shows more of its text: an offset kept from the smaller
    // size would hide the first lines above an empty band at the bottom.
    const double most = std::max(0.0, contentSize().height - bounds().height());
    if (bounds().origin.y > most)
        setContentOffset({bounds().origin.x, most});
}

double TextView::textWidth(double boundsWidth) const
{
    // With the default insets a view 320 wide wraps at 310. The clamp keeps a very narrow view
    // from asking for a negative width.
    return std::max(0.0, boundsWidth - m_inset.left - m_inset.right - 2 * kLinePadding);
}

const TextLayout& TextView::layout() const
{
    if (!m_layout) {
        TextAttributes a;
        a.font = m_font;
        a.foregroundColor = m_textColor;
        TextLayout::Options o;
        o.width = textWidth(bounds().width());
        o.alignment = m_alignment;
        std::string t = text();
        m_layout = std::make_unique<TextLayout>(AttributedString(t, a), o);
    }
    return *m_layout;
}

Size TextView::contentSize() const
{
    double h = text().empty() ? m_font.lineHeight() : layout().size().height;
    return {bounds().width(), std::ceil(h + m_inset.top + m_inset.bottom)};
}

Size TextView::sizeThatFits(Size size) const
{
    // A width of zero or less falls back to the current one. The layout made below is a throwaway,
    // because the asked width may differ from the cached layout's; colour is left out as it does
    // not affect the size.
    double width = size.width > 0 ? size.width : bounds().width();
    std::string t = text();
    double h = m_font.lineHeight();
    if (!t.empty()) {
        TextAttributes a;
        a.font = m_font;
        TextLayout::Options o;
        o.width = textWidth(width);
        h = TextLayout(AttributedString(t, a), o).size().height;
    }
    return {width, std::ceil(h + m_inset.top + m_inset.bottom)};
}

void TextView::setContentOffset(Point offset)
{
    Rect b = bounds();
    setBounds({offset, b.size});
}

void TextView::scrollToEnd()
{
    double overflow = contentSize().height - bounds().height();
    setContentOffset({0, std::max(0.0, overflow)});
}

void TextView::scrollRangeToVisible(TextRange range)
{
    // Only the caret position at the range's end is brought into view, by the smallest scroll that
    // does it. Caret rects are relative to the text, hence the added top inset. In a view 100 high
    // at offset 0, a caret bottom of 130 gives offset 30.
    Rect caret = layout().caretRect(range.location + range.length);
    double top = caret.y() + m_inset.top, bottom = caret.maxY() + m_inset.top;
    Rect b = bounds();
    if (bottom > b.maxY())
        setContentOffset({0, bottom - b.height()});
    else if (top < b.y())
        setContentOffset({0, std::max(0.0, top)});
}

bool TextView::becomeFirstResponder()
{
    if (isFirstResponder())
        return true;
    if (!canBecomeFirstResponder())
        return false;
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this))
        return false;
    return View::becomeFirstResponder();
}

bool TextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    // The delegate is asked before the marked text is committed, so a refusal leaves the pre-edit
    // text as it was.
    if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this))
        return false;
    unmarkText();
    return View::resignFirstResponder();
}

void TextView::didBecomeFirstResponder()
{
    // Holds the view alive in case the delegate drops its last owner. The flag is set before the
    // call so that isEditing() is already true inside it.
    auto keep = weak_from_this().lock();
    m_editing = true;
    setNeedsDisplay();
    if (auto d = delegate())
        d->textViewDidBeginEditing(*this);
}

void TextView::didResignFirstResponder()
{
    auto keep = weak_from_this().lock();
    m_editing = false;
    setNeedsDisplay();
    if (auto d = delegate())
        d->textViewDidEndEditing(*this);
}

EditableText::Allow TextView::allowChange()
{
    // Captures a bare this, so the returned function must not outlive the view. With no live
    // delegate every change is allowed.
    return [this](TextRange range, const std::string& replacement) {
        auto d = delegate();
        return !d || d->shouldChangeText(*this, range, replacement);
    };
}

void TextView::changedByUser()
{
    // The view is still needed for the notification after the delegate returns, even if the
    // delegate released it.
    auto keep = weak_from_this().lock();
    invalidate();
    scrollToEnd();
    if (auto d = delegate())
        d->textViewDidChange(*this);
    NotificationCenter::defaultCenter().post(textDidChangeNotification, this);
}

void TextView::insertText(const std::string& typed)
{
    if (m_editable && m_edit.insert(typed, allowChange()))
        changedByUser();
}

void TextView::deleteBackward()
{
    if (m_editable && m_edit.deleteBackward(allowChange()))
        changedByUser();
}

void TextView::setMarkedText(const std::string& text)
{
    // Pre-edit text is not put to the delegate for approval, but the delegate does hear of the
    // change afterwards.
    if (m_editable && m_edit.setMarked(text))
        changedByUser();
}

void TextView::unmarkText()
{
    if (m_edit.unmark())
        invalidate();
}

void TextView::insertNewline()
{
    unmarkText();
    insertText("\n");
}

void TextView::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (m_editable && !touches.empty() && bounds().contains(touches.front()->locationInView(this))) {
        becomeFirstResponder();
        return;
    }
    View::touchesEnded(touches, event);
}

void TextView::draw(Canvas& canvas, const Rect&)
{
    Rect b = bounds();
    Point origin {m_inset.left + kLinePadding, m_inset.top};
    double lineHeight = m_font.lineHeight();
    if (text().empty()) {
        if (!m_placeholder.empty()) {
            TextAttributes a;
            a.font = m_font;
            a.foregroundColor = Color::gray(0.7);
            TextLayout::Options o;
            o.width = textWidth(b.width());
            o.alignment = m_alignment;
            canvas.drawText(TextLayout(AttributedString(m_placeholder, a), o), origin);
        }
    } else {
        const TextLayout& l = layout();
        canvas.drawText(l, origin);
        if (!m_edit.marked().empty()) {
            // Caret positions count UTF-16 units, so the strings' byte lengths would not do. The
            // underline is drawn only when both ends of the marked text fall on the same line.
            std::size_t start = utf16Length(m_edit.committed());
            Rect from = l.caretRect(start), to = l.caretRect(start + utf16Length(m_edit.marked()));
            if (std::fabs(from.y() - to.y()) < 1)
                canvas.drawLine({origin.x + from.x(), origin.y + from.maxY() - 1}, {origin.x + to.x(), origin.y + to.maxY() - 1}, m_textColor, 1);
        }
    }
    if (m_editing) {
        std::string t = text();
        Rect caret = t.empty() ? Rect {0, 0, 0, lineHeight} : layout().caretRect(utf16Length(t));
        canvas.fillRect({origin.x + caret.x(), origin.y + caret.y() + 2, 2, caret.height() - 4}, kViewCaretColor);
    }
}

} // namespace kit
