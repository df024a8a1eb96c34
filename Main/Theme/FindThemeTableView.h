#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Views/WeakDelegate.h"
#include "Main/Model/FindThemeModel.h"
#include "Main/Screens/DataList.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace mirel {

// The themes whose follow or unfollow request is still out, by theme id: a second tap on such
// a theme's button waits for the first answer instead of sending the request again.
using FollowRequestsOut = std::set<std::int64_t>;

// One theme not followed yet: cover, title, introduction and a follow button whose look is the
// record's `idFollowed`. The button follows or unfollows through the server (whose request tells
// the square's theme lists after each success).
class FindThemeTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "findThemeTableViewCellId";
    static constexpr const char* followedTitle = "已关注";
    static constexpr const char* followTitle = "关注";

    FindThemeTableViewCell(kit::TableViewCellStyle style, const std::string& identifier);
    const char* className() const override { return "FindThemeTableViewCell"; }

    const std::shared_ptr<FindThemeModel>& findModel() const { return m_findModel; }
    void setFindModel(std::shared_ptr<FindThemeModel> model);
    // The requests out for the table the cell belongs to.
    void setRequestsOut(std::shared_ptr<FollowRequestsOut> out) { m_requestsOut = std::move(out); }
    void layoutSubviews() override;
    void followButtonClick();

    const std::shared_ptr<kit::ImageView>& avatarImageView() const { return m_avatarImageView; }
    const std::shared_ptr<kit::Label>& themeTitleLabel() const { return m_themeTitleLabel; }
    const std::shared_ptr<kit::Label>& themeConmentLabel() const { return m_themeConmentLabel; }
    const std::shared_ptr<kit::Button>& followButton() const { return m_followButton; }

private:
    void initSubViews();
    void showFollowState();

    std::shared_ptr<FindThemeModel> m_findModel;
    std::shared_ptr<FollowRequestsOut> m_requestsOut = std::make_shared<FollowRequestsOut>();
    std::shared_ptr<kit::ImageView> m_avatarImageView;
    std::shared_ptr<kit::Label> m_themeTitleLabel;
    std::shared_ptr<kit::Label> m_themeConmentLabel;
    std::shared_ptr<kit::Button> m_followButton;
    std::string m_avatarUrl;
};

class FindThemeTableViewDelegate {
public:
    virtual ~FindThemeTableViewDelegate() = default;
    // The entry to apply for running a theme.
    virtual void pushUpViewController() = 0;
};

// The table of the find-themes screen: one section per theme of `dataList`
// (std::shared_ptr<FindThemeModel> entries, in reply order); the first section's header holds
// "我要开通主题". A tap on a theme opens its page.
class FindThemeTableView : public kit::TableView, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    static constexpr double rowHeight = 95;
    static constexpr double firstHeaderHeight = 44;
    static constexpr std::int64_t establishButtonTag = 6106;

    FindThemeTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "FindThemeTableView"; }

    const DataListPtr& dataList() const { return m_dataList; }
    void setDataList(DataListPtr list) { m_dataList = list ? std::move(list) : std::make_shared<DataList>(); }
    void setFindThemeTableViewDelegate(std::weak_ptr<FindThemeTableViewDelegate> delegate) { m_delegate.set(std::move(delegate)); }
    void establishTheme();

    std::size_t numberOfSectionsInTableView(kit::TableView&) override { return m_dataList->size(); }
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return 1; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override { return rowHeight; }
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t section) override;
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t) override;
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::View> viewForFooterInSection(kit::TableView&, std::size_t) override { return std::make_shared<kit::View>(); }
    void didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;

private:
    DataListPtr m_dataList = std::make_shared<DataList>();
    kit::WeakDelegate<FindThemeTableViewDelegate> m_delegate;
    std::shared_ptr<FollowRequestsOut> m_requestsOut = std::make_shared<FollowRequestsOut>();
};

} // namespace mirel
