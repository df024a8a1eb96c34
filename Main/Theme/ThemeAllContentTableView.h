#pragma once

#include "Main/Model/PostListModel.h"
#include "Main/Model/ThemeTopModel.h"
#include "Main/Screens/BaseTableView.h"
#include "Main/Theme/ThemeTopCell.h"

#include <cstdint>
#include <string>

namespace mirel {

// A theme's all-posts list: its `dataList` holds the theme's head (std::shared_ptr<ThemeTopModel>)
// first when the first page brought one, then the posts (std::shared_ptr<PostListModel>), one
// per section. The theme page feeds it; the list shows, measures and opens. Posts open in the
// theme the list belongs to (`setTheme`), since the theme's own posts do not carry it.
class ThemeAllContentTableView : public BaseTableView, public ThemeTopCellDelegate {
public:
    ThemeAllContentTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "ThemeAllContentTableView"; }

    void setTheme(std::int64_t themeId, std::string title)
    {
        m_themeId = themeId;
        m_themeTitle = std::move(title);
    }

    // The head row's height at list width `width` for its folding.
    static double headRowHeight(const ThemeTopModel& head, double width);

    std::shared_ptr<PostListModel> postAt(std::size_t section) const { return dataListItem<PostListModel>(*m_dataList, section); }
    std::shared_ptr<ThemeTopModel> headAt(std::size_t section) const { return dataListItem<ThemeTopModel>(*m_dataList, section); }

    std::size_t numberOfSectionsInTableView(kit::TableView&) override { return m_dataList->size(); }
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return m_dataList->empty() ? 0 : 1; }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t) override { return 9; }
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t section) override { return section == 0 ? 0.1 : 1; }
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView&, std::size_t) override { return std::make_shared<kit::View>(); }
    std::shared_ptr<kit::View> viewForFooterInSection(kit::TableView&, std::size_t) override { return std::make_shared<kit::View>(); }
    void didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;

    void refreshSectionViewFlexAction() override { reloadData(); }

private:
    std::int64_t m_themeId = 0;
    std::string m_themeTitle;
};

} // namespace mirel
