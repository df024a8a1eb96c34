#pragma once

#include "Kit/UI/IndexPath.h"
#include "Kit/UI/ScrollViewDelegate.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace kit {

class TableView;
class TableViewCell;
class View;

// Where a table gets its rows. Only the row count and the cells must be answered.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual std::size_t numberOfSectionsInTableView(TableView&) { return 1; }
    virtual std::size_t numberOfRowsInSection(TableView&, std::size_t section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath& indexPath) = 0;
};

// Sizes, section decorations and selection. A height left unanswered (nothing) is the table's
// own; a section header or footer height of 0 also means the table's own (so a section that
// wants none asks for a tiny height such as 0.1).
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView&, const IndexPath&) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, std::size_t) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, std::size_t) { return std::nullopt; }
    // Asked each time the section's header or footer comes into view.
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, std::size_t) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, std::size_t) { return nullptr; }
    virtual void willDisplayCell(TableView&, TableViewCell&, const IndexPath&) {}
    // A cell has left the table (scrolled away, reloaded or removed) and waits for reuse; the
    // index path is the row it showed.
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, const IndexPath&) {}
    virtual bool shouldHighlightRowAtIndexPath(TableView&, const IndexPath&) { return true; }
    // Answer another row to select that one instead, or nothing to select none.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) { return indexPath; }
    virtual void didSelectRowAtIndexPath(TableView&, const IndexPath&) {}
    virtual void didDeselectRowAtIndexPath(TableView&, const IndexPath&) {}
};

} // namespace kit
