/*
 * Keeps a title, colour and pictures per state in maps keyed by the state bits, and resolves the
 * current ones into one label and one image view. The value setters and every state change end in
 * refresh, which pushes the resolved values into those two subviews and asks for a new layout.
 * layoutSubviews then places both from the same content rectangle. The background picture is no
 * subview: draw looks it up and paints it itself.
 */
#include "Kit/UI/Controls/Button.h"

#include "Kit/Graphics/Canvas.h"

#include <cmath>

namespace kit {

namespace {
const Color kSystemTint = Color::rgb255(0, 122, 255);

// Where the image-and-title row of a given width starts in an area, as the button aligns it.
double rowStart(Button::HorizontalAlignment alignment, const Rect& area, double width)
{
    // For an area from 10 to 110 and a row 40 wide, Left gives 10, Right 70 and the centre 60 - 20
    // = 40. A centred row wider than its area starts left of it.
    switch (alignment) {
    case Button::HorizontalAlignment::Left: return area.x();
    case Button::HorizontalAlignment::Right: return area.maxX() - width;
    default: return area.midX() - width / 2;
    }
}
} // namespace

Button::Button(ButtonType type)
    : Button(Rect {}, type)
{
}

Button::Button(const Rect& frame, ButtonType type)
    : Control(frame)
    , m_type(type)
    , m_titleLabel(std::make_shared<Label>())
    , m_imageView(std::make_shared<ImageView>())
{
    m_titleLabel->setFont(Font::system(15));
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setLineBreakMode(LineBreakMode::TruncateMiddle);
    // Both subviews start hidden and outside the view tree; the first refresh attaches them.
    m_titleLabel->setHidden(true);
    m_imageView->setHidden(true);
    m_imageView->setContentMode(ContentMode::Center);
}

std::string Button::debugDescription() const
{
    std::string title = currentTitle();
    return title.empty() ? std::string {} : "\"" + title + "\"";
}

template<typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, unsigned state) const
{
    // An exact match wins, then the plain selected value for any combination that includes
    // selected, then the normal one. State 5 (highlighted and selected) tries 5, 4, 0, but state 3
    // (highlighted and disabled) tries 3, then 0, and passes over values kept under 1 or 2.
    if (auto it = values.find(state); it != values.end())
        return it->second;
    if (state & ControlStateSelected)
        if (auto it = values.find(ControlStateSelected); it != values.end())
            return it->second;
    if (auto it = values.find(ControlStateNormal); it != values.end())
        return it->second;
    return std::nullopt;
}

template<typename T>
void Button::setForState(std::map<unsigned, T>& values, unsigned state, std::optional<T> value)
{
    if (value)
        values[state] = std::move(*value);
    else
        values.erase(state);
    // Refreshes even when the value is for a state not showing now, because another state may be
    // falling back to it.
    refresh();
}

void Button::setTitle(std::optional<std::string> title, unsigned state) { setForState(m_titles, state, std::move(title)); }

std::optional<std::string> Button::titleForState(unsigned state) const { return lookup(m_titles, state); }

void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned state)
{
    setForState(m_attributedTitles, state, std::move(title));
}

void Button::setTitleColor(const Color& color, unsigned state) { setForState(m_titleColors, state, std::optional(color)); }

Color Button::titleColorForState(unsigned state) const
{
    // A colour found by fallback counts too, so setting just the normal colour also replaces the
    // system type's grey for disabled and its faint tint for highlighted.
    if (auto c = lookup(m_titleColors, state))
        return *c;
    if (m_type == ButtonType::System) {
        if (state & ControlStateDisabled)
            return Color::gray(0.55);
        return (state & ControlStateHighlighted) ? kSystemTint.withAlpha(0.2) : kSystemTint;
    }
    return Color::white();
}

void Button::setImage(ImagePtr image, unsigned state)
{
    // A null picture is turned into no value, which erases the entry. Stored as null it would be
    // found by lookup and stop the fallback to the normal picture.
    setForState(m_images, state, image ? std::optional(std::move(image)) : std::nullopt);
}

ImagePtr Button::imageForState(unsigned state) const { return lookup(m_images, state).value_or(nullptr); }

void Button::setBackgroundImage(ImagePtr image, unsigned state)
{
    setForState(m_backgroundImages, state, image ? std::optional(std::move(image)) : std::nullopt);
}

ImagePtr Button::backgroundImageForState(unsigned state) const { return lookup(m_backgroundImages, state).value_or(nullptr); }

std::string Button::currentTitle() const
{
    // The whole fallback for attributed titles runs before plain ones are looked at: an attributed
    // normal title beats a plain highlighted one. refresh follows the same order.
    if (auto a = lookup(m_attributedTitles, state()))
        return a->string();
    return titleForState(state()).value_or("");
}

ImagePtr Button::currentImage() const { return imageForState(state()); }
ImagePtr Button::currentBackgroundImage() const { return backgroundImageForState(state()); }
Color Button::currentTitleColor() const { return titleColorForState(state()); }

void Button::setContentEdgeInsets(EdgeInsets insets)
{
    m_contentInsets = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets)
{
    m_titleInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets)
{
    m_imageInsets = insets;
    setNeedsLayout();
}

void Button::setAdjustsImageWhenHighlighted(bool on)
{
    m_adjustsWhenHighlighted = on;
    refresh();
}

void Button::setAdjustsImageWhenDisabled(bool on)
{
    m_adjustsWhenDisabled = on;
    refresh();
}

void Button::setContentHorizontalAlignment(HorizontalAlignment a)
{
    m_horizontal = a;
    setNeedsLayout();
}

void Button::stateDidChange() { refresh(); }

void Button::refresh()
{
    unsigned s = state();
    if (auto a = lookup(m_attributedTitles, s))
        m_titleLabel->setAttributedText(*a);
    else
        m_titleLabel->setText(titleForState(s).value_or(""));
    m_titleLabel->setTextColor(titleColorForState(s));
    m_titleLabel->setHidden(m_titleLabel->text().empty());

    ImagePtr image = imageForState(s);
    m_imageView->setImage(image);
    m_imageView->setHidden(!image);
    // Looks for the exact state, without fallback: a picture stored under highlighted alone does
    // not count while the button is highlighted and selected, where lookup would not show it
    // either.
    bool ownHighlighted = m_images.count(s) > 0 && (s & ControlStateHighlighted);
    m_imageView->setDimmed((s & ControlStateHighlighted) && m_adjustsWhenHighlighted && !ownHighlighted);
    bool ownDisabled = m_images.count(s) > 0 && (s & ControlStateDisabled);
    m_imageView->setAlpha((s & ControlStateDisabled) && m_adjustsWhenDisabled && !ownDisabled ? 0.4 : 1.0);

    // Checked on each refresh, so the subviews are attached once and come back if something
    // removed them.
    if (m_imageView->superview() != this)
        addSubview(m_imageView);
    if (m_titleLabel->superview() != this)
        addSubview(m_titleLabel);
    // New text or a new picture can change the sizes the row is built from, and the background
    // picture needs a redraw to follow the state.
    setNeedsLayout();
    setNeedsDisplay();
}

Size Button::titleSize() const
{
    if (m_titleLabel->text().empty())
        return {};
    // The button's own width is not passed on; titleRectForContentRect cuts the result to the room
    // there is.
    return m_titleLabel->sizeThatFits({0, 0});
}

Size Button::imageSize() const
{
    ImagePtr image = currentImage();
    return image ? image->size() : Size {};
}

Rect Button::contentRectForBounds(const Rect& b) const { return b.inset(m_contentInsets); }

Rect Button::imageRectForContentRect(const Rect& cr) const
{
    Size is = imageSize(), ts = titleSize();
    Rect area = cr.inset(m_imageInsets);
    // The picture keeps its full width and the title gives way. The title's width is needed here
    // because the two are aligned as one row: in a content width of 100, a picture of 20 and a
    // title of 50 make a row of 70, so the picture starts at 15 and the title at 35.
    double tw = std::min(ts.width, std::max(0.0, cr.width() - is.width));
    double x = rowStart(m_horizontal, area, is.width + tw);
    return {x, area.midY() - is.height / 2, is.width, is.height};
}

Rect Button::titleRectForContentRect(const Rect& cr) const
{
    Size is = imageSize(), ts = titleSize();
    Rect area = cr.inset(m_titleInsets);
    double tw = std::min(ts.width, std::max(0.0, area.width() - is.width));
    // In a centred row a left inset of 10 alone moves the title by 5, since the area's middle
    // moves by half of it; left 10 with right -10 moves it by the full 10.
    double x = rowStart(m_horizontal, area, is.width + tw);
    return {x + is.width, area.midY() - ts.height / 2, tw, ts.height};
}

Size Button::sizeThatFits(Size) const
{
    // Ignores the size offered, and counts the content insets but not those of the title or
    // picture. A 20 by 20 picture, a 50 by 18 title and insets of 10 give 90 by 40; a background
    // of 100 by 30 raises that to 100 by 40.
    Size is = imageSize(), ts = titleSize();
    double w = is.width + ts.width + m_contentInsets.left + m_contentInsets.right;
    double h = std::max(is.height, ts.height) + m_contentInsets.top + m_contentInsets.bottom;
    if (ImagePtr bg = currentBackgroundImage()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    return {w, h};
}

void Button::layoutSubviews()
{
    Rect cr = contentRectForBounds(bounds());
    m_imageView->setFrame(imageRectForContentRect(cr));
    m_titleLabel->setFrame(titleRectForContentRect(cr));
}

void Button::draw(Canvas& canvas, const Rect&)
{
    ImagePtr bg = currentBackgroundImage();
    if (!bg)
        return;
    unsigned s = state();
    // The background fills the whole bounds; the content insets do not apply to it.
    canvas.drawImage(*bg, bounds());
    bool ownHighlighted = m_backgroundImages.count(s) > 0 && (s & ControlStateHighlighted);
    // Darkens by painting the picture's tint over the copy just drawn, so it must come second. As
    // in refresh, a background stored for this exact state is left as it is.
    if ((s & ControlStateHighlighted) && m_adjustsWhenHighlighted && !ownHighlighted)
        canvas.drawImageTinted(*bg, bounds(), Color::black().withAlpha(0.35));
}

std::optional<Rect> Button::paintedArea(const Rect& bounds) const
{ return bounds.united(this->bounds()); }

} // namespace kit
