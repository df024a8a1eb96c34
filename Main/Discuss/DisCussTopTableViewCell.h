#pragma once

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/DisCussPostTopModel.h"

#include <memory>
#include <string>

namespace mirel {

// The head post row of the discussion page: tags and title, the body below, and the author line
// (avatar, nickname with the founder's badge and "(楼主)", relative time) in the last 48 points.
class DisCussTopTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "disCussTopTableViewCellId";

    DisCussTopTableViewCell(kit::TableViewCellStyle style, std::string identifier);
    const char* className() const override { return "DisCussTopTableViewCell"; }

    // Fills every label from the model (whose flags the page has set); none leaves them as they are.
    void setDisCussTopModel(std::shared_ptr<DisCussPostTopModel> model);
    const std::shared_ptr<DisCussPostTopModel>& disCussTopModel() const { return m_model; }

    void layoutSubviews() override;

    const std::shared_ptr<kit::Label>& postCommentLabel() const { return m_postCommentLabel; }
    const std::shared_ptr<kit::Label>& topTitleLabel() const { return m_topTitleLabel; }
    const std::shared_ptr<kit::ImageView>& avatarImageView() const { return m_avatarImageView; }
    const std::shared_ptr<kit::Label>& nickNameLabel() const { return m_nickNameLabel; }
    const std::shared_ptr<kit::Label>& postTimeLabel() const { return m_postTimeLabel; }

    // The title line: top, essence and kind tags, each followed by a space, then the title.
    static kit::AttributedString titleText(const DisCussPostTopModel& model);

private:
    std::shared_ptr<kit::Label> m_postCommentLabel;
    std::shared_ptr<kit::Label> m_topTitleLabel;
    std::shared_ptr<kit::ImageView> m_avatarImageView;
    std::string m_avatarAddress; // the address the avatar view is loading or showing
    std::shared_ptr<kit::Label> m_nickNameLabel;
    std::shared_ptr<kit::Label> m_postTimeLabel;
    std::shared_ptr<DisCussPostTopModel> m_model;
};

} // namespace mirel
