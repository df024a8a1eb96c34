#pragma once

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/DisCussPostTopModel.h"

#include <memory>
#include <string>

namespace mirel {

// The first row of a reply floor: avatar, nickname with the founder's badge and "(楼主)" for the
// thread starter's floors, and the floor number (discussions only) with the relative time.
class DisCussCommentTopTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "disCussCommentTopTableViewCellId";

    DisCussCommentTopTableViewCell(kit::TableViewCellStyle style, std::string identifier);
    const char* className() const override { return "DisCussCommentTopTableViewCell"; }

    // Fills the cell from the model, whose isManager and isDisCuss the page has set; none leaves it.
    void setDisCussTopModel(std::shared_ptr<DisCussPostTopModel> model);
    const std::shared_ptr<DisCussPostTopModel>& disCussTopModel() const { return m_model; }

    const std::shared_ptr<kit::ImageView>& avatarImageView() const { return m_avatarImageView; }
    const std::shared_ptr<kit::Label>& nickNameLabel() const { return m_nickNameLabel; }
    const std::shared_ptr<kit::Label>& postTimeLabel() const { return m_postTimeLabel; }

    // "12楼 " in light grey on a discussion, then the relative time.
    static kit::AttributedString timeLine(const DisCussPostTopModel& model);

private:
    std::shared_ptr<kit::ImageView> m_avatarImageView;
    std::string m_avatarAddress; // the address the avatar view is loading or showing
    std::shared_ptr<kit::Label> m_nickNameLabel;
    std::shared_ptr<kit::Label> m_postTimeLabel;
    std::shared_ptr<DisCussPostTopModel> m_model;
};

} // namespace mirel
