/*
 * Shows one filter as a centred name over a green background that is visible only while the filter
 * is chosen. Layout takes name and state from the model; the strip calls showChosen directly to
 * repaint after a tap.
 */
#include "Main/Catalogue/TopCollectionViewCell.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"

namespace mirel {

TopCollectionViewCell::TopCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    m_showImgView = std::make_shared<kit::ImageView>();
    m_showImgView->setBackgroundColor(kit::Color::hex(0x41BE73));
    contentView()->addSubview(m_showImgView);
    m_titleLabel = std::make_shared<kit::Label>();
    m_titleLabel->setTextAlignment(kit::TextAlignment::Center);
    m_titleLabel->setFont(kit::Font::system(12));
    contentView()->addSubview(m_titleLabel);
}

void TopCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    m_showImgView->setFrame(bounds());
    m_titleLabel->setFrame(bounds());
    // Without a model the frames are still set, but text and colours stay as they were.
    if (!m_categoryTopModel)
        return;
    m_titleLabel->setText(m_categoryTopModel->name);
    showChosen(m_categoryTopModel->isSelected, kit::Color::hex(0x999999));
}

// Changes only the views. The caller must also set the model's isSelected, or the next layout pass
// paints the old state again.
void TopCollectionViewCell::showChosen(bool chosen, const kit::Color& plainTitle)
{
    m_showImgView->setHidden(!chosen);
    m_titleLabel->setTextColor(chosen ? kit::Color::white() : plainTitle);
}

} // namespace mirel
