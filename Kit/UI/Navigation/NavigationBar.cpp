/*
 * Shows the top navigation item by turning it into subviews: item views at both sides, a back
 * button where it applies, and a title. rebuild throws these subviews away and makes them again
 * whenever the items, the watched top item or a colour or font built into them changes;
 * layoutSubviews then only positions what rebuild made. The background and hairline are painted in
 * draw, so settings that affect only them ask for a redraw instead. Callbacks hold the bar or the
 * item weakly, since buttons and items can outlive them.
 */
#include "Kit/UI/Navigation/NavigationBar.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/Path.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/StatusBar.h"

#include <algorithm>

namespace kit {

namespace {

constexpr double kBackTitleLimit = 12; // longer titles make the back button say "返回"

// The points leave room for the stroke, which reaches 1.5 to each side of the line: the ends at y
// 1.5 and 19.5 touch 0 and 21, the full height of the picture.
ImagePtr chevron(const Color& tint)
{
    return Canvas::makeImage({13, 21}, Screen::main().scale(), [&](Canvas& c) {
        Path p;
        p.moveTo({11, 1.5});
        p.lineTo({2, 10.5});
        p.lineTo({11, 19.5});
        c.strokePath(p, tint, 3, LineCap::Round, LineJoin::Round);
    });
}

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx. The
// fallback title "返回" is 6 bytes but counts as 2, so the limit treats Chinese and Latin titles
// alike.
std::size_t characterCount(const std::string& s)
{
    std::size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80)
            ++n;
    return n;
}

} // namespace

NavigationBar::NavigationBar(const Rect& frame)
    : View(frame)
{
    setAutoresizingMask(FlexibleWidth);
}

std::string NavigationBar::debugDescription() const
{
    auto top = topItem();
    return top ? "\"" + top->title() + "\"" : std::string {};
}

void NavigationBar::setItems(std::vector<NavigationItemPtr> items)
{
    // The old handlers go before the new one is set, because the same item may be in both lists
    // and a new top item must keep its handler. An item no longer on top must not rebuild this
    // bar.
    for (auto& item : m_items)
        if (item)
            item->setChangeHandler({});
    // With nulls gone, topItem is null only when the list is empty.
    std::erase(items, nullptr);
    m_items = std::move(items);
    if (auto top = topItem()) {
        std::weak_ptr<NavigationBar> weak = weakFrom(this);
        top->setChangeHandler([weak] {
            if (auto self = weak.lock())
                self->rebuild();
        });
    }
    rebuild();
}

void NavigationBar::setBarTintColor(std::optional<Color> color)
{
    m_barTint = color;
    setNeedsDisplay();
}

void NavigationBar::setTintColor(const Color& color)
{
    m_tint = color;
    // The tint is baked into the button titles and the chevron picture, so a redraw alone would
    // not show the new colour.
    rebuild();
}

void NavigationBar::setTitleTextColor(const Color& color)
{
    m_titleColor = color;
    rebuild();
}

void NavigationBar::setTitleFont(const Font& font)
{
    m_titleFont = font;
    rebuild();
}

void NavigationBar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    setNeedsDisplay();
}

std::shared_ptr<View> NavigationBar::titleView() const
{
    if (m_customTitle)
        return m_customTitle;
    return m_titleLabel;
}

std::shared_ptr<View> NavigationBar::viewForItem(const BarButtonItemPtr& item, const Color& tint)
{
    if (!item)
        return nullptr;
    switch (item->kind()) {
    case BarButtonItem::Kind::CustomView:
        return item->customView();
    case BarButtonItem::Kind::FixedSpace:
    case BarButtonItem::Kind::FlexibleSpace:
        return nullptr;
    case BarButtonItem::Kind::Title:
    case BarButtonItem::Kind::Image: {
        auto button = std::make_shared<Button>();
        Color color = item->tintColor().value_or(tint);
        if (item->kind() == BarButtonItem::Kind::Title) {
            button->setTitle(item->title());
            button->setTitleColor(color);
            button->setTitleColor(color.withAlpha(0.3), ControlStateDisabled);
            button->titleLabel()->setFont(Font::system(17));
        } else {
            // A picture is shown as it is; the tint colours titles only.
            button->setImage(item->image());
        }
        button->sizeToFit();
        Rect f = button->frame();
        // An explicit width wins; otherwise short items are widened to 30, so a title 18 wide gets
        // 30 and one 52 wide keeps 52.
        double w = item->width() > 0 ? item->width() : std::max(f.width(), 30.0);
        button->setFrame({0, 0, w, NavigationBar::height});
        button->setEnabled(item->isEnabled());
        std::weak_ptr<BarButtonItem> weak = item;
        button->addTarget(button.get(), TouchUpInside, [weak](Control&) {
            if (auto it = weak.lock())
                it->perform();
        });
        return button;
    }
    }
    return nullptr;
}

double NavigationBar::margin() const { return bounds().width() >= 414 ? 20 : 16; }

void NavigationBar::rebuild()
{
    // The old views must leave the hierarchy before the members are cleared, as these members are
    // how the bar finds them again. Custom views are taken out too and may be added back below.
    for (auto& v : m_leftViews)
        v->removeFromSuperview();
    for (auto& v : m_rightViews)
        v->removeFromSuperview();
    m_leftViews.clear();
    m_rightViews.clear();
    if (m_backButton)
        m_backButton->removeFromSuperview();
    m_backButton.reset();
    if (m_titleLabel)
        m_titleLabel->removeFromSuperview();
    m_titleLabel.reset();
    if (m_customTitle)
        m_customTitle->removeFromSuperview();
    m_customTitle.reset();

    auto top = topItem();
    if (!top) {
        setNeedsLayout();
        return;
    }
    for (auto& item : top->leftBarButtonItems())
        if (auto v = viewForItem(item, m_tint)) {
            m_leftViews.push_back(v);
            addSubview(v);
        }
    for (auto& item : top->rightBarButtonItems())
        if (auto v = viewForItem(item, m_tint)) {
            m_rightViews.push_back(v);
            addSubview(v);
        }
    auto back = backItem();
    // Any left item, even a mere space, takes the place of the back button.
    if (back && top->leftBarButtonItems().empty() && !top->hidesBackButton()) {
        std::string title = back->backButtonTitle().empty() ? back->title() : back->backButtonTitle();
        // A title of 12 characters is kept and one of 13 is replaced, as is an empty one.
        if (title.empty() || characterCount(title) > kBackTitleLimit)
            title = "返回";
        m_backButton = std::make_shared<Button>();
        m_backButton->setImage(chevron(m_tint));
        m_backButton->setTitle(title);
        m_backButton->setTitleColor(m_tint);
        m_backButton->titleLabel()->setFont(Font::system(17));
        // Equal and opposite insets shift the title 6 points away from the chevron without
        // narrowing its room.
        m_backButton->setTitleEdgeInsets({0, 6, 0, -6});
        m_backButton->sizeToFit();
        std::weak_ptr<NavigationBar> weak = weakFrom(this);
        m_backButton->addTarget(m_backButton.get(), TouchUpInside, [weak](Control&) {
            if (auto self = weak.lock())
                if (self->m_backAction)
                    self->m_backAction();
        });
        addSubview(m_backButton);
    }
    if (top->titleView()) {
        m_customTitle = top->titleView();
        addSubview(m_customTitle);
    } else {
        m_titleLabel = std::make_shared<Label>();
        m_titleLabel->setText(top->title());
        m_titleLabel->setFont(m_titleFont);
        m_titleLabel->setTextColor(m_titleColor);
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        addSubview(m_titleLabel);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void NavigationBar::layoutSubviews()
{
    Rect b = bounds();
    auto top = topItem();
    // The free stretch between the two sides. Each item placed moves its end inwards, and the
    // title gets what remains.
    double left = margin(), right = b.width() - margin();
    auto place = [&](View& v, double x) {
        Rect f = v.frame();
        v.setFrame({x, std::max(0.0, (b.height() - f.height()) / 2), f.width(), f.height()});
    };
    if (top) {
        // Counted apart from the items because spaces have no view: for a space followed by a
        // button, the button is the second item but view 0.
        std::size_t viewIndex = 0;
        for (auto& item : top->leftBarButtonItems()) {
            if (item->kind() == BarButtonItem::Kind::FixedSpace) {
                // No itemSpacing is added for a space. With a margin of 16, a space of -8 puts the
                // next item at 8.
                left += item->width();
                continue;
            }
            if (item->kind() == BarButtonItem::Kind::FlexibleSpace || viewIndex >= m_leftViews.size())
                continue;
            View& v = *m_leftViews[viewIndex++];
            place(v, left);
            left += v.frame().width() + itemSpacing;
        }
        viewIndex = 0;
        // Runs from the right edge inwards, so the first right item is the outermost. On a bar 320
        // wide with a margin of 16, a 40-wide button lands at 264 and the next one must end at
        // 256.
        for (auto& item : top->rightBarButtonItems()) {
            if (item->kind() == BarButtonItem::Kind::FixedSpace) {
                right -= item->width();
                continue;
            }
            if (item->kind() == BarButtonItem::Kind::FlexibleSpace || viewIndex >= m_rightViews.size())
                continue;
            View& v = *m_rightViews[viewIndex++];
            place(v, right - v.frame().width());
            right -= v.frame().width() + itemSpacing;
        }
    }
    if (m_backButton) {
        Rect f = m_backButton->frame();
        m_backButton->setFrame({margin() - 8, 0, f.width() + 8, b.height()});
        left = m_backButton->frame().maxX() + itemSpacing;
    }
    if (auto title = titleView()) {
        double available = std::max(0.0, right - left);
        Size want = m_customTitle ? m_customTitle->frame().size : m_titleLabel->sizeThatFits({available, b.height()});
        double w = std::min(want.width, available);
        // Centred on the bar when there is room, else in the room there is.
        double x = std::clamp((b.width() - w) / 2, left, std::max(left, right - w));
        double h = m_customTitle ? want.height : b.height();
        title->setFrame({x, (b.height() - h) / 2, w, h});
    }
}

void NavigationBar::draw(Canvas& canvas, const Rect& rect)
{
    Rect b = bounds();
    Color fill = m_barTint.value_or(Color::gray(0.97));
    // Taking the smaller alpha leaves a colour that is already more transparent as it is.
    if (m_translucent)
        fill = fill.withAlpha(std::min(fill.a, 0.92));
    // Under the status bar, the bar's colour reaches up to the top of the screen.
    double reach = 0;
    // Applies only to a bar in a window whose top lies within the status bar's height. Its
    // distance from the parent's top is then how far the fill extends above its own bounds.
    if (window() && frame().y() > 0 && frame().y() <= StatusBar::height)
        reach = frame().y();
    canvas.fillRect({b.x(), b.y() - reach, b.width(), b.height() + reach}, fill);
    // One device pixel: half a point at a scale of 2.
    double hairline = 1.0 / Screen::main().scale();
    canvas.fillRect({b.x(), b.maxY() - hairline, b.width(), hairline}, Color::gray(0, 0.3));
}

std::optional<Rect> NavigationBar::paintedArea(const Rect& bounds) const
{
    Rect b = this->bounds();
    // Must cover whatever draw fills above the bounds. The clamped value is never smaller than the
    // reach used there, though it can be larger, as for a bar placed further down.
    double reach = std::max(0.0, std::min(frame().y(), static_cast<double>(StatusBar::height)));
    return bounds.united({b.x(), b.y() - reach, b.width(), b.height() + reach});
}

} // namespace kit
