#pragma once

#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/DisCussPicCommentModel.h"

#include <memory>

namespace mirel {

// A text line of a reply floor: the words in 17 points, 63 points from the left edge and 15 from
// the right, wrapped onto as many lines as they need (the row height measures the same way); a
// reply longer than a row shows is cut as DiscussHeights::shownReplyText says.
class DisCussCommentTextTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "disCussCommentTextTableViewCellId";

    DisCussCommentTextTableViewCell(kit::TableViewCellStyle style, std::string identifier);
    const char* className() const override { return "DisCussCommentTextTableViewCell"; }

    void setDisCussComModel(std::shared_ptr<DisCussPicCommentModel> model);
    const std::shared_ptr<DisCussPicCommentModel>& disCussComModel() const { return m_model; }
    const std::shared_ptr<kit::Label>& commentTestLabel() const { return m_commentTestLabel; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::Label> m_commentTestLabel;
    std::shared_ptr<DisCussPicCommentModel> m_model;
};

} // namespace mirel
