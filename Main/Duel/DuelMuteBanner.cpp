/*
 * Draws a muted notice as one stretched background image holding an icon and a label. The
 * constructor gives both only provisional places and a sample text; each update restyles the label
 * from the time left, measures the result and then moves icon and label as one group, so the
 * placing has to follow the styling.
 */
#include "Main/Duel/DuelMuteBanner.h"

#include "Kit/Core/Text.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cctype>

namespace mirel {

namespace {
const kit::Color kMuteGrey = kit::Color::hex(0x9E9E9E);
} // namespace

DuelMuteBanner::DuelMuteBanner(double W, double top)
    : kit::View(kit::Rect {0, top, W, barHeight})
{
    setBackgroundColor(kit::Color::white());
    setHidden(true);
    m_background = std::make_shared<kit::ImageView>(kit::Rect {15, 7, W - 30, 38});
    if (auto art = kit::Image::named("jinyan_bg.png")) {
        // Caps of 25 at the left and 15 at the top; one column and one row stretch.
        const kit::Size s = art->size();
        m_background->setImage(art->resizable({15, 25, std::max(0.0, s.height - 16), std::max(0.0, s.width - 26)}, kit::ResizingMode::Stretch));
    }
    addSubview(m_background);
    m_icon = std::make_shared<kit::ImageView>(kit::Image::named("jinyan_icon.png"));
    kit::Rect icon = m_icon->frame();
    m_icon->setFrame({40, 1, icon.width(), icon.height()});
    m_background->addSubview(m_icon);
    m_label = std::make_shared<kit::Label>(kit::Rect {0, 0, 200, 15});
    m_label->setText("你已被禁言：39天9时32分");
    m_label->setTextColor(kMuteGrey);
    m_label->setFont(kit::Font::system(13));
    m_label->setFrame({m_icon->frame().maxX() + 13, 11, 200, 15});
    m_background->addSubview(m_label);
}

std::string DuelMuteBanner::muteText(std::int64_t leftTime) { return "你已被禁言：" + UIUtilTool::convertTimes(leftTime); }

void DuelMuteBanner::updateJinyanLable(std::int64_t leftTime)
{
    const std::string text = muteText(leftTime);
    const kit::Font small = kit::Font::system(13), large = kit::Font::system(16);
    // The numbers (days, hours, minutes) stand out; the words stay at the label's size.
    kit::AttributedString styled;
    std::string number;
    auto flushNumber = [&] {
        if (!number.empty())
            styled.append(number, {.font = large, .foregroundColor = kMuteGrey});
        number.clear();
    };
    const std::string prefix = "你已被禁言：";
    styled.append(prefix, {.font = small, .foregroundColor = kMuteGrey});
    // The cut counts bytes, so muteText must begin with exactly this prefix; a different one would
    // lose or split characters here.
    for (const std::string& ch : kit::utf8Characters(text.substr(prefix.size()))) {
        // Digits gather into one run, so "39天" becomes a large "39" and a small "天". A minus sign
        // counts as part of the number.
        if (ch.size() == 1 && (std::isdigit(static_cast<unsigned char>(ch[0])) || ch[0] == '-')) {
            number += ch;
            continue;
        }
        flushNumber();
        styled.append(ch, {.font = small, .foregroundColor = kMuteGrey});
    }
    // Text that ends in a digit has no later character to flush it, so its last number would be
    // missing without this call.
    flushNumber();
    m_label->setAttributedText(styled);

    const double textWidth = kit::TextLayout::measure(styled).width + 10;
    const double iconWidth = m_icon->frame().width();
    // Centres the group within the background, which is 30 narrower than the banner. With a banner
    // of 375, an icon of 20 and a textWidth of 200, the left edge is (345 - 243) / 2 = 51 and the
    // label starts at 84.
    const double iconLeft = ((frame().width() - 30) - (textWidth + 13 + iconWidth + 10)) / 2;
    kit::Rect icon = m_icon->frame();
    m_icon->setFrame({iconLeft, icon.y(), icon.width(), icon.height()});
    m_label->setFrame({m_icon->frame().maxX() + 13, 11, textWidth, 15});
}

} // namespace mirel
