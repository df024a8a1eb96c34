/*
 * Builds the form out of stateless pieces: each call creates one view, places it in its parent and
 * hands back either the view or its bottom edge. A step stacks the pieces by deriving the next
 * `top` from the bottom of the one before. Frames are computed once, at the call, and mostly from
 * the screen's width instead of the parent's, so the parent should span the screen. Two text
 * checks stand beside the builders and touch no view.
 */
#include "Main/Theme/ThemeApplicationForm.h"

#include "Kit/Core/Text.h"
#include "Main/Support/Common.h"

#include <algorithm>
#include <cmath>

namespace mirel {

namespace {

const kit::Color kFormGreen = kit::Color::rgb255(65, 190, 115);
const kit::Color kFormHint = kit::Color::rgb255(218, 218, 218);

} // namespace

bool ThemeApplicationForm::isQQNumber(std::string_view text)
{
    // The size counts bytes, which equals digits only for ASCII. Two full-width digits take 6
    // bytes in UTF-8 and pass here, then fail in the loop below. "1234" fails here, "12345" passes
    // both.
    if (text.size() < 5 || text.size() > 10)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Exactly 30 units are enough. Spaces count too, and a character outside the basic plane, as many
// emoji are, counts as two, so 15 of those suffice.
bool ThemeApplicationForm::isLongEnough(const std::string& text) { return kit::utf16Length(text) >= minimumTextLength; }

std::shared_ptr<kit::ScrollView> ThemeApplicationForm::addScrollView(kit::View& view)
{
    const double W = screenWidth();
    view.setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    auto scroll = std::make_shared<kit::ScrollView>(kit::Rect {0, 0, W, screenHeight() - topBarsHeight});
    // The extra 300 is scrolling room, not frame height: a scroll view 603 high gets content 903
    // high.
    scroll->setContentSize({W, scroll->height() + 300});
    scroll->setScrollEnabled(true);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->setShowsHorizontalScrollIndicator(false);
    view.addSubview(scroll);
    return scroll;
}

double ThemeApplicationForm::addNoticeStrip(kit::View& parent, const std::string& notice)
{
    const double W = screenWidth();
    auto strip = std::make_shared<kit::View>(kit::Rect {0, 0, W, 40});
    strip->setBackgroundColor(kit::Color::rgb255(246, 241, 163));
    auto label = std::make_shared<kit::Label>(kit::Rect {15, 2.5, W - 30, 35});
    label->setNumberOfLines(2);
    label->setFont(kit::Font::boldSystem(14));
    label->setTextColor(kit::Color::rgb255(164, 53, 53));
    label->setText(notice);
    // Every line of the notice, centred on the strip (their leading may reach a point past its
    // edges).
    label->fitHeightToLines();
    // Must follow `fitHeightToLines`, which replaces the starting height of 35: a fitted height of
    // 34 gives a top of 3, one of 44 gives -2.
    label->setTop((40 - label->height()) / 2);
    strip->addSubview(label);
    parent.addSubview(strip);
    return strip->bottom();
}

double ThemeApplicationForm::addCaption(kit::View& parent, const std::string& text, double top, double width)
{
    // The height is fixed, so the bottom handed back is `top` + 20 whatever the text. A longer
    // caption needs a larger `width`.
    auto caption = std::make_shared<kit::Label>(kit::Rect {15, top, width, 20});
    caption->setText(text);
    caption->setFont(kit::Font::system(15));
    caption->setTextColor(kit::Color::rgb255(100, 100, 100));
    parent.addSubview(caption);
    return caption->bottom();
}

std::shared_ptr<kit::View> ThemeApplicationForm::addBox(kit::View& parent, double top, double height)
{
    auto box = std::make_shared<kit::View>(kit::Rect {15, top, screenWidth() - 30, height});
    box->setBackgroundColor(kit::Color::white());
    box->setCornerRadius(3);
    box->setBorderWidth(1);
    box->setBorderColor(kit::Color::rgb255(212, 212, 212));
    parent.addSubview(box);
    return box;
}

std::shared_ptr<kit::TextField> ThemeApplicationForm::addFieldBox(kit::View& parent, double top, const std::string& placeholder,
    std::shared_ptr<kit::View>* boxOut)
{
    auto box = addBox(parent, top, boxHeight);
    // Centres the 20-point field in the box: with a height of 47 its top is 13.5.
    auto field = std::make_shared<kit::TextField>(kit::Rect {10, (box->height() - 20) / 2, box->width() - 20, 20});
    field->setPlaceholder(placeholder);
    field->setPlaceholderColor(kFormHint);
    box->addSubview(field);
    if (boxOut)
        *boxOut = box;
    return field;
}

std::shared_ptr<kit::TextView> ThemeApplicationForm::addTextView(kit::View& box)
{
    // Sized from the box as it is now, 10 points in on each side, so the box needs its final size
    // first: a height of 175 gives a text view of 155.
    auto textView = std::make_shared<kit::TextView>(kit::Rect {10, 10, box.width() - 20, box.height() - 20});
    textView->setFont(kit::Font::system(17));
    box.addSubview(textView);
    return textView;
}

std::shared_ptr<kit::Label> ThemeApplicationForm::addHintLabel(kit::TextView& textView, const std::string& text, kit::Rect frame, double fontSize)
{
    auto hint = std::make_shared<kit::Label>(frame);
    hint->setNumberOfLines(2);
    hint->setFont(kit::Font::system(fontSize));
    hint->setTextColor(kFormHint);
    hint->setTextAlignment(kit::TextAlignment::Left);
    hint->setText(text);
    // The label lies over the text view, so it must let touches through for a tap on the hint to
    // start editing.
    hint->setUserInteractionEnabled(false);
    textView.addSubview(hint);
    return hint;
}

std::shared_ptr<kit::Button> ThemeApplicationForm::addButton(kit::View& parent, const std::string& title, double top)
{
    auto button = std::make_shared<kit::Button>(kit::Rect {15, top, screenWidth() - 30, 53});
    button->setBackgroundColor(kFormGreen);
    button->setCornerRadius(3);
    button->setTitle(title);
    button->titleLabel()->setFont(kit::Font::boldSystem(17));
    button->setTitleColor(kit::Color::white());
    parent.addSubview(button);
    return button;
}

} // namespace mirel
