/*
 * Shows a dark rounded box in the middle of a view, holding a spinner or custom view above a label
 * and details text. The hud covers the whole view it is shown on, and boxRect works out the box
 * for both layout and drawing. Showing and hiding fade the alpha, and both raise a generation
 * number; delayed hides and fade completions remember the number they started with and do nothing
 * if it has moved on. Hiding ends in finishHiding, which stops the spinner, removes or hides the
 * hud and runs the completion.
 */
#include "Kit/UI/Controls/ProgressHud.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/Label.h"

#include <cmath>

namespace kit {

namespace {
constexpr double kMargin = 20;
constexpr double kPadding = 4;
constexpr double kMinimumBox = 0;
}

ProgressHud::ProgressHud(const Rect& frame)
    : View(frame)
    , m_label(std::make_shared<Label>())
    , m_details(std::make_shared<Label>())
    , m_spinner(std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge))
{
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    m_label->setFont(Font::boldSystem(16));
    m_label->setTextColor(Color::white());
    m_label->setTextAlignment(TextAlignment::Center);
    m_details->setFont(Font::boldSystem(12));
    m_details->setTextColor(Color::white());
    m_details->setTextAlignment(TextAlignment::Center);
    m_details->setNumberOfLines(0);
    addSubview(m_spinner);
    addSubview(m_label);
    addSubview(m_details);
    // Invisible until show is called.
    setAlpha(0);
}

std::shared_ptr<ProgressHud> ProgressHud::showOn(View& view, bool animated)
{
    auto hud = std::make_shared<ProgressHud>(view.bounds());
    view.addSubview(hud);
    hud->show(animated);
    return hud;
}

std::string ProgressHud::debugDescription() const
{
    std::string out = "\"" + m_labelText + "\"";
    if (!m_detailsText.empty())
        out += " details=\"" + m_detailsText + "\"";
    return out;
}

void ProgressHud::setMode(Mode mode)
{
    m_mode = mode;
    setNeedsLayout();
}

void ProgressHud::setLabelText(const std::string& text)
{
    m_labelText = text;
    m_label->setText(text);
    setNeedsLayout();
}

void ProgressHud::setDetailsLabelText(const std::string& text)
{
    m_detailsText = text;
    m_details->setText(text);
    setNeedsLayout();
}

void ProgressHud::setDetailsLabelFont(const Font& font)
{
    m_details->setFont(font);
    setNeedsLayout();
}

void ProgressHud::setCustomView(std::shared_ptr<View> view)
{
    replaceSlotSubview(m_customView, std::move(view), [this](const std::shared_ptr<View>& v) { addSubview(v); });
    setNeedsLayout();
}

void ProgressHud::show(bool animated)
{
    ++m_hideGeneration; // a pending delayed hide no longer applies
    m_showing = true;
    setHidden(false);
    if (m_mode == Mode::Indeterminate)
        m_spinner->startAnimating();
    setNeedsLayout();
    if (animated) {
        // Starts the fade from nothing, even if an earlier hide had left the hud half faded.
        performWithoutAnimation([&] { setAlpha(0); });
        View::animate(fadeDuration, [&] { setAlpha(1); });
    } else {
        setAlpha(1);
    }
}

void ProgressHud::hide(bool animated)
{
    // A second hide is ignored, so the fade and the completion are not run again for it.
    if (!m_showing)
        return;
    m_showing = false;
    // Drops delayed hides still waiting, now that this one has taken effect.
    ++m_hideGeneration;
    if (!animated) {
        setAlpha(0);
        finishHiding();
        return;
    }
    std::weak_ptr<ProgressHud> weak = weakFrom(this);
    std::uint64_t generation = m_hideGeneration;
    // If show is called during the fade, the generation differs when the fade completes, and the
    // hud stays up. The weak pointer lets the hud be destroyed while the fade is pending.
    View::animate(fadeDuration, [&] { setAlpha(0); }, [weak, generation](bool) {
        auto self = weak.lock();
        if (self && self->m_hideGeneration == generation)
            self->finishHiding();
    });
}

void ProgressHud::hide(bool animated, double delay)
{
    std::weak_ptr<ProgressHud> weak = weakFrom(this);
    std::uint64_t generation = m_hideGeneration;
    // Scheduling does not raise the generation, so several delayed hides can wait together. The
    // first to fire while the hud is showing hides it, and that makes the others stale.
    dispatchAfter(std::max(0.0, delay), [weak, animated, generation] {
        auto self = weak.lock();
        if (self && self->m_hideGeneration == generation)
            self->hide(animated);
    });
}

void ProgressHud::finishHiding()
{
    // The superview may hold the last reference, and members are still used after the removal.
    auto keep = shared_from_this();
    m_spinner->stopAnimating();
    if (m_removeOnHide)
        removeFromSuperview();
    else
        setHidden(true);
    // Taken out of the member before the call, so it runs once and may itself set a new
    // completion.
    if (auto completion = std::move(m_completion)) {
        m_completion = nullptr;
        completion();
    }
}

// A 37 by 37 spinner with a 100 by 20 label gives a width of 100 + 40 = 140 and a height of 37 +
// 20 + 40 + 4 = 101. The spinner alone gives 77 by 77.
Rect ProgressHud::boxRect() const
{
    double width = 0, height = 0;
    Size indicator {};
    if (m_mode == Mode::Indeterminate)
        indicator = m_spinner->frame().size;
    else if (m_mode == Mode::CustomView && m_customView)
        indicator = m_customView->frame().size;
    // Four margins: one on either side of the text inside the box, and one on either side of the
    // box inside the bounds.
    double maxText = bounds().width() - 4 * kMargin;
    Size label = m_labelText.empty() ? Size {} : m_label->sizeThatFits({0, 0});
    label.width = std::min(label.width, maxText);
    Size details = m_detailsText.empty() ? Size {} : m_details->sizeThatFits({maxText, 0});
    width = std::max({indicator.width, label.width, details.width}) + 2 * kMargin;
    height = indicator.height + label.height + details.height + 2 * kMargin;
    // Only parts with some height count, as padding goes between neighbours and not around them.
    int parts = int(indicator.height > 0) + int(label.height > 0) + int(details.height > 0);
    if (parts > 1)
        height += kPadding * (parts - 1);
    width = std::max(width, kMinimumBox);
    if (m_mode != Mode::Text)
        width = std::max(width, height); // square-ish for a picture or spinner
    Rect b = bounds();
    return {std::round(b.midX() - width / 2), std::round(b.midY() - height / 2), std::ceil(width), std::ceil(height)};
}

void ProgressHud::layoutSubviews()
{
    // The parts below must keep the sizes, order and padding that boxRect adds up, or they will
    // not fit the box drawn.
    Rect box = boxRect();
    double y = box.y() + kMargin;
    m_spinner->setHidden(m_mode != Mode::Indeterminate);
    if (m_customView)
        m_customView->setHidden(m_mode != Mode::CustomView);
    // Centres a part across the box at the current height, then moves down past it for the next
    // one.
    auto place = [&](View& v, Size s) {
        v.setFrame({std::round(box.midX() - s.width / 2), y, s.width, s.height});
        y += s.height + kPadding;
    };
    if (m_mode == Mode::Indeterminate)
        place(*m_spinner, m_spinner->frame().size);
    else if (m_mode == Mode::CustomView && m_customView)
        place(*m_customView, m_customView->frame().size);
    double maxText = bounds().width() - 4 * kMargin;
    if (!m_labelText.empty()) {
        Size s = m_label->sizeThatFits({0, 0});
        // Capped at the same width as in boxRect; a longer one-line label is cut by its line break
        // mode.
        place(*m_label, {std::min(s.width, maxText), s.height});
    }
    m_label->setHidden(m_labelText.empty());
    if (!m_detailsText.empty())
        place(*m_details, m_details->sizeThatFits({maxText, 0}));
    m_details->setHidden(m_detailsText.empty());
}

void ProgressHud::draw(Canvas& canvas, const Rect&) { canvas.fillRoundedRect(boxRect(), 10, Color::black().withAlpha(0.8)); }

} // namespace kit
