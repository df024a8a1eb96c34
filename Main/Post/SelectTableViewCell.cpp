/*
 * Lays out an icon, a two-line text and a picture in a row of fixed, screen-scaled size. All
 * frames are set in the constructor from rowWidth and rowHeight, and there is no layout pass to
 * correct them. setKindText relies on the label width set there when it shrinks the slogan to fit.
 */
#include "Main/Post/SelectTableViewCell.h"

#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"

namespace mirel {

double SelectTableViewCell::rowWidth() { return 313 * widthScale(); }
double SelectTableViewCell::rowHeight() { return 245 * heightScale() / 3; }

SelectTableViewCell::SelectTableViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
    const double w = rowWidth(), h = rowHeight();
    // The caps keep at least 8 points above and below the icon and 5 around the picture. At scale
    // 1 the row is about 81.7 high and both stay at 40 and 60; in a row 49 high they shrink to 33
    // and 39.
    const double icon = std::min(40.0, h - 16);
    const double picture = std::min(60.0, h - 10);

    m_sendThemeImageView = std::make_shared<kit::ImageView>(kit::Rect {18, (h - icon) / 2, icon, icon});
    m_sendThemeImageView->setContentMode(kit::ContentMode::ScaleAspectFit);
    contentView()->addSubview(m_sendThemeImageView);

    m_themeHeadImage = std::make_shared<kit::ImageView>(kit::Rect {w - picture - 12, (h - picture) / 2, picture, picture});
    m_themeHeadImage->setContentMode(kit::ContentMode::ScaleAspectFit);
    contentView()->addSubview(m_themeHeadImage);

    // The label takes what lies between the two images, so they must be placed first. At scale 1
    // it starts at 18 + 40 + 12 = 70 and is 241 - 8 - 70 = 163 wide.
    const double labelX = 18 + icon + 12;
    m_sendThemeLabel = std::make_shared<kit::Label>(kit::Rect {labelX, 0, m_themeHeadImage->frame().x() - 8 - labelX, h});
    m_sendThemeLabel->setNumberOfLines(2);
    contentView()->addSubview(m_sendThemeLabel);

    m_bottomLineView = std::make_shared<kit::View>(kit::Rect {18, h - 0.5, w - 36, 0.5});
    m_bottomLineView->setBackgroundColor(hexColor(0xE6E6E6));
    contentView()->addSubview(m_bottomLineView);
}

void SelectTableViewCell::setKindText(const std::string& title, const kit::Color& titleColour, const std::string& slogan)
{
    const std::string sloganLine = "\n" + slogan;
    // Measuring and drawing share these attributes, so the width tested is the width drawn.
    auto sloganAttributes = [](double size) {
        kit::TextAttributes attributes;
        attributes.font = kit::Font::system(size);
        attributes.foregroundColor = hexColor(0xBEBEBE);
        kit::ParagraphStyle spacing;
        spacing.paragraphSpacing = 7;
        attributes.paragraphStyle = spacing;
        return attributes;
    };
    const double width = m_sendThemeLabel->frame().width();
    // Tries 12.5, 12.25 and so on, at most 14 steps down to 9, and accepts 9 even if the slogan is
    // still too wide. The slogan is measured without its leading line break, so its own line alone
    // decides.
    double size = sloganFontSize;
    while (size > smallestSloganFontSize && kit::TextLayout::measure(kit::AttributedString(slogan, sloganAttributes(size))).width > width)
        size -= 0.25;

    kit::AttributedString text;
    kit::TextAttributes titleAttributes;
    titleAttributes.font = kit::Font::system(titleFontSize);
    titleAttributes.foregroundColor = titleColour;
    text.append(title, titleAttributes);
    text.append(kit::AttributedString(sloganLine, sloganAttributes(size)));
    m_sendThemeLabel->setAttributedText(std::move(text));
}

} // namespace mirel
