#pragma once

#include "Main/Model/ModelList.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {
class CollectionViewFlowLayout;
class View;
} // namespace kit

namespace mirel {

class CSSegment;

// The pieces shared by the screens that show two template grids under a row of two tabs: the
// 40-point tab row with its hairline, the grids' layout, the switch between them and the refill
// of a grid from its screen's rows.
namespace TwoGridTabs {

// A tab row across the top of `parent`, first tab selected; the screen adds its own target.
std::shared_ptr<CSSegment> addTabs(kit::View& parent, std::vector<std::string> titles);
// The vertical flow layout of either grid.
std::shared_ptr<kit::CollectionViewFlowLayout> gridLayout();
// Shows the grid of the selected tab and hides the other; any other index changes nothing.
void showSelected(const CSSegment& tabs, kit::View& first, kit::View& second);

// The grid takes `rows` as its data and shows them.
template <class Grid, class Model>
void refill(Grid& grid, const ModelList<Model>& rows)
{
    grid.dataList()->assign(rows.begin(), rows.end());
    grid.reloadData();
    grid.doneLoadingTableViewData();
}

} // namespace TwoGridTabs

} // namespace mirel
