/*
 * Builds the load-more row as a bare button and keeps no state of its own: each call finds the
 * label and spinner again by tag inside the footer it is given. Text is set before centre runs,
 * because the label's measured width decides where both views stand. Taps are gated by the
 * button's enabled flag, which startLoading and showText clear and stopLoading sets again for a
 * list that isn't empty.
 */
#include "Main/Screens/PagedListFooter.h"

#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"

namespace mirel {

namespace {

kit::Label* labelOf(kit::Button& footer) { return dynamic_cast<kit::Label*>(footer.viewWithTag(PagedListFooter::labelTag).get()); }

kit::ActivityIndicator* spinnerOf(kit::Button& footer)
{
    return dynamic_cast<kit::ActivityIndicator*>(footer.viewWithTag(PagedListFooter::spinnerTag).get());
}

} // namespace

std::shared_ptr<kit::Button> PagedListFooter::make(std::function<void()> onTap)
{
    const double w = screenWidth();
    auto footer = std::make_shared<kit::Button>(kit::Rect {0, 0, w, height});
    footer->setBackgroundColor(kit::Color::clear());
    footer->addTarget(footer.get(), kit::TouchUpInside, [onTap = std::move(onTap)](kit::Control&) {
        // Calling an empty std::function throws, so a footer made without a callback has to ignore
        // the tap here.
        if (onTap)
            onTap();
    });
    auto label = std::make_shared<kit::Label>(kit::Rect {0, 0, w, 13});
    label->setFont(systemFont(13));
    label->setTextColor(kit::Color::rgb255(170, 170, 170));
    label->setOpaque(true);
    label->setText("正在加载");
    label->setTag(labelTag);
    footer->addSubview(label);
    auto spinner = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
    // Only the 20 by 20 size lasts; centre replaces the position before the footer is returned.
    spinner->setFrame({100, 10, 20, 20});
    spinner->setTag(spinnerTag);
    spinner->setHidden(false);
    spinner->startAnimating();
    footer->addSubview(spinner);
    centre(*footer);
    return footer;
}

void PagedListFooter::centre(kit::Button& footer)
{
    auto* label = labelOf(footer);
    auto* spinner = spinnerOf(footer);
    if (!label || !spinner)
        return;
    // With a footer 320 wide and text measured as 52 by 16, the label lands at left 134 and top
    // 12, and the 20 by 20 spinner at left 109 and top 10.
    kit::Size size = calculationTextSize(label->text(), label->font());
    label->setSize(size);
    label->setTop((height - label->height()) / 2);
    label->setLeft((footer.width() - label->width()) / 2);
    spinner->setRight(label->left() - 5);
    spinner->setTop((height - spinner->height()) / 2);
}

void PagedListFooter::stopLoading(kit::Button& footer, bool listEmpty, bool isMore)
{
    // The early return leaves text, spinner and enabled flag untouched, so a footer disabled by
    // startLoading stays disabled while hidden.
    if (listEmpty) {
        footer.setHidden(true);
        return;
    }
    footer.setHidden(false);
    footer.setEnabled(true);
    if (auto* label = labelOf(footer))
        label->setText("正在加载");
    centre(footer);
    if (auto* spinner = spinnerOf(footer)) {
        spinner->setHidden(false);
        spinner->startAnimating();
    }
    if (!isMore)
        footer.setHidden(true);
}

void PagedListFooter::showText(kit::Button& footer, const std::string& text)
{
    footer.setHidden(false);
    footer.setEnabled(false);
    if (auto* label = labelOf(footer))
        label->setText(text);
    centre(footer);
    if (auto* spinner = spinnerOf(footer)) {
        spinner->stopAnimating();
        spinner->setHidden(true);
    }
}

void PagedListFooter::startLoading(kit::Button& footer) { footer.setEnabled(false); }

std::string PagedListFooter::text(const kit::Button& footer)
{
    auto* label = labelOf(const_cast<kit::Button&>(footer));
    return label ? label->text() : std::string {};
}

} // namespace mirel
