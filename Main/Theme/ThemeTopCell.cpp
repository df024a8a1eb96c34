/*
 * Builds and lays out the head row of a theme page: cover, title, two counts, a follow button, and
 * introduction and rule texts that fold open. The model holds the state that lasts (followed,
 * introduction open, rules open), and layoutSubviews redraws everything from it. Taps on the two
 * text rows change the model and tell the delegate, while a follow tap sends a request and changes
 * the model only once that succeeds. Answers may arrive after the cell has got another model or is
 * gone, so they carry their own model and reach the cell through a weak pointer.
 */
#include "Main/Theme/ThemeTopCell.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/UIUtilTool.h"

#include <cmath>

namespace mirel {

namespace {

constexpr double kCoverSide = 85;
// The height of a folded text row: a 15 high title with 11 above and 11 below it.
constexpr double kHeadRowHeight = 37;
constexpr double kArrowSide = 30;

std::shared_ptr<kit::Label> headLabel(const kit::Font& font, const kit::Color& colour)
{
    auto label = std::make_shared<kit::Label>();
    label->setFont(font);
    label->setTextColor(colour);
    label->setTextAlignment(kit::TextAlignment::Left);
    return label;
}

std::shared_ptr<kit::View> hairline(std::uint32_t colour)
{
    auto line = std::make_shared<kit::View>(kit::Rect {0, 0, screenWidth(), 0.5});
    line->setBackgroundColor(hexColor(colour));
    return line;
}

// Rounds the measured width up, so 23.2 becomes 24 and the last character isn't cut off by a
// fraction of a point. The label's text and font must be set before this is called.
double singleLineWidth(const kit::Label& label)
{
    return std::ceil(UIUtilTool::calculationTextSizeWithFont(label.font(), label.text()).width);
}

} // namespace

ThemeTopCell::ThemeTopCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    initSubviews();
}

void ThemeTopCell::initSubviews()
{
    auto& content = *contentView();
    content.setBackgroundColor(kit::Color::white());
    m_picImgView = std::make_shared<kit::ImageView>(kit::Rect {15, 12, kCoverSide, kCoverSide});
    m_picImgView->setCornerRadius(3);
    m_picImgView->setClipsToBounds(true);
    m_picImgView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_titleLabel = headLabel(kit::Font::boldSystem(18), rgbaColor(50, 50, 50, 1));
    m_headCountImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 17, 14});
    m_headCountImgView->setImage(kit::Image::named("theme_head_count.png"));
    m_picNumImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 17, 14});
    m_picNumImgView->setImage(kit::Image::named("theme_pic_num.png"));
    m_headCountNumLabel = headLabel(systemFont(12), rgbaColor(134, 134, 134, 1));
    m_picNumLabel = headLabel(systemFont(12), rgbaColor(134, 134, 134, 1));

    m_followButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 85, 31});
    m_followButton->titleLabel()->setFont(kit::Font::boldSystem(15));
    m_followButton->setCornerRadius(3);
    m_followButton->setClipsToBounds(true);
    // The action captures a plain pointer. A shared one would form a cycle, as the cell owns the
    // button and the button keeps the action; besides, none can be had yet while the constructor
    // runs.
    m_followButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { followAction(); });
    styleFollowButton(false);

    m_LineOneImgView = hairline(0xEEEEEE);
    m_LineTwoImgView = hairline(0xEEEEEE);
    m_themeIntroduceLabel = headLabel(kit::Font::boldSystem(15), themeGreenColor());
    m_themeIntroduceLabel->setText("主题介绍");
    m_themeRuleLabel = headLabel(kit::Font::boldSystem(15), themeGreenColor());
    m_themeRuleLabel->setText("主题规则");
    m_themeIntroduceDescLabel = headLabel(systemFont(14), rgbaColor(100, 100, 100, 1));
    m_themeRuleDescLabel = headLabel(systemFont(14), rgbaColor(100, 100, 100, 1));
    m_topLineImgView = hairline(0xB5B5B5);
    m_bottomLineImgView = hairline(0xB5B5B5);
    m_themeIntroduceArrow = std::make_shared<kit::ImageView>(kit::Rect {0, 0, kArrowSide, kArrowSide});
    m_themeIntroduceArrow->setImage(kit::Image::named("theme_arrow.png"));
    m_themeRuleArrow = std::make_shared<kit::ImageView>(kit::Rect {0, 0, kArrowSide, kArrowSide});
    m_themeRuleArrow->setImage(kit::Image::named("theme_arrow.png"));
    m_themeIntroduceButton = std::make_shared<kit::Button>(kit::Rect {0, 0, screenWidth(), kHeadRowHeight});
    // The two row buttons are added after the labels and arrows they cover, so they must be clear
    // for those to show through while the whole row takes the tap.
    m_themeIntroduceButton->setBackgroundColor(kit::Color::clear());
    m_themeIntroduceButton->addTarget(this, kit::TouchUpInside, [this](kit::Control& b) { tapIntroduceAction(b); });
    m_themeRuleButton = std::make_shared<kit::Button>(kit::Rect {0, 0, screenWidth(), kHeadRowHeight});
    m_themeRuleButton->setBackgroundColor(kit::Color::clear());
    m_themeRuleButton->addTarget(this, kit::TouchUpInside, [this](kit::Control& b) { tapRuleAction(b); });

    // The row buttons lie under the follow button, which stays tappable.
    for (auto& v : std::initializer_list<std::shared_ptr<kit::View>> {m_topLineImgView, m_picImgView, m_titleLabel, m_headCountImgView,
             m_headCountNumLabel, m_picNumImgView, m_picNumLabel, m_LineOneImgView, m_LineTwoImgView, m_themeIntroduceLabel,
             m_themeIntroduceDescLabel, m_themeRuleLabel, m_themeRuleDescLabel, m_themeIntroduceArrow, m_themeRuleArrow,
             m_themeIntroduceButton, m_themeRuleButton, m_followButton, m_bottomLineImgView})
        content.addSubview(v);
}

// Only stores the model and asks for layout; the views change in layoutSubviews. Setting the same
// model again leaves a running follow request in charge of the button.
void ThemeTopCell::setThemeTopModel(std::shared_ptr<ThemeTopModel> model)
{
    if (model != m_themeTopModel)
        m_followRunning = false; // a reused row: the earlier model's request no longer owns the button
    m_themeTopModel = std::move(model);
    setNeedsLayout();
}

// The selected state set here is more than looks: followAction reads it to decide between
// following and unfollowing.
void ThemeTopCell::styleFollowButton(bool followed)
{
    auto& b = *m_followButton;
    if (followed) {
        b.setBackgroundColor(kit::Color::white());
        b.setTitle("已关注");
        b.setSelected(true);
        b.setBorderWidth(0.5);
        b.setBorderColor(rgbaColor(232, 232, 232, 1));
        b.setTitleColor(rgbaColor(173, 173, 173, 1));
        b.setTitleColor(rgbaColor(173, 173, 173, 1), kit::ControlStateSelected);
    } else {
        b.setBackgroundColor(themeGreenColor());
        b.setTitle("关注");
        b.setSelected(false);
        b.setBorderWidth(0);
        b.setTitleColor(kit::Color::white());
    }
}

void ThemeTopCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double W = bounds().width();
    const double H = bounds().height();
    // A default model stands in when none is set, so the layout below needs no null checks.
    const ThemeTopModel empty;
    const ThemeTopModel& m = m_themeTopModel ? *m_themeTopModel : empty;

    // The selected states mirror the model's flags, because the tap handlers get the new flag by
    // negating them. An open row has its arrow turned by half a circle.
    m_themeIntroduceButton->setSelected(m.isShowIntroduce);
    m_themeIntroduceArrow->setTransform(m.isShowIntroduce ? kit::AffineTransform::rotation(M_PI) : kit::AffineTransform());
    m_themeRuleButton->setSelected(m.isShowRule);
    m_themeRuleArrow->setTransform(m.isShowRule ? kit::AffineTransform::rotation(M_PI) : kit::AffineTransform());
    styleFollowButton(m.isFollow);

    m_topLineImgView->setFrame({0, 0, W, 0.5});
    m_picImgView->setFrame({15, 12, kCoverSide, kCoverSide});
    m_titleLabel->setText(displayName(m.title));
    // With W = 320 the title starts at 110 and is 195 wide, so it ends at 305, 15 short of the
    // right edge.
    m_titleLabel->setFrame({m_picImgView->right() + 10, m_picImgView->top() + 2, W - kCoverSide - 10 - 15 - 15, 18});

    // From here the frames build on one another, so their order matters: the title places the
    // first icon, the measured width of its count places the second icon, and that icon's bottom
    // places the follow button.
    m_headCountImgView->setFrame({m_titleLabel->left(), m_titleLabel->bottom() + 10, 17, 14});
    m_headCountNumLabel->setText(kit::format("%lld", static_cast<long long>(m.headCount)));
    m_headCountNumLabel->setFrame({m_headCountImgView->right() + 4, m_headCountImgView->top() + 2, singleLineWidth(*m_headCountNumLabel), 12});
    m_picNumImgView->setFrame({m_headCountNumLabel->right() + 15, m_headCountImgView->top(), 17, 14});
    m_picNumLabel->setText(kit::format("%lld", static_cast<long long>(m.picNum)));
    m_picNumLabel->setFrame({m_picNumImgView->right() + 7, m_picNumImgView->top() + 2, singleLineWidth(*m_picNumLabel), 12});
    m_followButton->setFrame({W - 15 - 85, m_picNumImgView->bottom() + 13, 85, 31});

    m_LineOneImgView->setFrame({0, m_picImgView->bottom() + 13, W, 0.5});
    const double introTitleWidth = singleLineWidth(*m_themeIntroduceLabel);
    m_themeIntroduceLabel->setFrame({m_picImgView->left(), m_LineOneImgView->bottom() + (kHeadRowHeight - 15) / 2, introTitleWidth, 15});
    // With W = 320 and a title 60 wide this gives 184.5. The text then runs from 85 to 269.5 and
    // stops 7.5 before the arrow at 277.
    const double introWidth = W - introTitleWidth - 15 - 10 - 30 - 12.5 - 8;
    m_themeIntroduceDescLabel->setText(m.themeDescStr);
    const double ruleTitleWidth = singleLineWidth(*m_themeRuleLabel);
    const double ruleWidth = W - ruleTitleWidth - 15 - 10 - 30 - 12.5 - 8;
    m_themeRuleDescLabel->setText(m.themeRuleStr);

    const double arrowLeft = W - 13 - kArrowSide;
    // The 3.5 centres the 30 high arrow in a 37 high row. An opened row keeps its arrow at this
    // same height, beside the title.
    m_themeIntroduceArrow->setFrame({arrowLeft, m_LineOneImgView->bottom() + 3.5, kArrowSide, kArrowSide});

    double introHeight = 14;
    if (m.isShowIntroduce) {
        m_themeIntroduceDescLabel->setNumberOfLines(0);
        introHeight = UIUtilTool::calculationTextHeightWithFont(m_themeIntroduceDescLabel->font(), m.themeDescStr, introWidth);
        // An open row is its text plus 11 above and 11 below, so a text 60 high makes a row of 82.
        // The rule section hangs from this second line and moves down with it.
        m_LineTwoImgView->setFrame({0, m_LineOneImgView->bottom() + 22 + introHeight, W, 0.5});
        m_themeIntroduceButton->setFrame({0, m_LineOneImgView->bottom(), W, introHeight + 22});
    } else {
        m_themeIntroduceDescLabel->setNumberOfLines(1);
        m_LineTwoImgView->setFrame({0, m_LineOneImgView->bottom() + kHeadRowHeight, W, 0.5});
        m_themeIntroduceButton->setFrame({0, m_LineOneImgView->bottom(), W, kHeadRowHeight});
    }
    m_themeIntroduceDescLabel->setFrame({m_themeIntroduceLabel->right() + 10, m_themeIntroduceLabel->top(), introWidth, introHeight});

    m_themeRuleLabel->setFrame({m_themeIntroduceLabel->left(), m_LineTwoImgView->bottom() + (kHeadRowHeight - 15) / 2, ruleTitleWidth, 15});
    m_themeRuleArrow->setFrame({arrowLeft, m_LineTwoImgView->bottom() + 3.5, kArrowSide, kArrowSide});
    double ruleHeight = 14;
    if (m.isShowRule) {
        m_themeRuleDescLabel->setNumberOfLines(0);
        ruleHeight = UIUtilTool::calculationTextHeightWithFont(m_themeRuleDescLabel->font(), m.themeRuleStr, ruleWidth);
        // The button starts at the top of the second line, not below it, hence the extra 0.5. A
        // text 60 high gives 82.5.
        m_themeRuleButton->setFrame({0, m_themeIntroduceButton->bottom(), W, 0.5 + ruleHeight + kHeadRowHeight - 15});
    } else {
        m_themeRuleDescLabel->setNumberOfLines(1);
        m_themeRuleButton->setFrame({0, m_themeIntroduceButton->bottom(), W, kHeadRowHeight});
    }
    m_themeRuleDescLabel->setFrame({m_themeRuleLabel->right() + 10, m_themeRuleLabel->top(), ruleWidth, ruleHeight});
    // This line is placed from the cell's own height, not from the texts above, so it stays on the
    // lower edge whatever height the row is given.
    m_bottomLineImgView->setFrame({0, H - 0.5, W, 0.5});

    // The server gives the cover as a path on the picture host, as in the theme lists; a full
    // address is used as it is.
    showAvatar(*m_picImgView, m_coverAddress, m.picUrl);
}

void ThemeTopCell::tapIntroduceAction(kit::Control& button)
{
    if (!m_themeTopModel)
        return;
    // The button's selected state still shows the flag as last laid out, so its negation is the
    // new value. The state itself isn't touched here; the next layout copies the flag to it.
    m_themeTopModel->isShowIntroduce = !button.isSelected();
    m_themeIntroduceArrow->setTransform(m_themeTopModel->isShowIntroduce ? kit::AffineTransform::rotation(M_PI) : kit::AffineTransform());
    // The delegate is held weakly; when it is gone, the flag and the arrow still change but nobody
    // is told.
    if (auto delegate = m_delegate.lock())
        delegate->refreshSectionViewFlexAction();
}

void ThemeTopCell::tapRuleAction(kit::Control& button)
{
    if (!m_themeTopModel)
        return;
    // Works as for the introduction, but on its own flag, so both texts can be open at once.
    m_themeTopModel->isShowRule = !button.isSelected();
    m_themeRuleArrow->setTransform(m_themeTopModel->isShowRule ? kit::AffineTransform::rotation(M_PI) : kit::AffineTransform());
    if (auto delegate = m_delegate.lock())
        delegate->refreshSectionViewFlexAction();
}

void ThemeTopCell::followAction()
{
    // One request at a time: a second tap would repeat the same request and be refused.
    if (!m_themeTopModel || m_followRunning)
        return;
    m_followRunning = true;
    // The request keeps the model it was started for, since the cell may hold a different one when
    // the answer comes.
    auto model = m_themeTopModel;
    // The direction is fixed once, before sending, so the log entry, the request, the model change
    // and the final message agree even if the button is restyled meanwhile.
    const bool follow = !m_followButton->isSelected();
    // Logged before the answer is known, so the entry records the tap and not its success.
    LogRequestModel::postJsonLogWithAction(follow ? LogAction::theme_follow_from_theme : LogAction::theme_follow_not_from_theme, model->title);
    std::weak_ptr<ThemeTopCell> weak = kit::weakFrom(this);
    auto done = [weak, model, follow](bool success, const kit::Json&) {
        // The change shows once the request's own callback has returned. The theme's follow is
        // the app's, not the cell's: the model and the square's lists learn of it even when the
        // user has left the page before the answer; only the drawing needs the cell.
        kit::dispatchMainAsync([weak, model, follow, success] {
            if (success)
                model->isFollow = follow;
            if (auto self = weak.lock())
                self->followEnded(model, follow, success);
        });
    };
    if (follow)
        FollowThemeHttpManager::followThemeDoneWithThemeID(model->themeId, done);
    else
        FollowThemeHttpManager::deleteThemeDoneWithThemeID(model->themeId, done);
}

void ThemeTopCell::followEnded(std::shared_ptr<ThemeTopModel> model, bool follow, bool success)
{
    // If the cell has moved from model A to model B, A's answer must not clear the running flag,
    // which may now belong to a request for B.
    const bool ownsButton = model == m_themeTopModel;
    if (ownsButton)
        m_followRunning = false;
    // The button isn't restyled before the answer, so a failure has nothing to undo and only shows
    // a message.
    if (!success) {
        UIUtilTool::showHUD(follow ? "关注失败" : "取消关注失败", 1.0, *this);
        return;
    }
    // Skipped for a model the cell no longer shows, or A's state would be drawn over B's. The
    // message below appears either way.
    if (ownsButton)
        styleFollowButton(follow);
    UIUtilTool::showHUD(follow ? "关注成功" : "取消关注成功", 1.0, *this);
}

} // namespace mirel
