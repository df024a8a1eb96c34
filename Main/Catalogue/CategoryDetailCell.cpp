/*
 * Makes the picture and the count label once, without frames, and gives them their places and
 * contents in the layout pass. A pass without a model sets the frames only and leaves text and
 * picture as they were.
 */
#include "Main/Catalogue/CategoryDetailCell.h"

#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"
#include "Main/Template/TemplateThumb.h"

namespace mirel {

CategoryDetailCell::CategoryDetailCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    initViews();
}

void CategoryDetailCell::initViews()
{
    m_showImgView = std::make_shared<kit::ImageView>();
    m_showImgView->setBorderWidth(1);
    m_showImgView->setBorderColor(kit::Color::rgb255(212, 212, 212));
    m_showImgView->setImage(kit::Image::named("example.png"));
    contentView()->addSubview(m_showImgView);

    m_titleLabel = std::make_shared<kit::Label>();
    m_titleLabel->setTextAlignment(kit::TextAlignment::Right);
    m_titleLabel->setTextColor(kit::Color::rgb255(186, 186, 186));
    m_titleLabel->setFont(kit::Font::system(12));
    contentView()->addSubview(m_titleLabel);
}

void CategoryDetailCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    // Cells are made before the grid gives them their size, so the frames follow the bounds.
    const double c = bounds().width(), h = bounds().height();
    m_showImgView->setFrame({0, 0, c, c});
    // In a tile of 100 by 115 the picture ends at 100 and (115 - 100 - 15) / 2 is 0, so the label
    // runs from 103 to 115, right down to the tile's bottom edge.
    m_titleLabel->setFrame({0, m_showImgView->bottom() + (h - c - 15) / 2 + 3, c, 12});
    if (!m_templateModel)
        return;
    // The cast makes the argument match %lld whatever integer type num has.
    m_titleLabel->setText(kit::format("%lld次使用", static_cast<long long>(m_templateModel->num)));
    loadTemplateThumb(*m_showImgView, m_templateModel->thumb, stillShowing(this, &CategoryDetailCell::m_templateModel));
}

} // namespace mirel
