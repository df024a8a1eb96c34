/*
 * Shows a theme's founder in section 0 and one group of people in each later section, drawn as a
 * grid of four columns. The data list has to keep that order: its first entry is read as a single
 * person, the others as groups. Row heights are computed from the group alone, before a cell is
 * laid out, and the grid is then placed with the same height function so that both agree. A tap on
 * the ordinary members' heading travels from the cell to the table and on to the table's own
 * delegate.
 */
#include "Main/Theme/MemberThemeTableView.h"

#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cmath>

namespace mirel {

namespace {

constexpr double kMemberAvatarSide = 56;
constexpr double kFounderAvatarSide = 83;
// Matches the heading as laid out: 15 above the label, 14 for the label and 10 down to the middle
// line. groupHeight counts the same 39, so a change here has to be made there too.
constexpr double kGroupHeaderBand = 39;

std::shared_ptr<kit::View> memberLine(std::uint32_t colour)
{
    // The width is only a start value; layoutSubviews sets the frame from the cell's bounds.
    auto line = std::make_shared<kit::View>(kit::Rect {0, 0, screenWidth(), 0.5});
    line->setBackgroundColor(hexColor(colour));
    return line;
}

} // namespace

// MARK: The founder's row

MemberTopCell::MemberTopCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    auto& content = *contentView();
    content.setBackgroundColor(kit::Color::white());
    m_avatarImgView = std::make_shared<kit::ImageView>(kit::Rect {15, 15, kFounderAvatarSide, kFounderAvatarSide});
    m_avatarImgView->setBorderWidth(0.5);
    m_avatarImgView->setBorderColor(rgbaColor(212, 212, 212, 1));
    m_avatarImgView->setCornerRadius(3);
    m_avatarImgView->setClipsToBounds(true);
    m_avatarImgView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_nickNameLabel = std::make_shared<kit::Label>();
    m_nickNameLabel->setTextAlignment(kit::TextAlignment::Left);
    m_nickNameLabel->setFont(kit::Font::boldSystem(17.5));
    m_nickNameLabel->setTextColor(rgbaColor(50, 50, 50, 1));
    m_memberLevelButton = std::make_shared<kit::Label>(kit::Rect {0, 0, 46, 18});
    m_memberLevelButton->setText("创始人");
    m_memberLevelButton->setFont(systemFont(12));
    m_memberLevelButton->setTextColor(kit::Color::white());
    m_memberLevelButton->setTextAlignment(kit::TextAlignment::Center);
    m_memberLevelButton->setBackgroundColor(rgbaColor(254, 156, 1, 1));
    m_memberLevelButton->setCornerRadius(3);
    m_memberLevelButton->setClipsToBounds(true);
    m_bottomLineImgView = memberLine(0xC2C2C2);
    for (auto& v : std::initializer_list<std::shared_ptr<kit::View>> {m_avatarImgView, m_nickNameLabel, m_memberLevelButton, m_bottomLineImgView})
        content.addSubview(v);
}

void MemberTopCell::setMemberInfoModel(std::shared_ptr<MemberInfoModel> model)
{
    m_memberInfoModel = std::move(model);
    setNeedsLayout();
}

void MemberTopCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double W = bounds().width();
    // Without a record the name is empty and the tag hidden, so a reused cell doesn't keep the
    // previous founder's name.
    const std::string name = m_memberInfoModel ? displayName(m_memberInfoModel->name) : std::string();
    m_avatarImgView->setFrame({15, 15, kFounderAvatarSide, kFounderAvatarSide});
    m_nickNameLabel->setText(name);
    // Rounded up to whole points, so the label is never lower than the measured text.
    const double nameHeight = std::ceil(UIUtilTool::calculationTextSizeWithFont(m_nickNameLabel->font(), name).height);
    // In a 320 wide cell the name starts at 15 + 83 + 11 = 109 and is 196 wide, ending at 305,
    // which keeps the 15 margin. It is framed before the tag, which hangs on its left and bottom
    // edges.
    m_nickNameLabel->setFrame({m_avatarImgView->right() + 11, 30, W - 30 - kFounderAvatarSide - 11, nameHeight});
    m_memberLevelButton->setFrame({m_nickNameLabel->left(), m_nickNameLabel->bottom() + 10, 46, 18});
    m_memberLevelButton->setHidden(!m_memberInfoModel);
    m_bottomLineImgView->setFrame({0, bounds().height() - 0.5, W, 0.5});
    // The server gives avatars as paths on the picture host.
    showAvatar(*m_avatarImgView, m_avatarAddress, m_memberInfoModel ? m_memberInfoModel->avatar : std::string());
}

// MARK: A group's row

MemberThemeCell::MemberThemeCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    auto& content = *contentView();
    content.setBackgroundColor(kit::Color::white());
    m_topLineImgView = memberLine(0xC2C2C2);
    m_headerLabel = std::make_shared<kit::Label>();
    m_headerLabel->setTextAlignment(kit::TextAlignment::Left);
    m_headerLabel->setFont(systemFont(14));
    m_headerLabel->setTextColor(rgbaColor(162, 162, 162, 1));
    m_middleLineImgView = memberLine(0xECECEC);
    m_middleContentView = std::make_shared<kit::View>();
    m_middleContentView->setBackgroundColor(kit::Color::white());
    m_bottomLineImgView = memberLine(0xC2C2C2);
    m_nextImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 8, 13});
    m_nextImgView->setImage(kit::Image::named("arrow_s.png"));
    m_clickBgView = std::make_shared<kit::View>(kit::Rect {0, 0, screenWidth(), kGroupHeaderBand});
    m_clickBgView->setBackgroundColor(kit::Color::white());
    m_clickBgView->setUserInteractionEnabled(true);
    // The recognizer captures the cell as a plain pointer. It sits on a view the cell owns, so it
    // must not be passed to anything that outlives the cell.
    m_clickBgView->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { tapMemberAction(); }));
    // The band lies under the header and its arrow, which it makes tappable.
    for (auto& v : std::initializer_list<std::shared_ptr<kit::View>> {m_clickBgView, m_topLineImgView, m_headerLabel, m_nextImgView,
             m_middleLineImgView, m_middleContentView, m_bottomLineImgView})
        content.addSubview(v);
    // Both lie above the band and would take the touches meant for it.
    m_headerLabel->setUserInteractionEnabled(false);
    m_nextImgView->setUserInteractionEnabled(false);
}

void MemberThemeCell::setMemberThemeModel(std::shared_ptr<MemberThemeModel> model)
{
    m_memberThemeModel = std::move(model);
    setNeedsLayout();
}

// The cap makes four columns fit between the 15 point margins: on a 320 wide screen it is 290 / 4
// = 72.5.
double MemberThemeCell::columnWidth() { return std::min(avatarCellWidth, (screenWidth() - 30) / 4); }

double MemberThemeCell::nameHeight(const MemberInfoModel& member)
{
    // Font, text and width have to stay the same as those of the name label in
    // createMemberInfoViews, or the measured height won't fit what is drawn.
    return UIUtilTool::calculationTextHeightWithFont(systemFont(13), displayName(member.name), columnWidth());
}

std::vector<double> MemberThemeCell::gridRowHeights(const MemberThemeModel& group)
{
    std::vector<double> rows;
    // Every fourth record opens a row at the minimum of 76, so rows.back() exists from index 0 on.
    // The tallest name then sets the row: 63 is the 56 avatar plus the 7 gap, so name heights of
    // 16, 32, 16 and 16 give 95. A null record still takes its place in the row.
    for (std::size_t i = 0; i < group.memberArr.size(); ++i) {
        if (i % 4 == 0)
            rows.push_back(76);
        const double h = group.memberArr[i] ? nameHeight(*group.memberArr[i]) : 0;
        rows.back() = std::max(rows.back(), h + 63);
    }
    return rows;
}

double MemberThemeCell::groupHeight(const MemberThemeModel& group)
{
    // One row of 76 comes to 76 + 39 + 15 + 10 = 140, the same as for an empty group, and two such
    // rows to 226. In both cases 14.5 points stay free below the last row, as the grid begins at
    // 39.5 + 10.
    auto rows = gridRowHeights(group);
    if (rows.empty())
        return 140;
    double sum = 0;
    for (double r : rows)
        sum += r;
    // The grid as laid out: each row after the first 10 below the one above it. One and two
    // rows come to the 10 and 20 points a group has always added; more rows keep the same
    // margin under the last one instead of running past the row's bottom.
    return sum + 39 + 15 + 10 * static_cast<double>(rows.size());
}

void MemberThemeCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double W = bounds().width();
    m_topLineImgView->setFrame({0, 0, W, 0.5});
    m_headerLabel->setFrame({15, 15, W - 30, 14});
    m_nextImgView->setFrame({W - 10 - 8, 15, 8, 13});
    m_clickBgView->setFrame({0, 0, W, kGroupHeaderBand});
    // Only a level 0 group gets the arrow and the tappable band; any other level is headed as
    // administrators.
    const bool members = m_memberThemeModel && m_memberThemeModel->memberLevel == 0;
    // The cast fits the %lld in the format. A count of 3 reads as 3 for ordinary members and as 4
    // for administrators.
    const long long count = m_memberThemeModel ? static_cast<long long>(m_memberThemeModel->memberCount) : 0;
    // The administrators' count leaves out the founder, who heads their group.
    m_headerLabel->setText(members ? kit::format("成员（%lld）", count) : kit::format("管理员（%lld）", count + 1));
    m_nextImgView->setHidden(!members);
    m_clickBgView->setHidden(!members);
    // The line hangs on the header and the grid on the line, so the frames are set in this order.
    // The grid keeps its old height here until createMemberInfoViews sets the new one.
    m_middleLineImgView->setFrame({15, m_headerLabel->bottom() + 10, W - 30, 0.5});
    m_middleContentView->setFrame({0, m_middleLineImgView->bottom(), W, m_middleContentView->frame().height()});
    createMemberInfoViews();
    m_bottomLineImgView->setFrame({0, bounds().height() - 0.5, W, 0.5});
}

void MemberThemeCell::createMemberInfoViews()
{
    // The grid is rebuilt at each layout, so the old views go first or they would pile up. The
    // loop walks a copy because removing a view changes the parent's list.
    for (auto& old : std::vector<std::shared_ptr<kit::View>>(m_middleContentView->subviews()))
        old->removeFromSuperview();
    if (!m_memberThemeModel)
        return;
    const auto& records = m_memberThemeModel->memberArr;
    const auto rows = gridRowHeights(*m_memberThemeModel);
    const double column = columnWidth();
    // What the four columns leave is shared by the three gaps. With a 375 wide screen and columns
    // of 72 the gap is 19, the columns start at 15, 106, 197 and 288, and the last one ends at
    // 360.
    const double gap = (screenWidth() - 30 - 4 * column) / 3;
    const double step = gap + column;
    double rowTop = 10;
    double lastBottom = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Index 5 is column 1 of row 1. With row heights of 76, 95 and 76 the rows start at 10, 96
        // and 201.
        const std::size_t c = i % 4, r = i / 4;
        // Rows stack on the real heights of the rows above them.
        if (c == 0 && r > 0)
            rowTop += rows[r - 1] + 10;
        const MemberInfoModel empty;
        const MemberInfoModel& member = records[i] ? *records[i] : empty;
        const double h = nameHeight(member);
        auto cell = std::make_shared<kit::View>(kit::Rect {step * static_cast<double>(c) + 15, rowTop, column, kMemberAvatarSide + 7 + h});
        cell->setBackgroundColor(m_middleContentView->backgroundColor());
        auto avatar = std::make_shared<kit::ImageView>(kit::Rect {(column - kMemberAvatarSide) / 2, 0, kMemberAvatarSide, kMemberAvatarSide});
        avatar->setCornerRadius(kMemberAvatarSide / 2);
        avatar->setClipsToBounds(true);
        avatar->setContentMode(kit::ContentMode::ScaleAspectFill);
        std::string shown;
        showAvatar(*avatar, shown, member.avatar);
        auto name = std::make_shared<kit::Label>(kit::Rect {0, avatar->bottom() + 7, column, h});
        name->setText(displayName(member.name));
        name->setTextAlignment(kit::TextAlignment::Center);
        name->setFont(systemFont(13));
        name->setTextColor(rgbaColor(50, 50, 50, 1));
        // Zero lifts the line limit, so a long name wraps within the column instead of being cut
        // to one line.
        name->setNumberOfLines(0);
        cell->addSubview(avatar);
        cell->addSubview(name);
        m_middleContentView->addSubview(cell);
        lastBottom = cell->bottom();
    }
    const kit::Rect f = m_middleContentView->frame();
    // The height is known only after the loop; with no records it becomes 0.
    m_middleContentView->setFrame({f.x(), f.y(), f.width(), lastBottom});
}

void MemberThemeCell::tapMemberAction()
{
    // The delegate is held weakly, so a tap after it has gone does nothing.
    if (auto delegate = m_delegate.lock())
        delegate->cellContentSubviewClickEvent();
}

// MARK: The table

MemberThemeTableView::MemberThemeTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : kit::TableView(frame, style)
{
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(true);
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setBackgroundColor(rgbaColor(245, 245, 245, 1));
    useOwnDataSourceAndDelegate(this);
}

void MemberThemeTableView::cellContentSubviewClickEvent()
{
    if (auto delegate = m_eventDelegate.lock())
        delegate->tableViewCellClickEvent();
}

std::shared_ptr<kit::TableViewCell> MemberThemeTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    if (indexPath.section == 0) {
        auto cell = std::dynamic_pointer_cast<MemberTopCell>(table.dequeueReusableCell(MemberTopCell::reuseIdentifier));
        if (!cell)
            cell = std::make_shared<MemberTopCell>();
        // The founder is entry 0 of the list, the same index as the section.
        cell->setMemberInfoModel(dataListItem<MemberInfoModel>(*m_dataList, 0));
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<MemberThemeCell>(table.dequeueReusableCell(MemberThemeCell::reuseIdentifier));
    if (!cell)
        cell = std::make_shared<MemberThemeCell>();
    cell->setMemberThemeModel(dataListItem<MemberThemeModel>(*m_dataList, indexPath.section));
    // A newly made cell has no delegate, so it is set on each pass. The weak link avoids a cycle,
    // as the table holds its cells.
    cell->setDelegate(kit::weakFrom(this));
    return cell;
}

std::optional<double> MemberThemeTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    if (indexPath.section == 0)
        return 112.5;
    auto group = dataListItem<MemberThemeModel>(*m_dataList, indexPath.section);
    // A missing group gets the same 140 as an empty one.
    return group ? MemberThemeCell::groupHeight(*group) : 140;
}

} // namespace mirel
