#include "Main/Catalogue/TwoGridTabs.h"

#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Support/Common.h"
#include "Main/Widgets/CSSegment.h"

namespace mirel::TwoGridTabs {

std::shared_ptr<CSSegment> addTabs(kit::View& parent, std::vector<std::string> titles)
{
    const double W = screenWidth();
    auto tabs = std::make_shared<CSSegment>(std::move(titles), kit::Rect {0, 0, W, 40}, kit::Color::rgb255(100, 100, 100));
    tabs->setBackgroundColor(kit::Color::white());
    tabs->setLastSelectedIndex(0);
    auto line = std::make_shared<kit::View>(kit::Rect {0, 39.5, W, 0.5});
    line->setBackgroundColor(kit::Color::rgb255(207, 207, 207));
    tabs->addSubview(line);
    parent.addSubview(tabs);
    return tabs;
}

std::shared_ptr<kit::CollectionViewFlowLayout> gridLayout()
{
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->scrollDirection = kit::ScrollDirection::Vertical;
    layout->sectionInset = {0, 15, 0, 15};
    // Three items fill a row with 16-point gaps (the items' width leaves that room). Full rows
    // spread to it by themselves, but the last row keeps the minimum gap: at the default 10 it
    // stood askew under the rows above.
    layout->minimumInteritemSpacing = 16;
    return layout;
}

void showSelected(const CSSegment& tabs, kit::View& first, kit::View& second)
{
    switch (tabs.lastSelectedIndex()) {
    case 0:
        first.setHidden(false);
        second.setHidden(true);
        break;
    case 1:
        first.setHidden(true);
        second.setHidden(false);
        break;
    default:
        break;
    }
}

} // namespace mirel::TwoGridTabs
