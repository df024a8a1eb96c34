/*
 * Builds a tile's view tree once, in the constructor and without frames, and leaves the rest to
 * the layout pass: there the frames are worked out from the bounds and, when a model is present,
 * its name and cover are put in.
 */
#include "Main/Catalogue/CategoryCoverCell.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"
#include "Main/Template/TemplateThumb.h"

namespace mirel {

CategoryCoverCell::CategoryCoverCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    initViews();
}

void CategoryCoverCell::initViews()
{
    m_bgView = std::make_shared<kit::View>();
    m_bgView->setBackgroundColor(kit::Color::white());
    m_bgView->setBorderWidth(0.5);
    m_bgView->setBorderColor(kit::Color::rgb255(212, 212, 212));
    m_bgView->setCornerRadius(3);
    // Cuts the picture and the name to the card's rounded corners.
    m_bgView->setClipsToBounds(true);
    contentView()->addSubview(m_bgView);

    m_coverImgView = std::make_shared<kit::ImageView>();
    m_coverImgView->setImage(kit::Image::named("example.png"));
    m_bgView->addSubview(m_coverImgView);

    m_titleLabel = std::make_shared<kit::Label>();
    m_titleLabel->setTextAlignment(kit::TextAlignment::Center);
    m_titleLabel->setTextColor(kit::Color::rgb255(100, 100, 100));
    m_titleLabel->setFont(kit::Font::system(13));
    m_bgView->addSubview(m_titleLabel);
}

void CategoryCoverCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    // Cells are made before the grid gives them their size, so the frames follow the bounds.
    const double c = bounds().width(), h = bounds().height();
    m_bgView->setFrame({0, 0, c, h});
    m_coverImgView->setFrame({5, 5, c - 10, c - 10});
    // The gap above the name is half of what h - c leaves over 13 points. A tile of 83 by 123 has
    // its picture from 5 to 78, so the label starts at 78 + (123 - 83 - 13) / 2 = 91.5.
    m_titleLabel->setFrame({0, m_coverImgView->bottom() + (h - c - 13) / 2, c, 15});
    if (!m_coverModel)
        return;
    m_titleLabel->setText(m_coverModel->name);
    loadTemplateThumb(*m_coverImgView, m_coverModel->cover, stillShowing(this, &CategoryCoverCell::m_coverModel));
}

} // namespace mirel
