#pragma once

#include "Kit/UI/IndexPath.h"
#include "Kit/UI/ReusePool.h"
#include "Kit/UI/ScrollView.h"
#include "Kit/UI/TableViewCell.h"
#include "Kit/UI/TableViewDelegate.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kit {

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { None, Fade, Right, Left, Top, Bottom, Middle, Automatic };
enum class TableViewCellSeparatorStyle { None, SingleLine };

// A vertical list of sections of rows. The data source gives counts and cells, the delegate
// heights, section headers and footers, and hears of selection.
//
// Heights are asked for every row when the data is (re)loaded, so the content size is known at
// once; cells are asked only for the rows that come into view, and only those cells exist as
// subviews: a cell scrolled out of sight goes to the reuse pool of its identifier. Plain tables
// keep the header of the top section pinned to the top while its rows scroll under it;
// grouped tables scroll their headers with the rows and have a grey background.
class TableView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;

    static constexpr double defaultRowHeight = 44;
    static constexpr double defaultGroupedSectionHeaderHeight = 18;
    static constexpr double defaultGroupedSectionFooterHeight = 18;

    explicit TableView(const Rect& frame, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;

    const char* className() const override { return "TableView"; }
    TableViewStyle style() const { return m_style; }

    void setDataSource(std::weak_ptr<TableViewDataSource> dataSource);
    std::shared_ptr<TableViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDelegate(std::weak_ptr<TableViewDelegate> delegate);
    std::shared_ptr<TableViewDelegate> tableDelegate() const { return m_tableDelegate.lock(); }

    // Sizes and look.
    double rowHeight() const { return m_rowHeight; }
    void setRowHeight(double height);
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height);
    double sectionFooterHeight() const { return m_sectionFooterHeight; }
    void setSectionFooterHeight(double height);
    TableViewCellSeparatorStyle separatorStyle() const { return m_separatorStyle; }
    void setSeparatorStyle(TableViewCellSeparatorStyle style);
    Color separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const Color& color);
    double separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(double left);

    // A view above the first section and one below the last, as wide as the table, as high as
    // their own frames when set.
    std::shared_ptr<View> tableHeaderView() const { return m_tableHeaderView; }
    void setTableHeaderView(std::shared_ptr<View> view);
    std::shared_ptr<View> tableFooterView() const { return m_tableFooterView; }
    void setTableFooterView(std::shared_ptr<View> view);

    // Reuse.
    void registerClass(const std::string& reuseIdentifier, CellFactory factory);
    template <class Cell>
    void registerClass(const std::string& reuseIdentifier)
    {
        registerClass(reuseIdentifier, [](const std::string& id) { return std::make_shared<Cell>(TableViewCellStyle::Default, id); });
    }
    // Cells of this identifier come from the interface file of that name (see kit::Nib).
    void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
    // A waiting cell of the identifier, or none.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);
    // A waiting cell or a new one from the registered class; an unregistered identifier gets a
    // plain default cell (and a message on stderr) rather than nothing.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath);

    // Data.
    void reloadData();
    // Asks again for the counts and heights of all sections and for the cells and decorations
    // of these ones; indexes out of range are ignored.
    void reloadSections(const std::vector<std::size_t>& sections, TableViewRowAnimation animation = TableViewRowAnimation::None);
    std::size_t numberOfSections();
    std::size_t numberOfRowsInSection(std::size_t section);

    // Row insertions. The data source already holds the new rows; the paths are where they now
    // stand. Between beginUpdates and endUpdates (which nest) insertions wait and are applied
    // together at the outermost end: the rows on screen keep their cells and move along, and
    // with Fade (or any animation but None) the new rows fade in over rowAnimationDuration.
    static constexpr double rowAnimationDuration = 0.25;
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation);

    // Geometry, in content coordinates.
    Rect rectForSection(std::size_t section);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    Rect rectForHeaderInSection(std::size_t section);
    Rect rectForFooterInSection(std::size_t section);
    std::optional<IndexPath> indexPathForRowAtPoint(Point point);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);

    // What is on screen.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // The cell of a row in view, or none.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& indexPath);
    std::shared_ptr<View> headerViewForSection(std::size_t section);
    std::shared_ptr<View> footerViewForSection(std::size_t section);

    // Scrolling and selection. A row out of range is ignored.
    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;

    void layoutSubviews() override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // For tables that are their own data source and delegate.
    template <class Self>
    void useOwnDataSourceAndDelegate(Self* self)
    {
        m_dataSource.setSelf(static_cast<const View*>(this), static_cast<TableViewDataSource*>(self));
        m_tableDelegate.setSelf(static_cast<const View*>(this), static_cast<TableViewDelegate*>(self));
        useOwnDelegate(static_cast<TableViewDelegate*>(self));
    }
    void boundsSizeDidChange(Size oldSize) override;

private:
    struct Section {
        double top = 0;
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowTops; // from the section's top; one more than rows (the end)
        double height() const { return headerHeight + rowTops.back() + footerHeight; }
        std::size_t rows() const { return rowTops.size() - 1; }
    };

    void loadGeometry();
    void ensureLoaded();
    // Where the last section ends (below the table header when there are none): the top of the
    // table footer.
    double sectionsEnd() const;
    void updateContentSize();
    void tile();
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    // recycle, then the delegate's didEndDisplayingCell.
    void endDisplaying(const IndexPath& indexPath, const std::shared_ptr<TableViewCell>& cell);
    void applyInsertions();
    void placeTableHeaderAndFooter();
    void tileSectionViews(const Rect& visible, std::size_t first, std::size_t last, bool footers);
    std::pair<std::size_t, std::size_t> visibleSections(const Rect& visible) const;
    bool isValid(const IndexPath& indexPath);
    std::optional<IndexPath> rowForTouch(const TouchSet& touches);
    void selectFromTouch(const IndexPath& indexPath);
    void applySelection(TableViewCell& cell, const IndexPath& indexPath);

    TableViewStyle m_style;
    WeakDelegate<TableViewDataSource> m_dataSource;
    WeakDelegate<TableViewDelegate> m_tableDelegate;

    double m_rowHeight = defaultRowHeight;
    double m_sectionHeaderHeight;
    double m_sectionFooterHeight;
    TableViewCellSeparatorStyle m_separatorStyle = TableViewCellSeparatorStyle::SingleLine;
    Color m_separatorColor = Color::rgb255(200, 199, 204);
    double m_separatorInset = 15;
    std::shared_ptr<View> m_tableHeaderView;
    std::shared_ptr<View> m_tableFooterView;

    std::vector<Section> m_sections;
    bool m_loaded = false;
    bool m_tiling = false;
    std::uint64_t m_generation = 0; // bumped by every load of counts and heights
    std::map<IndexPath, std::shared_ptr<TableViewCell>> m_visibleCells;
    std::map<std::size_t, std::shared_ptr<View>> m_visibleHeaders;
    std::map<std::size_t, std::shared_ptr<View>> m_visibleFooters;
    ReusePool<TableViewCell> m_cellPool;

    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    std::set<IndexPath> m_selected;
    std::optional<IndexPath> m_touchedRow;
    std::uint64_t m_highlightTimer = 0;

    int m_updateDepth = 0;
    std::vector<IndexPath> m_pendingInserts;
    bool m_pendingFade = false;
    std::set<IndexPath> m_fadingIn; // inserted rows whose cells fade in when they are made
};

using TableViewPtr = std::shared_ptr<TableView>;

} // namespace kit
