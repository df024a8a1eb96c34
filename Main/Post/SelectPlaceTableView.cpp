/*
 * Acts as its own data source and delegate, turning the fixed square entry and dataList into rows
 * with one current board. Each row gets a freshly built model and a weak link back to the list. A
 * tapped row calls the list, which records the board in curSelectThemeId, moves the visible check
 * mark and then tells its owner.
 */
#include "Main/Post/SelectPlaceTableView.h"

#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Label.h"
#include "Main/Support/Common.h"

namespace mirel {

SelectPlaceTableView::SelectPlaceTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : kit::TableView(frame, style)
{
    useOwnDataSourceAndDelegate(this);
    registerClass<SelectPlaceTableViewCell>(SelectPlaceTableViewCell::reuseIdentifier);
    setBackgroundColor(kit::Color::white());
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setShowsVerticalScrollIndicator(false);
    setShowsHorizontalScrollIndicator(false);
}

std::string SelectPlaceTableView::headerText(std::size_t section) const
{
    if (section == 0)
        return squareTitle;
    return std::string("我关注的主题(") + std::to_string(dataList.size()) + ")";
}

std::shared_ptr<kit::TableViewCell> SelectPlaceTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath)
{
    // The static cast holds because the constructor registers this cell class under the same
    // identifier.
    auto cell = std::static_pointer_cast<SelectPlaceTableViewCell>(table.dequeueReusableCell(SelectPlaceTableViewCell::reuseIdentifier, indexPath));
    SelectPlaceModel model;
    // A theme row past the end of dataList falls through both branches and gets the default model:
    // no title, theme id 0 and no check mark.
    if (indexPath.section == 0) {
        model.titleStr = squareTitle;
        model.themeId = squareId;
        model.select = curSelectThemeId == squareId;
    } else if (indexPath.row < dataList.size()) {
        const FindThemeModel& theme = dataList[indexPath.row];
        model.titleStr = theme.title;
        model.bbsImageUrl = theme.cover;
        model.themeId = theme.themeid;
        model.select = theme.themeid == curSelectThemeId;
    }
    cell->setSelectBbsModel(std::move(model));
    cell->selectPlaceTableViewCellDelegate = std::weak_ptr<SelectPlaceTableViewCellDelegate>(kit::weakFrom(this));
    // The row's layout pass picks the square or theme arrangement from this number, so it must be
    // set for each reuse.
    cell->sectionIndex = static_cast<unsigned>(indexPath.section);
    return cell;
}

std::optional<double> SelectPlaceTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath)
{
    // Both heights centre the 42-point picture: 10 + 42 + 10 = 62 for the square, 5 + 42 + 5 = 52
    // for a theme.
    return indexPath.section == 0 ? 62 : 52;
}

std::shared_ptr<kit::View> SelectPlaceTableView::viewForHeaderInSection(kit::TableView&, std::size_t section)
{
    auto header = std::make_shared<kit::View>(kit::Rect {0, 0, bounds().width(), 26});
    header->setBackgroundColor(hexColor(0xF2F2F2));
    auto label = std::make_shared<kit::Label>(kit::Rect {25, 0, 200, 26});
    label->setFont(kit::Font::system(14));
    label->setTextColor(hexColor(0x646464));
    label->setText(headerText(section));
    header->addSubview(label);
    return header;
}

std::shared_ptr<kit::View> SelectPlaceTableView::viewForFooterInSection(kit::TableView&, std::size_t)
{
    return std::make_shared<kit::View>();
}

void SelectPlaceTableView::bbsSelectButtonClickWithThemeId(std::int64_t themeId, SelectPlaceTableViewCell& cell)
{
    auto owner = selectPlaceTableViewDelegate.lock();
    // Without an owner the tap is dropped whole, and the check mark stays where it was.
    if (!owner)
        return;
    // The cell may be rebuilt by the owner's handling: the mark moves first.
    curSelectThemeId = themeId;
    // Only rows on screen need changing by hand. A row built later takes its mark from
    // curSelectThemeId in cellForRowAtIndexPath.
    for (const auto& visible : visibleCells()) {
        if (auto row = std::dynamic_pointer_cast<SelectPlaceTableViewCell>(visible))
            row->setCheckMarkShown(row.get() == &cell);
    }
    owner->bbsSelectButtonClickWithThemeId(themeId, cell);
}

} // namespace mirel
