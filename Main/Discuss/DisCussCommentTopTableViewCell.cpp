/*
 * Places its three views once, from the screen width, and afterwards only swaps their contents
 * when a floor's model is given.
 */
#include "Main/Discuss/DisCussCommentTopTableViewCell.h"

#include "Main/Discuss/DiscussCellSupport.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

DisCussCommentTopTableViewCell::DisCussCommentTopTableViewCell(kit::TableViewCellStyle style, std::string identifier)
    : kit::TableViewCell(style, std::move(identifier))
{
    const double W = screenWidth();
    setBackgroundColor(kit::Color::white());
    m_avatarImageView = std::make_shared<kit::ImageView>(kit::Rect {15, 7, 36, 36});
    // The text starts at 61 and stops 15 short of the right edge: on a 375-point screen W - 76 is
    // 299, and 61 + 299 is 360.
    m_nickNameLabel = std::make_shared<kit::Label>(kit::Rect {61, 8, W - 76, 18});
    m_postTimeLabel = std::make_shared<kit::Label>(kit::Rect {61, 28, W - 76, 15});
    contentView()->addSubview(m_avatarImageView);
    contentView()->addSubview(m_nickNameLabel);
    contentView()->addSubview(m_postTimeLabel);
}

kit::AttributedString DisCussCommentTopTableViewCell::timeLine(const DisCussPostTopModel& model)
{
    kit::AttributedString line;
    kit::TextAttributes floorStyle;
    floorStyle.font = systemFont(12);
    floorStyle.foregroundColor = hexColor(0xCBCBCB);
    if (model.isDisCuss)
        line.append(std::to_string(model.floor) + "楼 ", floorStyle);
    // The time copies the floor number's style, so both stay at 12 points and only the colour
    // differs.
    kit::TextAttributes timeStyle = floorStyle;
    timeStyle.foregroundColor = hexColor(0xC4C4C4);
    line.append(UIUtilTool::convertTimeStampToLatestTimeFormat(model.postTime), timeStyle);
    return line;
}

void DisCussCommentTopTableViewCell::setDisCussTopModel(std::shared_ptr<DisCussPostTopModel> model)
{
    m_model = std::move(model);
    if (!m_model)
        return;
    // The flags are read once, here and in timeLine, so markFloorHeaders has to run before the
    // cell is given the model; a later change to the model does not reach the labels.
    m_nickNameLabel->setAttributedText(discussNickLine(m_model->commenterRole, "guanliyuanlun.png", m_model->commenterName, m_model->isManager));
    m_postTimeLabel->setAttributedText(timeLine(*m_model));
    showAvatar(*m_avatarImageView, m_avatarAddress, m_model->commenterAvatar, PictureHosts::Any, {}, kLoadingPlaceholder);
}

} // namespace mirel
