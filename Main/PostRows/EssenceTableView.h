#pragma once

#include "Main/Model/PostListModel.h"
#include "Main/Screens/BaseTableView.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mirel {

// A paged post list, one post per section in AllContentCell rows, that a theme's page embeds
// for its essence posts and feeds itself: `dataList` holds std::shared_ptr<PostListModel>
// entries (replaced for a first page, appended to for a further one). A tap opens the post by
// its kind through openPost; a duel on a theme's page (`isfromWhere` 1) also sends
// "theme_detail_hot_click". The list makes no request.
class EssenceTableView : public BaseTableView {
public:
    EssenceTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "EssenceTableView"; }

    int isfromWhere() const { return m_isfromWhere; }
    void setIsfromWhere(int from) { m_isfromWhere = from; }
    // The theme a discussion opens in; a theme's page sets its own, since its posts do not
    // carry it. Unset: the post's own theme.
    void setThemeForDiscussions(std::int64_t themeId, std::string title)
    {
        m_themeId = themeId;
        m_themeTitle = std::move(title);
    }

    std::size_t numberOfSectionsInTableView(kit::TableView&) override { return m_dataList->size(); }
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return m_dataList->empty() ? 0 : 1; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t section) override { return section == 0 ? 0.1 : 9; }
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t section) override { return section == 0 ? 0.1 : 1; }
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView&, std::size_t) override { return std::make_shared<kit::View>(); }
    std::shared_ptr<kit::View> viewForFooterInSection(kit::TableView&, std::size_t) override { return std::make_shared<kit::View>(); }
    void didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;

private:
    int m_isfromWhere = 0;
    std::optional<std::int64_t> m_themeId;
    std::optional<std::string> m_themeTitle;
};

} // namespace mirel
