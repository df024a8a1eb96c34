#include "Main/Search/HotSearchCollectionViewCell.h"

#include "Kit/UI/Controls/Label.h"

namespace mirel {

HotSearchCollectionViewCell::HotSearchCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    m_contentLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, frame.width(), frame.height()});
    m_contentLabel->setTextColor(kit::Color::rgb255(100, 100, 100));
    m_contentLabel->setTextAlignment(kit::TextAlignment::Left);
    m_contentLabel->setFont(kit::Font::system(14));
    m_contentLabel->setText("历史记录");
    contentView()->addSubview(m_contentLabel);
}

void HotSearchCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    if (m_hotSearchModel)
        m_contentLabel->setText(m_hotSearchModel->name);
    // Cells are made before the layout gives them their size, so the label takes the height too.
    m_contentLabel->setFrame({0, 0, bounds().width(), bounds().height()});
}

} // namespace mirel
