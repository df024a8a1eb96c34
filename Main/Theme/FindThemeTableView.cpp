/*
 * Lists themes that can be followed, with a header offering to open a theme of one's own. The
 * table gives a reused cell its theme record and a shared set of theme ids with a request under
 * way; the cell draws the record during layout and sends follow or unfollow requests itself.
 * Records are shared rather than copied, so a changed follow state is there when the theme is next
 * shown. Tapping a row opens the theme's page, while the header button goes through the delegate.
 */
#include "Main/Theme/FindThemeTableView.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/UIUtilTool.h"

#include <limits>

namespace mirel {

namespace {

const kit::Color kFindGreen = kit::Color::rgb255(65, 190, 115);
const kit::Color kFindGrey = kit::Color::rgb255(245, 245, 245);
const kit::Color kFindLine = kit::Color::rgb255(206, 206, 206);

} // namespace

// --- FindThemeTableViewCell ------------------------------------------------------------------

FindThemeTableViewCell::FindThemeTableViewCell(kit::TableViewCellStyle style, const std::string& identifier)
    : kit::TableViewCell(style, identifier)
{
    initSubViews();
}

// Creates the parts and their fixed looks once per cell. What depends on the theme or on the
// cell's size is left to layout, because the cell will be reused for other themes.
void FindThemeTableViewCell::initSubViews()
{
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    contentView()->setBackgroundColor(kit::Color::white());
    m_avatarImageView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 69, 69});
    m_avatarImageView->setCornerRadius(3);
    m_avatarImageView->setBorderWidth(0.5);
    m_avatarImageView->setBorderColor(kFindLine);
    m_avatarImageView->setClipsToBounds(true);
    m_avatarImageView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_themeTitleLabel = std::make_shared<kit::Label>();
    m_themeTitleLabel->setFont(kit::Font::boldSystem(17.5));
    m_themeTitleLabel->setTextColor(kit::Color::rgb255(50, 50, 50));
    m_themeConmentLabel = std::make_shared<kit::Label>();
    m_themeConmentLabel->setFont(kit::Font::system(14));
    m_themeConmentLabel->setTextColor(kit::Color::rgb255(144, 144, 144));
    m_themeConmentLabel->setNumberOfLines(2);
    m_followButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 55, 30});
    m_followButton->setCornerRadius(3);
    m_followButton->setBackgroundColor(kFindGreen);
    m_followButton->setTitle(followTitle);
    m_followButton->titleLabel()->setFont(kit::Font::boldSystem(15));
    m_followButton->setTitleColor(kit::Color::white());
    // The button lives inside the cell, so its action never outlives it.
    m_followButton->addTarget(this, kit::TouchUpInside, [this](kit::Control&) { followButtonClick(); });
    for (auto& v : std::initializer_list<std::shared_ptr<kit::View>> {m_avatarImageView, m_themeTitleLabel, m_themeConmentLabel, m_followButton})
        contentView()->addSubview(v);
}

// Nothing is drawn here; the request for layout is what brings the new theme onto the screen.
// Without it a reused cell could go on showing the previous one.
void FindThemeTableViewCell::setFindModel(std::shared_ptr<FindThemeModel> model)
{
    m_findModel = std::move(model);
    setNeedsLayout();
}

// Also correct with no model, when the button falls back to the unfollowed look. It is called both
// from layout and after a successful answer, so the two cannot disagree about the look.
void FindThemeTableViewCell::showFollowState()
{
    const bool followed = m_findModel && m_findModel->idFollowed;
    m_followButton->setBackgroundColor(followed ? kFindGrey : kFindGreen);
    m_followButton->setTitle(followed ? followedTitle : followTitle);
    m_followButton->setTitleColor(kit::Color::white());
}

void FindThemeTableViewCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    showFollowState();
    // The button has been reset by now, but the other parts keep their old content when there is
    // no theme.
    if (!m_findModel)
        return;
    const FindThemeModel& theme = *m_findModel;
    const double W = bounds().width();
    const double H = bounds().height();
    m_avatarImageView->setFrame({15, (H - 69) / 2, 69, 69});
    // The remembered address stops repeated layout passes from starting the same load again.
    showAvatar(*m_avatarImageView, m_avatarUrl, theme.cover);
    // The texts start at 15 + 69 + 10 = 94 and end at W - 77, which is 7 short of the button's
    // left edge at W - 70. At a width of 320 the title runs from 94 to 243 and the button from 250
    // to 305.
    m_themeTitleLabel->setFrame({m_avatarImageView->right() + 10, m_avatarImageView->top(), W - 171, 18});
    m_themeTitleLabel->setText(displayName(theme.title));
    m_themeConmentLabel->setFrame({m_themeTitleLabel->left(), m_themeTitleLabel->bottom() + 10, m_themeTitleLabel->width(), 35});
    m_themeConmentLabel->setText(theme.info);
    m_followButton->setRight(W - 15);
    m_followButton->setTop((H - 30) / 2);
}

void FindThemeTableViewCell::followButtonClick()
{
    if (!m_findModel)
        return;
    // Held on its own because the cell may be given another theme before the answer comes; the
    // answer belongs to the theme that was tapped.
    std::shared_ptr<FindThemeModel> model = m_findModel;
    // One request per theme at a time: the state flips only when the server has answered, so a
    // second request would repeat the first and be refused.
    if (!m_requestsOut->insert(model->themeid).second)
        return;
    // Decided once and captured, so the answer sets the state that was asked for rather than
    // flipping whatever is there by then. For a theme not yet followed this is true, the follow
    // request goes out, and success stores true.
    const bool follow = !model->idFollowed;
    LogRequestModel::postJsonLogWithAction(follow ? "theme_follow_from_find" : "theme_follow_not_from_find", model->title);
    std::weak_ptr<FindThemeTableViewCell> weak = kit::weakFrom(this);
    // The callback keeps its own hold on the set, so the id can be taken out even if the cell is
    // gone.
    auto out = m_requestsOut;
    auto answered = [weak, model, follow, out](bool success, const kit::Json&) {
        // Removed for success and failure alike; an id left behind would block further taps on
        // that theme.
        out->erase(model->themeid);
        if (!success) {
            if (auto self = weak.lock())
                UIUtilTool::showHUD(follow ? "关注失败" : "取消关注失败", 1.0, *self);
            return;
        }
        // The record changes even when its cell has gone or shows another theme by now.
        kit::RunLoop::main().post([weak, model, follow] {
            model->idFollowed = follow;
            auto self = weak.lock();
            // Comparing the record, not just checking that the cell lives, keeps the message and
            // the button change off a cell that has been reused for another theme.
            if (self && self->m_findModel == model) {
                UIUtilTool::showHUD(follow ? "关注成功" : "取消关注成功", 1.0, *self);
                self->showFollowState();
            }
        });
    };
    if (follow)
        FollowThemeHttpManager::followThemeDoneWithThemeID(model->themeid, answered);
    else
        FollowThemeHttpManager::deleteThemeDoneWithThemeID(model->themeid, answered);
}

// --- FindThemeTableView ----------------------------------------------------------------------

FindThemeTableView::FindThemeTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : kit::TableView(frame, style)
{
    // The table answers its own data source and delegate calls, which is why the methods below can
    // read its members directly.
    useOwnDataSourceAndDelegate(this);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setBackgroundColor(kFindGrey);
}

std::shared_ptr<kit::TableViewCell> FindThemeTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    // The cast gives null both when nothing is waiting for reuse and when the cell is of another
    // type; a new cell is made in either case.
    auto cell = std::dynamic_pointer_cast<FindThemeTableViewCell>(table.dequeueReusableCell(FindThemeTableViewCell::reuseIdentifier));
    if (!cell)
        cell = std::make_shared<FindThemeTableViewCell>(kit::TableViewCellStyle::Default, FindThemeTableViewCell::reuseIdentifier);
    // Cells get the table's own set, so a theme's pending request is still known after scrolling
    // has moved it to a different cell. The theme is picked by section, not by row.
    cell->setRequestsOut(m_requestsOut);
    cell->setFindModel(dataListItem<FindThemeModel>(*m_dataList, indexPath.section));
    return cell;
}

std::optional<double> FindThemeTableView::heightForHeaderInSection(kit::TableView&, std::size_t section)
{
    return section == 0 ? firstHeaderHeight : 0.5;
}

std::optional<double> FindThemeTableView::heightForFooterInSection(kit::TableView&, std::size_t)
{
    // This is the smallest positive normal float, about 1.2e-38: no visible space, yet not zero.
    return std::numeric_limits<float>::min();
}

std::shared_ptr<kit::View> FindThemeTableView::viewForHeaderInSection(kit::TableView&, std::size_t section)
{
    const double W = bounds().width();
    // Later sections get a plain line as their header, which serves as the separator, since the
    // table's own separators are turned off.
    if (section != 0) {
        auto line = std::make_shared<kit::View>(kit::Rect {0, 0, W, 1});
        line->setBackgroundColor(kFindLine);
        return line;
    }
    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, W, firstHeaderHeight});
    auto label = std::make_shared<kit::Label>(kit::Rect {15, 0, 150, firstHeaderHeight});
    label->setText("选择你感兴趣的主题");
    label->setFont(kit::Font::system(15));
    label->setTextColor(kit::Color::rgb255(158, 158, 158));
    header->addSubview(label);
    auto line = std::make_shared<kit::View>(kit::Rect {0, firstHeaderHeight - 0.5, W, 0.5});
    line->setBackgroundColor(kFindLine);
    header->addSubview(line);
    auto button = std::make_shared<kit::Button>(kit::Rect {screenWidth() - 15 - 90, 0, 90, firstHeaderHeight});
    button->setTag(establishButtonTag);
    button->setTitle("我要开通主题");
    button->titleLabel()->setFont(kit::Font::boldSystem(15));
    button->setTitleColor(kFindGreen);
    button->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &FindThemeTableView::establishTheme));
    header->addSubview(button);
    return header;
}

// The visit is logged before the navigation stack is looked up, so it is recorded even when the
// table is on no stack and no page opens.
void FindThemeTableView::didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    auto theme = dataListItem<FindThemeModel>(*m_dataList, indexPath.section);
    if (!theme)
        return;
    LogRequestModel::postJsonLogWithAction("theme_detail_pv_from_theme_tag", theme->title);
    auto controller = viewController();
    if (auto* nav = controller ? controller->navigationController() : nullptr)
        openThemePage(*nav, theme->themeid, theme->title);
}

void FindThemeTableView::establishTheme()
{
    LogRequestModel::postJsonLogWithAction("find_more_my_own", std::string());
    // The delegate is held weakly; if it has gone, the tap is logged and nothing else happens.
    if (auto delegate = m_delegate.lock())
        delegate->pushUpViewController();
}

} // namespace mirel
