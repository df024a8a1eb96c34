/*
 * Draws one word in a label that is sized again on each layout pass. The stored word reaches the
 * label only in layoutSubviews, so the text set in the constructor stays until the first pass.
 */
#include "Main/Search/ShowWordCollectionViewCell.h"

#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"

#include <algorithm>

namespace mirel {

ShowWordCollectionViewCell::ShowWordCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    m_contentLabel = std::make_shared<kit::Label>(kit::Rect {0, (frame.height() - 14) / 2, frame.width(), 14});
    m_contentLabel->setTextColor(kit::Color::rgb255(100, 100, 100));
    m_contentLabel->setTextAlignment(kit::TextAlignment::Left);
    m_contentLabel->setFont(kit::Font::system(14));
    m_contentLabel->setText("历史记录");
    contentView()->addSubview(m_contentLabel);
}

void ShowWordCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    const kit::Size size = calculationTextSize(m_contentStr, kit::Font::system(14));
    const double width = std::min(size.width + 10, screenWidth());
    // Centres by the measured height, not the constructor's 14: text 16 high in a cell of 40
    // starts at y 12.
    m_contentLabel->setFrame({0, (bounds().height() - size.height) / 2, width, size.height});
    m_contentLabel->setText(m_contentStr);
}

} // namespace mirel
