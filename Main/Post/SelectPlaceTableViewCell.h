#pragma once

#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Post/SelectPlaceModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class Button;
class ImageView;
class Label;
} // namespace kit

namespace mirel {

class SelectPlaceTableViewCell;

// Told of the board a row was tapped for; the list passes it on to its owner.
class SelectPlaceTableViewCellDelegate {
public:
    virtual ~SelectPlaceTableViewCellDelegate() = default;
    virtual void bbsSelectButtonClickWithThemeId(std::int64_t themeId, SelectPlaceTableViewCell& cell) = 0;
};
using SelectPlaceTableViewDelegate = SelectPlaceTableViewCellDelegate;

// A board row: the board's picture, its title (and on the square's row a subtitle), and the
// check mark at the right on the current board. A tap anywhere on the row chooses the board.
class SelectPlaceTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "selectPlaceTableViewCellId";
    static constexpr const char* squareSubtitle = "所有帖子都会出现在这里";

    SelectPlaceTableViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    const char* className() const override { return "SelectPlaceTableViewCell"; }

    const std::shared_ptr<kit::Label>& conmentLabel() const { return m_conmentLabel; }
    const std::shared_ptr<kit::Label>& commentLabel1() const { return m_commentLabel1; }
    const std::shared_ptr<kit::ImageView>& bbsHeadImgView() const { return m_bbsHeadImgView; }
    const std::shared_ptr<kit::Button>& bbsSelectButton() const { return m_bbsSelectButton; }

    // Setting the model only stores it; the row fills itself in its layout pass.
    const SelectPlaceModel& selectBbsModel() const { return m_model; }
    void setSelectBbsModel(SelectPlaceModel model);
    unsigned sectionIndex = 0; // 0 the square, 1 a theme
    std::weak_ptr<SelectPlaceTableViewCellDelegate> selectPlaceTableViewCellDelegate;

    void bbsSelectButtonClick();
    void setCheckMarkShown(bool shown);
    void layoutSubviews() override;

private:
    SelectPlaceModel m_model;
    std::shared_ptr<kit::Label> m_conmentLabel;
    std::shared_ptr<kit::Label> m_commentLabel1;
    std::shared_ptr<kit::ImageView> m_bbsHeadImgView;
    std::string m_coverAddress; // the cover address the picture view is loading or showing
    std::shared_ptr<kit::Button> m_bbsSelectButton;
};

} // namespace mirel
