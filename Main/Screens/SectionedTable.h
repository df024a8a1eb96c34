#pragma once

#include "Kit/UI/Lists/TableView.h"

#include <cstddef>
#include <memory>
#include <optional>

// The data source and delegate operations of a table that lays out its own sections: the
// counts, the cells and their heights, each section's header and footer, and a row's selection.
// Declared in a table that is its own data source and delegate, and defined in its source file:
//
//     class FeedTable : public kit::TableView, public kit::TableViewDataSource, public kit::TableViewDelegate {
//     public:
//         MIREL_SECTIONED_TABLE_OPERATIONS
//     };
#define MIREL_SECTIONED_TABLE_OPERATIONS                                                                                             \
    std::size_t numberOfSectionsInTableView(kit::TableView&) override;                                                               \
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t section) override;                                                \
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath& indexPath) override;      \
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;                        \
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t section) override;                                   \
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t section) override;                                   \
    std::shared_ptr<kit::View> viewForHeaderInSection(kit::TableView&, std::size_t section) override;                                \
    std::shared_ptr<kit::View> viewForFooterInSection(kit::TableView&, std::size_t section) override;                                \
    void didSelectRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
