/*
 * Sorts member records into a leaders' group and an ordinary group, and shows such groups as
 * sections of a table. The merge fills groups that are already there, so it can be run page after
 * page on the same list. The table reads its groups by section index and hands one record to each
 * reused cell. The cell only stores the record and asks for layout; texts, tags and positions are
 * all worked out in the layout pass.
 */
#include "Main/Theme/MemberTableView.h"

#include "Kit/Core/Text.h"
#include "Kit/Graphics/Image.h"
#include "Main/Support/AvatarLoading.h"
#include "Main/Support/Common.h"
#include "Main/Support/DisplayName.h"
#include "Main/Support/TextMeasuring.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

namespace {

const kit::Color kMemberGrey = kit::Color::rgb255(108, 108, 108);

} // namespace

void mergeMemberGroups(std::vector<std::shared_ptr<MemberGroup>>& shown, const std::vector<ModelList<MemberModel>>& page)
{
    // Finds the group of that kind or makes it, and is called once per record, so no group is
    // created for a kind without records. The reference it returns points into the shared object,
    // not the vector, and outlives later inserts. If only ordinary members are shown and a level 1
    // record arrives, a leaders' group goes in at the front and the ordinary one moves from
    // section 0 to 1.
    auto groupOf = [&](bool leaders) -> MemberGroup& {
        for (auto& group : shown) {
            if (group && group->leaders == leaders)
                return *group;
        }
        auto group = std::make_shared<MemberGroup>();
        group->leaders = leaders;
        // The leaders' group always heads the list.
        shown.insert(leaders ? shown.begin() : shown.end(), group);
        return *group;
    };
    for (const auto& section : page) {
        for (const auto& member : section) {
            // Null records are dropped. The rest are appended in the order they come, with no
            // check whether the same member is already in the group.
            if (member)
                groupOf(member->memberLevel >= 1).members.push_back(member);
        }
    }
}

// --- MemberCell ------------------------------------------------------------------------------

MemberCell::MemberCell()
    : kit::TableViewCell(kit::TableViewCellStyle::Default, reuseIdentifier)
{
    setSelectionStyle(kit::TableViewCellSelectionStyle::None);
    initSubviews();
}

void MemberCell::initSubviews()
{
    contentView()->setBackgroundColor(kit::Color::white());
    m_avatarImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 42.5, 42.5});
    // Half the side, 21.25, makes the avatar a circle, and clipping is what cuts the picture to
    // it.
    m_avatarImgView->setCornerRadius(42.5 / 2);
    m_avatarImgView->setClipsToBounds(true);
    m_avatarImgView->setContentMode(kit::ContentMode::ScaleAspectFill);
    m_memberLevelButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 45, 18});
    m_memberLevelButton->titleLabel()->setFont(kit::Font::system(12));
    m_memberLevelButton->setCornerRadius(3);
    m_memberLevelButton->setClipsToBounds(true);
    // The tag is a button only for its look; with interaction off it takes no touches.
    m_memberLevelButton->setUserInteractionEnabled(false);
    m_nickNameLabel = std::make_shared<kit::Label>();
    m_nickNameLabel->setTextAlignment(kit::TextAlignment::Left);
    m_nickNameLabel->setFont(kit::Font::system(15));
    m_nickNameLabel->setTextColor(kit::Color::rgb255(50, 50, 50));
    m_silentImgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, 20, 17.5});
    m_silentImgView->setImage(kit::Image::named("jinyan_icon.png"));
    m_silentButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 45, 17});
    m_silentButton->setTitle("禁言中");
    m_silentButton->titleLabel()->setFont(kit::Font::system(12));
    m_silentButton->setTitleColor(kMemberGrey);
    m_silentButton->setBorderWidth(0.5);
    m_silentButton->setBorderColor(kit::Color::black());
    m_silentButton->setCornerRadius(3);
    m_silentButton->setClipsToBounds(true);
    m_silentButton->setUserInteractionEnabled(false);
    m_silentTimeLabel = std::make_shared<kit::Label>(kit::Rect {0, 0, 0, 12});
    m_silentTimeLabel->setTextAlignment(kit::TextAlignment::Right);
    m_silentTimeLabel->setFont(kit::Font::system(12));
    m_silentTimeLabel->setTextColor(kMemberGrey);
    m_bottomLineImgView = std::make_shared<kit::View>(kit::Rect {0, 0, 0, 0.5});
    m_bottomLineImgView->setBackgroundColor(kit::Color::rgb255(228, 228, 228));
    for (auto& v : std::initializer_list<std::shared_ptr<kit::View>> {m_avatarImgView, m_memberLevelButton, m_nickNameLabel, m_silentImgView,
             m_silentButton, m_silentTimeLabel, m_bottomLineImgView})
        contentView()->addSubview(v);
}

void MemberCell::setMemberModel(std::shared_ptr<MemberModel> model)
{
    m_memberModel = std::move(model);
    // The views are filled in layoutSubviews, so without this request a reused cell would go on
    // showing its previous member.
    setNeedsLayout();
}

void MemberCell::layoutSubviews()
{
    kit::TableViewCell::layoutSubviews();
    const double W = bounds().width();
    const double H = bounds().height();
    // Placed before the check for a missing record, so a cell without a member still has its line
    // in position.
    m_bottomLineImgView->setFrame({15, H - 0.5, W - 30, 0.5});
    if (!m_memberModel)
        return;
    const MemberModel& member = *m_memberModel;

    const double avatar = m_avatarImgView->width();
    m_avatarImgView->setFrame({15, (H - avatar) / 2, avatar, avatar});
    showAvatar(*m_avatarImgView, m_avatarUrl, member.avatar);
    m_memberLevelButton->setTitleColor(kit::Color::white());
    m_memberLevelButton->setLeft(m_avatarImgView->right() + 12.5);
    m_memberLevelButton->setTop((H - m_memberLevelButton->height()) / 2);

    m_nickNameLabel->setText(displayName(member.name));
    const double nameHeight = calculationTextSize(m_nickNameLabel->text(), m_nickNameLabel->font()).height;
    // The height is measured from the text just set and is needed for centring: a name 18 high in
    // a 56 high cell starts at (56 - 18) / 2 = 19.
    m_nickNameLabel->setHeight(nameHeight);
    m_nickNameLabel->setTop((H - nameHeight) / 2);

    // Cells are reused, so the three silence views are hidden first and shown again only in the
    // branch that needs them. Otherwise a mark could stay on from the member shown before.
    m_silentImgView->setHidden(true);
    m_silentTimeLabel->setHidden(true);
    m_silentButton->setHidden(true);

    const double tagWidth = m_memberLevelButton->width();
    switch (member.memberLevel) {
    case 2:
    case 1:
        m_memberLevelButton->setHidden(false);
        m_memberLevelButton->setBackgroundColor(member.memberLevel == 2 ? kit::Color::rgb255(254, 156, 1) : kit::Color::rgb255(65, 190, 115));
        m_memberLevelButton->setTitle(member.memberLevel == 2 ? "创始人" : "管理员");
        m_nickNameLabel->setWidth(W - 15 - 12.5 - tagWidth - 10 - 15);
        m_nickNameLabel->setLeft(m_memberLevelButton->right() + 10);
        break;
    case 0:
        m_memberLevelButton->setHidden(true);
        m_nickNameLabel->setLeft(m_avatarImgView->right() + 10);
        // Any value but zero counts as silenced, and only at level 0; leaders never get the marks.
        // In a 320 wide cell the name starts at 15 + 42.5 + 10 = 67.5. When silenced it is 192.5
        // wide and ends at 260, where the 45 wide button begins; otherwise it is 237.5 wide and
        // ends at 305, the right margin.
        if (member.silentTime != 0) {
            m_silentImgView->setHidden(false);
            m_silentTimeLabel->setHidden(false);
            m_silentButton->setHidden(false);
            m_nickNameLabel->setWidth(W - 15 - 10 - avatar - 15 - 45);
            // The icon sits on the avatar's lower right corner, reaching 3 points past its side
            // and 2 below it.
            m_silentImgView->setRight(m_avatarImgView->right() + 3);
            m_silentImgView->setBottom(m_avatarImgView->bottom() + 2);
            m_silentButton->setLeft(W - 15 - m_silentButton->width());
            m_silentButton->setTop(12);
            m_silentTimeLabel->setText(UIUtilTool::convertTimes(member.silentTime));
            // The width comes before the right edge, because the label starts with width 0 and is
            // aligned by its right side.
            m_silentTimeLabel->setWidth(W - 30 - avatar - 12.5);
            m_silentTimeLabel->setTop(m_silentButton->bottom() + 5);
            m_silentTimeLabel->setRight(W - 15);
        } else {
            m_nickNameLabel->setWidth(W - 15 - 10 - avatar - 15);
        }
        break;
    default:
        break;
    }
}

// --- MemberTableView -------------------------------------------------------------------------

MemberTableView::MemberTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : BasePullUpTableView(frame, style)
{
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(true);
    // The cells draw their own bottom lines, so the table's separators are off.
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setBackgroundColor(kit::Color::rgb255(245, 245, 245));
}

std::size_t MemberTableView::numberOfRowsInSection(kit::TableView&, std::size_t section)
{
    auto group = groupAt(section);
    // A section without a group counts as empty.
    return group ? group->members.size() : 0;
}

std::shared_ptr<kit::TableViewCell> MemberTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    auto cell = std::dynamic_pointer_cast<MemberCell>(table.dequeueReusableCell(MemberCell::reuseIdentifier));
    if (!cell)
        cell = std::make_shared<MemberCell>();
    auto group = groupAt(indexPath.section);
    const std::size_t row = indexPath.row;
    cell->setMemberModel(group && row < group->members.size() ? group->members[row] : nullptr);
    // The last row of a group has no line. Comparing row + 1 with the size avoids size - 1, which
    // would wrap around for an unsigned zero. With three members, row 2 hides its line.
    cell->bottomLineImgView()->setHidden(!group || row + 1 == group->members.size());
    return cell;
}

std::string MemberTableView::headerText(std::size_t section) const
{
    auto group = groupAt(section);
    if (group && group->leaders)
        return "创始人、管理员（" + std::to_string(group->members.size()) + "）";
    // This number is the one set from outside, not the rows loaded, so it can be larger than the
    // group while pages are still coming.
    return "主题成员（" + std::to_string(m_memberNum) + "）";
}

std::shared_ptr<kit::View> MemberTableView::viewForHeaderInSection(kit::TableView&, std::size_t section)
{
    const double W = bounds().width();
    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, W, headerHeight});
    header->setBackgroundColor(kit::Color::clear());
    auto label = std::make_shared<kit::Label>(kit::Rect {15, 10, W - 30, 13});
    // A 13 high label at 10 leaves another 10 below it in the 33 high header.
    label->setTextAlignment(kit::TextAlignment::Left);
    label->setFont(kit::Font::system(13));
    label->setTextColor(kit::Color::rgb255(162, 162, 162));
    label->setText(headerText(section));
    header->addSubview(label);
    return header;
}

} // namespace mirel
