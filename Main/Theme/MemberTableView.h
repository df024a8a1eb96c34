#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Model/MemberModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Screens/BasePullUpTableView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mirel {

// One group of the member list: the founder with the administrators, or the ordinary members.
struct MemberGroup {
    bool leaders = false;
    ModelList<MemberModel> members;
};

// Adds the groups of a page to the groups shown, by level: founder and administrators (levels
// 2 and 1) join the leaders' group, ordinary members (level 0) the members' group, whichever
// group of the page they came in. The leaders' group stays first; a group is made when its
// first record arrives.
void mergeMemberGroups(std::vector<std::shared_ptr<MemberGroup>>& shown, const std::vector<ModelList<MemberModel>>& page);

// One member: avatar, level tag ("创始人" / "管理员"), name and, for a silenced ordinary member,
// the mute icon, "禁言中" and the time left.
class MemberCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "memberCell";

    MemberCell();
    const char* className() const override { return "MemberCell"; }

    const std::shared_ptr<MemberModel>& memberModel() const { return m_memberModel; }
    void setMemberModel(std::shared_ptr<MemberModel> model);
    void layoutSubviews() override;

    const std::shared_ptr<kit::ImageView>& avatarImgView() const { return m_avatarImgView; }
    const std::shared_ptr<kit::Button>& memberLevelButton() const { return m_memberLevelButton; }
    const std::shared_ptr<kit::Label>& nickNameLabel() const { return m_nickNameLabel; }
    const std::shared_ptr<kit::ImageView>& silentImgView() const { return m_silentImgView; }
    const std::shared_ptr<kit::Label>& silentTimeLabel() const { return m_silentTimeLabel; }
    const std::shared_ptr<kit::Button>& silentButton() const { return m_silentButton; }
    const std::shared_ptr<kit::View>& bottomLineImgView() const { return m_bottomLineImgView; }

private:
    void initSubviews();

    std::shared_ptr<MemberModel> m_memberModel;
    std::shared_ptr<kit::ImageView> m_avatarImgView;
    std::shared_ptr<kit::Button> m_memberLevelButton;
    std::shared_ptr<kit::Label> m_nickNameLabel;
    std::shared_ptr<kit::ImageView> m_silentImgView;
    std::shared_ptr<kit::Label> m_silentTimeLabel;
    std::shared_ptr<kit::Button> m_silentButton;
    std::shared_ptr<kit::View> m_bottomLineImgView;
    std::string m_avatarUrl;
};

// The member list: one section per group of `dataList` (std::shared_ptr<MemberGroup> entries),
// headed by its group's kind: "创始人、管理员（n）" with the group's count, or "主题成员（n）"
// with `memberNum`. Selecting a row does nothing.
class MemberTableView : public BasePullUpTableView {
public:
    static constexpr double rowHeight = 56;
    static constexpr double headerHeight = 33;

    MemberTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "MemberTableView"; }

    std::int64_t memberNum() const { return m_memberNum; }
    void setMemberNum(std::int64_t number) { m_memberNum = number; }
    std::shared_ptr<MemberGroup> groupAt(std::size_t section) const { return dataListItem<MemberGroup>(*m_dataList, section); }
    // The header text of a section.
    std::string headerText(std::size_t section) const;

    std::size_t numberOfSectionsInTableView(kit::TableView&) override { return m_dataList->size(); }
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return rowHeight; }
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t) override { return headerHeight; }
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t) override { return 0.1; }
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::View> viewForFooterInSection(kit::TableView&, std::size_t) override { return std::make_shared<kit::View>(); }

private:
    std::int64_t m_memberNum = 0;
};

} // namespace mirel
