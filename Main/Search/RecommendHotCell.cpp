/*
 * Shows a template as a bordered square picture with a title below, filling both in during
 * layoutSubviews rather than when the model is set. Whoever swaps the model must therefore ask for
 * a new layout pass.
 */
#include "Main/Search/RecommendHotCell.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"
#include "Main/Template/TemplateThumb.h"

namespace mirel {

RecommendHotCell::RecommendHotCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    const double w = frame.width();
    m_showImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, w, w});
    m_showImgView->setBorderColor(kit::Color::rgb255(212, 212, 212));
    m_showImgView->setBorderWidth(1);
    m_showImgView->setImage(kit::Image::named("example.png"));
    contentView()->addSubview(m_showImgView);

    m_titleLabel = std::make_shared<kit::Label>(kit::Rect {0, w, w, 12});
    m_titleLabel->setTextAlignment(kit::TextAlignment::Center);
    m_titleLabel->setFont(kit::Font::system(12));
    m_titleLabel->setTextColor(kit::Color::rgb255(100, 100, 100));
    contentView()->addSubview(m_titleLabel);
}

void RecommendHotCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const double w = bounds().width();
    // Cells are made before the layout gives them their size: the square follows the width.
    m_showImgView->setFrame({0, 0, w, w});
    // In a cell 100 wide, the title starts at x 10 and y 106 and is 80 wide.
    m_titleLabel->setFrame({10, w + 6, w - 20, 12});
    if (!m_templateModel)
        return;
    m_titleLabel->setText(m_templateModel->title);
    // The load is given a check tied to m_templateModel, because a reused cell may hold another
    // template by the time the picture arrives.
    loadTemplateThumb(*m_showImgView, m_templateModel->thumb, stillShowing(this, &RecommendHotCell::m_templateModel));
}

} // namespace mirel
