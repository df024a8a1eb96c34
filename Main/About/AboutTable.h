#pragma once

#include "Kit/Core/Weak.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Views/View.h"
#include "Main/Support/Common.h"

#include <memory>

namespace mirel {

// The grouped table the about page and the agreements list share: full width, `height` high,
// light grey, no separators, the screen its data source and delegate, with the screen's header
// and footer, put into the screen's view.
template <class Screen>
std::shared_ptr<kit::TableView> makeAboutTable(Screen& screen, double height, std::shared_ptr<kit::View> header,
    std::shared_ptr<kit::View> footer)
{
    auto table = std::make_shared<kit::TableView>(kit::Rect {0, 0, screenWidth(), height}, kit::TableViewStyle::Grouped);
    table->setBackgroundColor(hexColor(0xF5F5F5));
    table->setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    auto self = kit::sharedFrom(&screen);
    table->setDataSource(std::weak_ptr<kit::TableViewDataSource>(self));
    table->setDelegate(std::weak_ptr<kit::TableViewDelegate>(self));
    table->setTableHeaderView(std::move(header));
    table->setTableFooterView(std::move(footer));
    screen.view()->addSubview(table);
    return table;
}

} // namespace mirel
