/*
 * Puts a reply's words into one wrapping label whose text, width and height all follow
 * DiscussHeights, the same helpers the row is measured with, so the words fit the row they are
 * given.
 */
#include "Main/Discuss/DisCussCommentTextTableViewCell.h"

#include "Main/Discuss/DiscussThread.h"
#include "Main/Support/Common.h"

namespace mirel {

DisCussCommentTextTableViewCell::DisCussCommentTextTableViewCell(kit::TableViewCellStyle style, std::string identifier)
    : kit::TableViewCell(style, std::move(identifier))
{
    setBackgroundColor(kit::Color::white());
    m_commentTestLabel = std::make_shared<kit::Label>(kit::Rect {63, 0, DiscussHeights::textLineWidth(screenWidth()), 0});
    m_commentTestLabel->setFont(systemFont(17));
    m_commentTestLabel->setTextColor(hexColor(0x323232));
    m_commentTestLabel->setNumberOfLines(0);
    contentView()->addSubview(m_commentTestLabel);
}

void DisCussCommentTextTableViewCell::setDisCussComModel(std::shared_ptr<DisCussPicCommentModel> model)
{
    m_model = std::move(model);
    m_commentTestLabel->setText(m_model ? DiscussHeights::shownReplyText(m_model->commentStr) : std::string());
}

void DisCussCommentTextTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const kit::Rect b = contentView()->bounds();
    // The row was measured as text height plus kTextExtra, so the extra comes off again here; a
    // cell still shorter than that gets a label of height 0, not a negative one.
    m_commentTestLabel->setFrame({63, 0, DiscussHeights::textLineWidth(b.width()), std::max(0.0, b.height() - DiscussHeights::kTextExtra)});
}

} // namespace mirel
