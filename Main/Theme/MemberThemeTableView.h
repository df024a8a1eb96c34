#pragma once

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Main/Model/MemberInfoModel.h"
#include "Main/Model/MemberThemeModel.h"
#include "Main/Screens/DataList.h"

#include <memory>
#include <vector>

namespace mirel {

// What a group row tells its table: its header band was tapped.
class MemberThemeCellDelegate {
public:
    virtual ~MemberThemeCellDelegate() = default;
    virtual void cellContentSubviewClickEvent() = 0;
};

// What the summary tells its owner: the members group was tapped (open the member list).
class MemberThemeTableViewDelegate {
public:
    virtual ~MemberThemeTableViewDelegate() = default;
    virtual void tableViewCellClickEvent() = 0;
};

// The founder's row: a large avatar, the name and the "创始人" tag.
class MemberTopCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "memberTopCell";
    MemberTopCell();
    const char* className() const override { return "MemberTopCell"; }
    void setMemberInfoModel(std::shared_ptr<MemberInfoModel> model);
    const std::shared_ptr<MemberInfoModel>& memberInfoModel() const { return m_memberInfoModel; }
    void layoutSubviews() override;

    const std::shared_ptr<kit::Label>& nickNameLabel() const { return m_nickNameLabel; }
    const std::shared_ptr<kit::ImageView>& avatarImgView() const { return m_avatarImgView; }

private:
    std::shared_ptr<kit::ImageView> m_avatarImgView;
    std::shared_ptr<kit::Label> m_nickNameLabel;
    std::shared_ptr<kit::Label> m_memberLevelButton;
    std::shared_ptr<kit::View> m_bottomLineImgView;
    std::shared_ptr<MemberInfoModel> m_memberInfoModel;
    std::string m_avatarAddress;
};

// One group: a header ("管理员（n）" or "成员（n）") over a grid of round avatars with names, four
// to a row. Only the members group's header band is tappable (with its arrow).
class MemberThemeCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "memberThemeCell";
    static constexpr double avatarCellWidth = 78;
    // The width of one member's column: 78, narrowed only on screens too small for four such
    // columns between the margins, where the columns would otherwise lie over each other.
    static double columnWidth();

    MemberThemeCell();
    const char* className() const override { return "MemberThemeCell"; }
    void setMemberThemeModel(std::shared_ptr<MemberThemeModel> model);
    const std::shared_ptr<MemberThemeModel>& memberThemeModel() const { return m_memberThemeModel; }
    void setDelegate(std::weak_ptr<MemberThemeCellDelegate> delegate) { m_delegate = std::move(delegate); }
    void layoutSubviews() override;
    void tapMemberAction();

    // The height of the name of a member as the grid shows it, and of each grid row.
    static double nameHeight(const MemberInfoModel& member);
    static std::vector<double> gridRowHeights(const MemberThemeModel& group);
    // The row height of a group.
    static double groupHeight(const MemberThemeModel& group);

    const std::shared_ptr<kit::Label>& headerLabel() const { return m_headerLabel; }
    const std::shared_ptr<kit::View>& clickBgView() const { return m_clickBgView; }
    const std::shared_ptr<kit::ImageView>& nextImgView() const { return m_nextImgView; }
    const std::shared_ptr<kit::View>& middleContentView() const { return m_middleContentView; }

private:
    void createMemberInfoViews();

    std::shared_ptr<kit::Label> m_headerLabel;
    std::shared_ptr<kit::View> m_topLineImgView;
    std::shared_ptr<kit::View> m_middleLineImgView;
    std::shared_ptr<kit::View> m_middleContentView;
    std::shared_ptr<kit::View> m_bottomLineImgView;
    std::shared_ptr<kit::ImageView> m_nextImgView;
    std::shared_ptr<kit::View> m_clickBgView;
    std::shared_ptr<MemberThemeModel> m_memberThemeModel;
    std::weak_ptr<MemberThemeCellDelegate> m_delegate;
};

// The fourth page of a theme's page: the founder, the founder with the administrators, and the
// members, one section each, from `dataList` (a MemberInfoModel, then two MemberThemeModels).
class MemberThemeTableView : public kit::TableView,
                             public kit::TableViewDataSource,
                             public kit::TableViewDelegate,
                             public MemberThemeCellDelegate {
public:
    MemberThemeTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "MemberThemeTableView"; }

    const DataListPtr& dataList() const { return m_dataList; }
    void setDataList(DataListPtr list) { m_dataList = list ? std::move(list) : std::make_shared<DataList>(); }
    void setEventDelegate(std::weak_ptr<MemberThemeTableViewDelegate> delegate) { m_eventDelegate = std::move(delegate); }

    void cellContentSubviewClickEvent() override;

    std::size_t numberOfSectionsInTableView(kit::TableView&) override { return m_dataList->size(); }
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return 1; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t section) override { return section == 0 ? 0.1 : 10; }
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t) override { return 0.1; }

private:
    DataListPtr m_dataList = std::make_shared<DataList>();
    std::weak_ptr<MemberThemeTableViewDelegate> m_eventDelegate;
};

} // namespace mirel
