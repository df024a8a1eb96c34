/*
 * Shows the head post in a row whose height was worked out beforehand by DiscussHeights::row.
 * Giving the cell a model sets the texts and asks for a layout; layoutSubviews then measures title
 * and body again and stacks them from the top, while the author line is placed from the bottom.
 * The two measurements use the same fonts, the same width and the same order of tags, so a change
 * to one side needs the same change in headPostText.
 */
#include "Main/Discuss/DisCussTopTableViewCell.h"

#include "Main/Discuss/DiscussCellSupport.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

namespace {
// Height kept free at the bottom for the author line: 9 points, the 30-point avatar, and 9 points
// again.
constexpr double kHeadAuthorStrip = 48;
} // namespace

DisCussTopTableViewCell::DisCussTopTableViewCell(kit::TableViewCellStyle style, std::string identifier)
    : kit::TableViewCell(style, std::move(identifier))
{
    const double W = screenWidth();
    m_topTitleLabel = std::make_shared<kit::Label>(kit::Rect {15, 10, W - 30, 24});
    m_topTitleLabel->setFont(systemFont(19));
    m_topTitleLabel->setTextColor(hexColor(0x323232));
    m_topTitleLabel->setNumberOfLines(0);
    m_postCommentLabel = std::make_shared<kit::Label>(kit::Rect {15, 34, W - 30, 0});
    m_postCommentLabel->setNumberOfLines(0);
    // The label fits whole lines of its own font into its height: the body's, not the default
    // 17 points, or the body's last line gives way to an ellipsis.
    m_postCommentLabel->setFont(systemFont(15));
    // The author line's views wait at y 0, because their place depends on the row's height, which
    // only layoutSubviews knows.
    m_avatarImageView = std::make_shared<kit::ImageView>(kit::Rect {15, 0, 30, 30});
    m_nickNameLabel = std::make_shared<kit::Label>(kit::Rect {53, 0, W - 160, 30});
    m_postTimeLabel = std::make_shared<kit::Label>(kit::Rect {W - 115, 0, 100, 30});
    m_postTimeLabel->setFont(systemFont(12));
    m_postTimeLabel->setTextColor(hexColor(0xC4C4C4));
    m_postTimeLabel->setTextAlignment(kit::TextAlignment::Right);
    for (auto view : {std::static_pointer_cast<kit::View>(m_topTitleLabel), std::static_pointer_cast<kit::View>(m_postCommentLabel),
             std::static_pointer_cast<kit::View>(m_avatarImageView), std::static_pointer_cast<kit::View>(m_nickNameLabel),
             std::static_pointer_cast<kit::View>(m_postTimeLabel)})
        contentView()->addSubview(view);
}

kit::AttributedString DisCussTopTableViewCell::titleText(const DisCussPostTopModel& model)
{
    kit::AttributedString title;
    if (model.isTop) {
        title.append(discussTag("top.png", {0, -2, 31, 20}));
        title.append(" ");
    }
    if (model.isEssence) {
        title.append(discussTag("tag_jing.png", {0, -2, 19, 19}));
        title.append(" ");
    }
    // The top and essence tags may both be missing, but a kind tag is there for every post, so the
    // title never starts the line.
    title.append(discussTag(model.isDisCuss ? "tag_tie.png" : "tag_qiu.png", {0, -2, 19, 19}));
    title.append(" ");
    kit::TextAttributes plain;
    plain.font = systemFont(19);
    plain.foregroundColor = hexColor(0x323232);
    title.append(model.titleStr, plain);
    return title;
}

void DisCussTopTableViewCell::setDisCussTopModel(std::shared_ptr<DisCussPostTopModel> model)
{
    m_model = std::move(model);
    if (!m_model)
        return;
    m_topTitleLabel->setAttributedText(titleText(*m_model));
    if (m_model->contentStr.empty()) {
        // An empty body clears the label, so no earlier post's text can show through.
        m_postCommentLabel->setAttributedText(std::nullopt);
        m_postCommentLabel->setText("");
    } else {
        kit::TextAttributes body;
        body.font = systemFont(15);
        body.foregroundColor = hexColor(0x646464);
        kit::ParagraphStyle style;
        // The same spacing as in headPostText; a different value here would make a body of several
        // paragraphs taller or shorter than its row allows.
        style.paragraphSpacing = 10;
        body.paragraphStyle = style;
        m_postCommentLabel->setAttributedText(kit::AttributedString(m_model->contentStr, body));
    }
    showAvatar(*m_avatarImageView, m_avatarAddress, m_model->commenterAvatar, PictureHosts::Any, {}, kLoadingPlaceholder);
    // The head post is the thread starter's own, so the starter mark is passed as true without
    // looking at isManager.
    m_nickNameLabel->setAttributedText(discussNickLine(m_model->commenterRole, "chuangshirenlun.png", m_model->commenterName, true));
    m_postTimeLabel->setText(UIUtilTool::convertTimeStampToLatestTimeFormat(m_model->postTime));
    // The new title and body may need other heights than the last ones, and the frames are only
    // worked out in layoutSubviews.
    setNeedsLayout();
}

void DisCussTopTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double W = contentView()->bounds().width();
    const double H = contentView()->bounds().height();
    double top = 10;
    if (auto title = m_topTitleLabel->attributedText()) {
        const double h = heightWithConstrainedWidth(*title, W - 30);
        m_topTitleLabel->setFrame({15, top, W - 30, h});
        top += h;
    }
    if (auto body = m_postCommentLabel->attributedText(); body && !body->empty()) {
        // The row is measured with the tags placed a little differently from here: when it
        // comes out a few points short, the gap above the body gives them up, never the body's
        // last line.
        const double wanted = heightWithConstrainedWidth(*body, W - 30);
        // With the title ending at 50 and a body of 100, a row of 220 leaves the full gap and the
        // body starts at 60. A row of 200 has room only from 200 - 48 - 100 = 52, so the gap
        // shrinks to 2. The outer max keeps the body from climbing over the title.
        top = std::max(top, std::min(top + 10, H - kHeadAuthorStrip - wanted));
        // Once the gap is used up the height gives way, so the body cannot run into the author
        // line: in a row of 190 it starts at 50 and gets 92 of its 100 points.
        const double h = std::max(0.0, std::min(wanted, H - kHeadAuthorStrip - top));
        m_postCommentLabel->setFrame({15, top, W - 30, h});
    } else {
        m_postCommentLabel->setFrame({15, top, W - 30, 0});
    }
    const double strip = H - kHeadAuthorStrip;
    m_avatarImageView->setFrame({15, strip + 9, 30, 30});
    // The name ends where the time begins: 53 + (W - 168) is W - 115.
    m_nickNameLabel->setFrame({53, strip + 9, W - 168, 30});
    m_postTimeLabel->setFrame({W - 115, strip + 9, 100, 30});
}

} // namespace mirel
