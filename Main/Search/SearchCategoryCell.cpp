/*
 * Draws one category tile from the model and row index its owner sets. The constructor only styles
 * the views; text, final frames and the separator's visibility are set in layoutSubviews, so both
 * setters need a layout request after them.
 */
#include "Main/Search/SearchCategoryCell.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"

namespace mirel {

SearchCategoryCell::SearchCategoryCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    m_titleLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, frame.width(), frame.height()});
    m_titleLabel->setTextAlignment(kit::TextAlignment::Center);
    m_titleLabel->setTextColor(kit::Color::rgb255(100, 100, 100));
    m_titleLabel->setFont(kit::Font::system(14));
    m_hLine = std::make_shared<kit::ImageView>(kit::Rect {});
    m_hLine->setBackgroundColor(kit::Color::rgb255(199, 199, 199));
    m_vLine = std::make_shared<kit::ImageView>(kit::Rect {});
    m_vLine->setBackgroundColor(kit::Color::rgb255(225, 225, 225));
    contentView()->addSubview(m_titleLabel);
    contentView()->addSubview(m_hLine);
    contentView()->addSubview(m_vLine);
}

void SearchCategoryCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const double c = bounds().width(), d = bounds().height();
    m_titleLabel->setFrame({0, 0, c, d});
    m_hLine->setFrame({0, d - 0.5, c + 2, 0.5});
    // Centred in height: in a tile 80 by 40 it stands at x 79, from 12.5 down to 27.5.
    m_vLine->setFrame({c - 1, (d - 15) / 2, 1, 15});
    m_titleLabel->setText(m_coverModel ? m_coverModel->name : std::string());
    // Rows count from 0, so 3, 7 and 11 end a row of four.
    m_vLine->setHidden((m_rowIndex + 1) % 4 == 0);
}

} // namespace mirel
