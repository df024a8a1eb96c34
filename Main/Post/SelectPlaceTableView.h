#pragma once

#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Lists/TableViewDelegate.h"
#include "Main/Model/FindThemeModel.h"
#include "Main/Post/SelectPlaceTableViewCell.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace mirel {

// The board chooser inside the new-post screen's board popup: the square alone in a first
// section, the followed themes in a second, each row with the board's picture and title and a
// check mark on the current board. A tap on a row tells the owner and moves the check mark. It
// makes no request: the owner fills `dataList`.
class SelectPlaceTableView : public kit::TableView,
                             public kit::TableViewDataSource,
                             public kit::TableViewDelegate,
                             public SelectPlaceTableViewCellDelegate {
public:
    static constexpr const char* squareTitle = "大杂烩";
    static constexpr std::int64_t squareId = 1;

    SelectPlaceTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "SelectPlaceTableView"; }

    std::vector<FindThemeModel> dataList;
    std::int64_t curSelectThemeId = squareId;
    std::weak_ptr<SelectPlaceTableViewDelegate> selectPlaceTableViewDelegate;

    // The text of a section's header.
    std::string headerText(std::size_t section) const;

    using kit::TableView::cellForRowAtIndexPath;
    using kit::TableView::numberOfRowsInSection;
    std::size_t numberOfSectionsInTableView(kit::TableView&) override { return 2; }
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t section) override { return section == 0 ? 1 : dataList.size(); }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t) override { return 26; }
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t) override { return 0.1; }
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::View> viewForFooterInSection(kit::TableView&, std::size_t) override;

    void bbsSelectButtonClickWithThemeId(std::int64_t themeId, SelectPlaceTableViewCell& cell) override;
};

} // namespace mirel
