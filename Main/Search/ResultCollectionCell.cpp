/*
 * Lays out one result card and fills it from its template. The constructor builds the views with
 * provisional frames; layoutSubviews then sizes them to the current bounds, asks for the thumbnail
 * and places the title by its line count. setTemplateModel only stores the model, so the owner has
 * to request a layout after it.
 */
#include "Main/Search/ResultCollectionCell.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"
#include "Main/Template/TemplateThumb.h"

#include <algorithm>

namespace mirel {

ResultCollectionCell::ResultCollectionCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    const double c = frame.width(), d = frame.height();
    m_bgView = std::make_shared<kit::View>(kit::Rect {0, 0, c, d - 10});
    m_bgView->setBackgroundColor(kit::Color::white());
    m_bgView->setBorderColor(kit::Color::rgb255(212, 212, 212));
    m_bgView->setBorderWidth(1);
    m_bgView->setCornerRadius(3);
    m_bgView->setClipsToBounds(true);
    contentView()->addSubview(m_bgView);

    m_picImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, c, c});
    m_picImgView->setBorderColor(kit::Color::rgb255(212, 212, 212));
    m_picImgView->setBorderWidth(1);
    m_picImgView->setImage(kit::Image::named("example.png"));
    m_bgView->addSubview(m_picImgView);

    m_titleLabel = std::make_shared<kit::Label>(kit::Rect {0, (d - 15) / 2, c, 15});
    m_titleLabel->setTextColor(kit::Color::rgb255(100, 100, 100));
    m_titleLabel->setTextAlignment(kit::TextAlignment::Left);
    m_titleLabel->setFont(kit::Font::system(11));
    m_titleLabel->setText("历史记录");
    m_bgView->addSubview(m_titleLabel);
}

int ResultCollectionCell::titleLines(const std::string& title, double w)
{
    const kit::Font font = kit::Font::system(11);
    const double oneLine = calculationTextSize(title, font).height;
    if (oneLine <= 0)
        return 1; // no text measures zero high: a division would be 0 / 0
    // A height of 26 over a line of 13 gives 2; the cast drops any fraction, so 1.9 counts as 1.
    // The 20 is the 10-point margin on both sides, as in the label's width in layoutSubviews.
    return static_cast<int>(calculationTextHeight(title, font, w - 20) / oneLine);
}

void ResultCollectionCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const double w = bounds().width();
    m_bgView->setFrame(bounds());
    m_picImgView->setFrame({0, 0, w, w});
    // Without a model only the frames are refreshed; title and picture keep what they had.
    if (!m_templateModel)
        return;
    loadTemplateThumb(*m_picImgView, m_templateModel->thumb, stillShowing(this, &ResultCollectionCell::m_templateModel));

    const std::string& title = m_templateModel->title;
    const kit::Font font = kit::Font::system(11);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setText(title);
    const double th = calculationTextHeight(title, font, w - 20);
    if (titleLines(title, w) > 1) {
        m_titleLabel->setFrame({10, w + 7, w - 20, th});
    } else {
        const double tw = std::min(calculationTextSize(title, font).width, w - 20);
        // The label is left-aligned, so its origin does the centring: with w 100 and text 40 wide
        // and 14 high, x is (80 - 40) / 2 + 10 = 30 and y is 100 + (24 - 14) / 2 = 105.
        m_titleLabel->setFrame({(w - 20 - tw) / 2 + 10, w + (24 - th) / 2, w - 20, th});
    }
}

} // namespace mirel
