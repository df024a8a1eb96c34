/*
 * Shows sections of rows in a scroll view and holds cells only for the rows in sight. loadGeometry
 * asks the data source and delegate for counts and heights and stores section tops and row
 * offsets; tile, run from layoutSubviews, searches these for the visible rows, recycles cells that
 * left and asks for missing ones. Changes that affect heights clear m_loaded, and queries load the
 * geometry again on demand. Each load raises m_generation, by which a tiling pass notices that a
 * callback replaced the geometry under it. Selection is kept by index path in m_selected, apart
 * from the cells.
 */
#include "Kit/UI/TableView.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Nib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kit {

namespace {
// A touch that ends or is cancelled before this delay has passed never highlights its row.
constexpr double kHighlightDelay = 0.1;

// Zero is kept, so a delegate can collapse a row; a missing, negative, infinite or NaN answer
// takes the fallback.
double validHeight(std::optional<double> h, double fallback)
{
    if (!h || !std::isfinite(*h) || *h < 0)
        return fallback;
    return *h;
}

// A section header's or footer's height: zero (or nonsense) means the table's own height.
double sectionDecorationHeight(std::optional<double> answer, double fallback)
{
    if (answer && std::isfinite(*answer) && *answer > 0)
        return *answer;
    return fallback;
}
} // namespace

TableView::TableView(const Rect& frame, TableViewStyle style)
    : ScrollView(frame)
    , m_style(style)
{
    bool grouped = style == TableViewStyle::Grouped;
    // With zero heights, tileSectionViews skips a plain table's section headers and footers until
    // a setter or the delegate gives a positive height.
    m_sectionHeaderHeight = grouped ? defaultGroupedSectionHeaderHeight : 0;
    m_sectionFooterHeight = grouped ? defaultGroupedSectionFooterHeight : 0;
    setBackgroundColor(grouped ? Color::rgb255(239, 239, 244) : Color::white());
    // Lists bounce even when their rows do not fill them.
    setAlwaysBounceVertical(true);
}

TableView::~TableView()
{
    if (m_highlightTimer)
        RunLoop::main().cancelTimer(m_highlightTimer);
}

void TableView::setDataSource(std::weak_ptr<TableViewDataSource> dataSource)
{
    m_dataSource.set(std::move(dataSource));
    // This only marks the geometry as stale. The data source is asked at the next layout or query,
    // so several setters in a row cost one load.
    m_loaded = false;
    setNeedsLayout();
}

void TableView::setDelegate(std::weak_ptr<TableViewDelegate> delegate)
{
    // Has to come before the move below, which empties `delegate`. The scroll view gets the same
    // object under its base type, so one delegate serves both.
    std::weak_ptr<ScrollViewDelegate> scrollDelegate = delegate.lock();
    m_tableDelegate.set(std::move(delegate));
    ScrollView::setDelegate(scrollDelegate);
    m_loaded = false;
    setNeedsLayout();
}

void TableView::setRowHeight(double height)
{
    m_rowHeight = std::max(0.0, height);
    m_loaded = false;
    setNeedsLayout();
}

void TableView::setSectionHeaderHeight(double height)
{
    m_sectionHeaderHeight = std::max(0.0, height);
    m_loaded = false;
    setNeedsLayout();
}

void TableView::setSectionFooterHeight(double height)
{
    m_sectionFooterHeight = std::max(0.0, height);
    m_loaded = false;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle style)
{
    m_separatorStyle = style;
    // Separators do not change any height, so the geometry stays loaded; the next tile hands the
    // new values to the visible cells through applySelection.
    setNeedsLayout();
}

void TableView::setSeparatorColor(const Color& color)
{
    m_separatorColor = color;
    setNeedsLayout();
}

void TableView::setSeparatorInset(double left)
{
    m_separatorInset = left;
    setNeedsLayout();
}

void TableView::setTableHeaderView(std::shared_ptr<View> view)
{
    replaceSlotSubview(m_tableHeaderView, std::move(view), [this](const std::shared_ptr<View>& v) { insertSubview(v, 0); });
    // The header's height is where the first section starts, so every section top has to be
    // computed again.
    m_loaded = false;
    setNeedsLayout();
}

void TableView::setTableFooterView(std::shared_ptr<View> view)
{
    replaceSlotSubview(m_tableFooterView, std::move(view), [this](const std::shared_ptr<View>& v) { insertSubview(v, 0); });
    m_loaded = false;
    setNeedsLayout();
}

// MARK: Reuse

namespace {
// Section headers and footers come from the delegate each time and are not reused.
void removeSectionView(const std::shared_ptr<View>& view)
{
    // The entry is null when the delegate gave no view for that section.
    if (view)
        view->removeFromSuperview();
}
} // namespace

void TableView::registerClass(const std::string& reuseIdentifier, CellFactory factory)
{
    m_cellPool.registerFactory(reuseIdentifier, std::move(factory));
}

void TableView::registerNib(const std::string& nibName, const std::string& reuseIdentifier)
{
    registerClass(reuseIdentifier, [nibName](const std::string& id) {
        auto cell = Nib::loadFirst<TableViewCell>(nibName);
        // recycle files a cell under the identifier the cell itself carries, so without this a
        // cell from the nib might not be found again under its key.
        if (cell)
            cell->setReuseIdentifier(id);
        return cell;
    });
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier)
{
    // Null when nothing waits, even if a factory is registered; the caller then makes its own
    // cell.
    return m_cellPool.takeWaiting(reuseIdentifier);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath&)
{
    auto cell = m_cellPool.dequeue(reuseIdentifier, "cell");
    // This overload always gives a cell. The plain one carries the identifier too, so it can wait
    // in the pool like the others.
    if (!cell)
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, reuseIdentifier);
    return cell;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell)
{
    cell->removeFromSuperview();
    // The highlight is cleared here because tile does not set it. Selection needs no reset, since
    // applySelection sets it whenever the cell is placed again.
    cell->setHighlighted(false, false);
    m_cellPool.enqueue(cell->reuseIdentifier(), cell);
}

void TableView::endDisplaying(const IndexPath& ip, const std::shared_ptr<TableViewCell>& cell)
{
    recycle(cell);
    if (auto del = tableDelegate())
        del->didEndDisplayingCell(*this, *cell, ip);
}

// MARK: Data and geometry

void TableView::beginUpdates()
{
    ++m_updateDepth;
}

void TableView::endUpdates()
{
    // Pairs may nest and only the outermost end applies the inserts. An end without a begin is
    // ignored, which keeps the depth from going below zero.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0)
        applyInsertions();
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& indexPaths, TableViewRowAnimation animation)
{
    m_pendingInserts.insert(m_pendingInserts.end(), indexPaths.begin(), indexPaths.end());
    // One animated insert makes the whole batch fade in, including rows added with None.
    m_pendingFade = m_pendingFade || animation != TableViewRowAnimation::None;
    if (m_updateDepth == 0)
        applyInsertions();
}

// Shifts everything that is stored by index path past the new rows, then reads the geometry again.
// The data source must already count the new rows when this runs, since loadGeometry takes the
// counts from it.
void TableView::applyInsertions()
{
    // Callbacks below may drop the last outside reference to the table; this one keeps it alive
    // until the method returns.
    std::shared_ptr<View> keep = weak_from_this().lock();
    std::vector<IndexPath> inserted = std::move(m_pendingInserts);
    m_pendingInserts.clear();
    bool fade = std::exchange(m_pendingFade, false);
    if (inserted.empty())
        return;
    // The shift below needs ascending paths without duplicates. With rows 1 and 3 inserted, old
    // row 2 goes to 3 and then to 4, its right place; taking 3 first would leave it at 3, on top
    // of a new row. A duplicate would shift rows twice.
    std::sort(inserted.begin(), inserted.end());
    inserted.erase(std::unique(inserted.begin(), inserted.end()), inserted.end());
    // Where an old row stands once the new ones (given at their final places) are in.
    auto moved = [&](IndexPath ip) {
        for (const auto& in : inserted) {
            if (in.section == ip.section && in.row <= ip.row)
                ++ip.row;
        }
        return ip;
    };
    // Only the keys change. The next tile finds the same cells under their new paths and just
    // moves them, without asking the data source.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> shown;
    for (auto& [ip, cell] : m_visibleCells)
        shown[moved(ip)] = cell;
    m_visibleCells = std::move(shown);
    std::set<IndexPath> selected;
    for (const auto& ip : m_selected)
        selected.insert(moved(ip));
    m_selected = std::move(selected);
    std::set<IndexPath> fading;
    for (const auto& ip : m_fadingIn)
        fading.insert(moved(ip));
    m_fadingIn = std::move(fading);
    // An entry stays until tile first makes a cell for that row, so an inserted row that is out of
    // sight fades in when it is scrolled to.
    if (fade)
        m_fadingIn.insert(inserted.begin(), inserted.end());
    loadGeometry();
    recycleShownIf(m_visibleCells, [&](const IndexPath& ip) { return !isValid(ip); },
        [this](const IndexPath& ip, auto& cell) { endDisplaying(ip, cell); });
    setNeedsLayout();
}

void TableView::loadGeometry()
{
    std::shared_ptr<View> keep = weak_from_this().lock();
    m_sections.clear();
    auto ds = dataSource();
    auto del = tableDelegate();
    // Without a data source the count is 0, so the loop below never reaches its use of `ds`.
    std::size_t count = ds ? ds->numberOfSectionsInTableView(*this) : 0;
    double y = m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    m_sections.reserve(count);
    for (std::size_t s = 0; s < count; ++s) {
        Section sec;
        sec.top = y;
        sec.headerHeight = sectionDecorationHeight(del ? del->heightForHeaderInSection(*this, s) : std::nullopt, m_sectionHeaderHeight);
        std::size_t rows = ds->numberOfRowsInSection(*this, s);
        // One entry more than there are rows: offsets from the end of the section header, closed
        // by the total. Three rows of 44 give 0, 44, 88, 132, so a row's height is the next entry
        // minus its own, for the last row too.
        sec.rowTops.reserve(rows + 1);
        double r = 0;
        for (std::size_t i = 0; i < rows; ++i) {
            sec.rowTops.push_back(r);
            r += validHeight(del ? del->heightForRowAtIndexPath(*this, {s, i}) : std::nullopt, m_rowHeight);
        }
        sec.rowTops.push_back(r);
        sec.footerHeight = sectionDecorationHeight(del ? del->heightForFooterInSection(*this, s) : std::nullopt, m_sectionFooterHeight);
        y += sec.height();
        m_sections.push_back(std::move(sec));
    }
    m_loaded = true;
    // Tells a running tile or tileSectionViews that the sections it was walking through have been
    // replaced.
    ++m_generation;
    updateContentSize();
}

void TableView::ensureLoaded()
{
    if (!m_loaded)
        loadGeometry();
}

double TableView::sectionsEnd() const
{
    if (m_sections.empty())
        return m_tableHeaderView ? m_tableHeaderView->frame().height() : 0;
    return m_sections.back().top + m_sections.back().height();
}

void TableView::updateContentSize()
{
    // The footer is not part of any section; its height is added after the last one, where
    // placeTableHeaderAndFooter puts it.
    double h = sectionsEnd();
    if (m_tableFooterView)
        h += m_tableFooterView->frame().height();
    setContentSize({bounds().width(), h});
}

void TableView::reloadData()
{
    std::shared_ptr<View> keep = weak_from_this().lock();
    // The loop runs over a local map, so a delegate that causes a layout from its callback can
    // fill m_visibleCells without disturbing it.
    auto shown = std::move(m_visibleCells);
    m_visibleCells.clear();
    m_fadingIn.clear();
    for (auto& [ip, cell] : shown)
        endDisplaying(ip, cell);
    for (auto* views : {&m_visibleHeaders, &m_visibleFooters})
        recycleShownIf(*views, [](std::size_t) { return true; }, removeSectionView);
    // A full reload forgets the selection, while applyInsertions shifts it and reloadSections
    // drops it for the named sections only.
    m_selected.clear();
    m_touchedRow.reset();
    loadGeometry();
    setNeedsLayout();
}

// Drops the cells, headers, footers and selection of the named sections, so the next tile asks for
// them anew. Counts and heights are still read again for the whole table. Unknown sections are
// skipped, duplicates count once, and the animation is not used.
void TableView::reloadSections(const std::vector<std::size_t>& sections, TableViewRowAnimation)
{
    std::shared_ptr<View> keep = weak_from_this().lock();
    ensureLoaded();
    std::set<std::size_t> reload;
    for (auto s : sections)
        if (s < m_sections.size())
            reload.insert(s);
    recycleShownIf(m_visibleCells, [&](const IndexPath& ip) { return reload.contains(ip.section); }, [this](const IndexPath& ip, auto& cell) { endDisplaying(ip, cell); });
    for (auto* views : {&m_visibleHeaders, &m_visibleFooters})
        recycleShownIf(*views, [&](std::size_t section) { return reload.contains(section); }, removeSectionView);
    std::erase_if(m_selected, [&](const IndexPath& ip) { return reload.contains(ip.section); });
    loadGeometry();
    // Rows of other sections may have moved, or gone if the counts changed.
    recycleShownIf(m_visibleCells, [&](const IndexPath& ip) { return !isValid(ip); }, [this](const IndexPath& ip, auto& cell) { endDisplaying(ip, cell); });
    setNeedsLayout();
}

std::size_t TableView::numberOfSections()
{
    ensureLoaded();
    return m_sections.size();
}

std::size_t TableView::numberOfRowsInSection(std::size_t section)
{
    ensureLoaded();
    return section < m_sections.size() ? m_sections[section].rows() : 0;
}

// Loads stale geometry first, so even this check can call into the data source and delegate.
bool TableView::isValid(const IndexPath& ip)
{
    ensureLoaded();
    return ip.section < m_sections.size() && ip.row < m_sections[ip.section].rows();
}

Rect TableView::rectForSection(std::size_t section)
{
    ensureLoaded();
    if (section >= m_sections.size())
        return {};
    auto& s = m_sections[section];
    return {0, s.top, bounds().width(), s.height()};
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip)
{
    if (!isValid(ip))
        return {};
    auto& s = m_sections[ip.section];
    // With a section top of 100, a header of 28 and rows of 44, row 2 starts at 100 + 28 + 88 =
    // 216.
    double top = s.top + s.headerHeight + s.rowTops[ip.row];
    return {0, top, bounds().width(), s.rowTops[ip.row + 1] - s.rowTops[ip.row]};
}

Rect TableView::rectForHeaderInSection(std::size_t section)
{
    ensureLoaded();
    if (section >= m_sections.size())
        return {};
    auto& s = m_sections[section];
    return {0, s.top, bounds().width(), s.headerHeight};
}

Rect TableView::rectForFooterInSection(std::size_t section)
{
    ensureLoaded();
    if (section >= m_sections.size())
        return {};
    auto& s = m_sections[section];
    return {0, s.top + s.height() - s.footerHeight, bounds().width(), s.footerHeight};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p)
{
    ensureLoaded();
    if (p.x < 0 || p.x >= bounds().width())
        return std::nullopt;
    // Finds the first section that starts below the point; the one before it is the last that
    // starts at or above it.
    auto it = std::upper_bound(m_sections.begin(), m_sections.end(), p.y, [](double y, const Section& s) { return y < s.top; });
    if (it == m_sections.begin())
        return std::nullopt;
    --it;
    double y = p.y - it->top - it->headerHeight;
    // Points on the section's header give a negative y and points on its footer lie past the last
    // row, so neither hits a row.
    if (y < 0 || y >= it->rowTops.back())
        return std::nullopt;
    // With offsets 0, 44, 88 and y = 44 the search stops at 88, index 2, which gives row 1: a
    // shared border belongs to the lower row. Rows of zero height are passed over, as their offset
    // equals the next one.
    auto r = std::upper_bound(it->rowTops.begin(), it->rowTops.end(), y);
    std::size_t row = static_cast<std::size_t>(r - it->rowTops.begin()) - 1;
    if (row >= it->rows())
        return std::nullopt;
    return IndexPath {static_cast<std::size_t>(it - m_sections.begin()), row};
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) { return placeOfShown(m_visibleCells, cell); }

// MARK: Tiling

std::pair<std::size_t, std::size_t> TableView::visibleSections(const Rect& visible) const
{
    // First section whose end lies below the top of what is visible, last that starts above its bottom.
    auto first = std::partition_point(m_sections.begin(), m_sections.end(),
        [&](const Section& s) { return s.top + s.height() <= visible.minY(); });
    // Both searches rely on section tops and ends never decreasing, which holds because
    // loadGeometry stacks sections with heights that are not negative.
    auto last = std::partition_point(m_sections.begin(), m_sections.end(), [&](const Section& s) { return s.top < visible.maxY(); });
    // The pair is half open. With sections at 0 to 300, 300 to 600 and 600 to 900, and 350 to 650
    // visible, it is 1 and 3.
    return {static_cast<std::size_t>(first - m_sections.begin()), static_cast<std::size_t>(last - m_sections.begin())};
}

void TableView::placeTableHeaderAndFooter()
{
    double w = bounds().width();
    if (m_tableHeaderView) {
        // Only the height of the view's own frame counts; position and width are overwritten at
        // each layout.
        Rect f = m_tableHeaderView->frame();
        m_tableHeaderView->setFrame({0, 0, w, f.height()});
    }
    if (m_tableFooterView) {
        Rect f = m_tableFooterView->frame();
        m_tableFooterView->setFrame({0, sectionsEnd(), w, f.height()});
    }
}

// Sets selection and separator from the table's state, so a reused cell keeps nothing of its
// former row in these. The path must be valid, as m_sections is indexed without a check.
void TableView::applySelection(TableViewCell& cell, const IndexPath& ip)
{
    cell.setSelected(m_selected.contains(ip), false);
    bool separator = m_separatorStyle == TableViewCellSeparatorStyle::SingleLine;
    bool lastInSection = ip.row + 1 == m_sections[ip.section].rows();
    // In a grouped table the line under a section's last row runs the full width.
    double inset = m_style == TableViewStyle::Grouped && lastInSection ? 0 : m_separatorInset;
    cell.setSeparator(separator, inset, m_separatorColor);
}

void TableView::tile()
{
    // Data source and delegate callbacks can ask for a layout while cells are being placed; such a
    // nested pass is dropped.
    if (m_tiling)
        return;
    std::shared_ptr<View> keep = weak_from_this().lock();
    m_tiling = true;
    ensureLoaded();
    placeTableHeaderAndFooter();
    Rect visible = bounds();
    double width = visible.width();

    // Collected in ascending order of section and row, which the binary search below depends on.
    std::vector<IndexPath> wanted;
    auto [first, end] = visibleSections(visible);
    for (std::size_t s = first; s < end && s < m_sections.size(); ++s) {
        const Section& sec = m_sections[s];
        double rowsTop = sec.top + sec.headerHeight;
        double y0 = visible.minY() - rowsTop, y1 = visible.maxY() - rowsTop;
        // Finds the row at the top edge without walking all rows. With rows of 44 and y0 = 100 the
        // search stops at 132, index 3, so the walk starts at row 2, which spans 88 to 132. The
        // closing total is left out of the search, as it is no row.
        auto lo = std::upper_bound(sec.rowTops.begin(), sec.rowTops.end() - 1, y0);
        std::size_t i = lo == sec.rowTops.begin() ? 0 : static_cast<std::size_t>(lo - sec.rowTops.begin()) - 1;
        for (; i < sec.rows() && sec.rowTops[i] < y1; ++i)
            if (sec.rowTops[i + 1] > y0)
                wanted.push_back({s, i});
    }

    // Cells that left go to the pool before new ones are requested, so the data source can dequeue
    // them in this same pass.
    recycleShownIf(m_visibleCells, [&](const IndexPath& ip) { return !std::binary_search(wanted.begin(), wanted.end(), ip); },
        [this](const IndexPath& ip, auto& cell) { endDisplaying(ip, cell); });

    auto ds = dataSource();
    auto del = tableDelegate();
    const std::uint64_t generation = m_generation;
    for (auto& ip : wanted) {
        const Section& sec = m_sections[ip.section];
        Rect frame {0, sec.top + sec.headerHeight + sec.rowTops[ip.row], width, sec.rowTops[ip.row + 1] - sec.rowTops[ip.row]};
        auto found = m_visibleCells.find(ip);
        // A row that stays in sight keeps its cell; only its frame, selection and separator are
        // refreshed.
        if (found != m_visibleCells.end()) {
            found->second->setFrame(frame);
            applySelection(*found->second, ip);
            continue;
        }
        std::shared_ptr<TableViewCell> cell = ds ? ds->cellForRowAtIndexPath(*this, ip) : nullptr;
        if (!cell)
            cell = std::make_shared<TableViewCell>();
        // The geometry may now have fewer sections or rows than `ip` needs, so the check has to
        // come before applySelection.
        if (generation != m_generation) {
            // The data source reloaded while handing out a cell; the next pass starts over.
            setNeedsLayout();
            break;
        }
        cell->setFrame(frame);
        applySelection(*cell, ip);
        // Index 0 puts cells behind the section headers and footers, which have to cover the rows
        // scrolling under them.
        insertSubview(cell, 0);
        m_visibleCells[ip] = cell;
        // The entry is used up here, so the row fades in once and not each time it scrolls back
        // into sight.
        if (m_fadingIn.erase(ip)) {
            cell->setAlpha(0);
            std::weak_ptr<TableViewCell> weakCell = cell;
            View::animate(rowAnimationDuration, [weakCell] {
                if (auto c = weakCell.lock())
                    c->setAlpha(1);
            });
        }
        if (del)
            del->willDisplayCell(*this, *cell, ip);
    }

    // `first` and `end` belong to the old sections once the generation differs. The second check
    // is needed because asking for headers can reload too.
    if (generation == m_generation)
        tileSectionViews(visible, first, end, false);
    if (generation == m_generation)
        tileSectionViews(visible, first, end, true);
    m_tiling = false;
}

// Places the headers or the footers of the sections in range, asking the delegate only for those
// not yet in the map, and removes the ones no longer shown. It stops at once if the delegate's
// answer came with a reload.
void TableView::tileSectionViews(const Rect& visible, std::size_t first, std::size_t end, bool footers)
{
    auto& views = footers ? m_visibleFooters : m_visibleHeaders;
    auto del = tableDelegate();
    const std::uint64_t generation = m_generation;
    std::set<std::size_t> shown;
    double width = visible.width();
    bool pinned = m_style == TableViewStyle::Plain && !footers;
    for (std::size_t s = first; s < end && s < m_sections.size(); ++s) {
        const Section& sec = m_sections[s];
        double h = footers ? sec.footerHeight : sec.headerHeight;
        if (h <= 0)
            continue;
        double y = footers ? sec.top + sec.height() - sec.footerHeight : sec.top;
        if (pinned) {
            // The header stays at the top of what is visible until its section's end pushes it up.
            double top = visible.minY() + contentInset().top;
            // Take a section from 300 to 700 without a footer and a header of 28. With 500 at the
            // top of the visible part the header sits at 500; with 690 it is held at 672, so 18
            // points of it have been pushed out. The inner max keeps the upper bound from falling
            // below the lower one, which std::clamp requires.
            y = std::clamp(top, sec.top, std::max(sec.top, sec.top + sec.height() - sec.footerHeight - h));
        }
        Rect frame {0, y, width, h};
        if (!frame.intersects(visible))
            continue;
        shown.insert(s);
        auto it = views.find(s);
        if (it == views.end()) {
            std::shared_ptr<View> v;
            if (del)
                v = footers ? del->viewForFooterInSection(*this, s) : del->viewForHeaderInSection(*this, s);
            if (generation != m_generation) {
                setNeedsLayout();
                return;
            }
            if (v)
                addSubview(v);
            // A null answer is stored as well, so the delegate is not asked again at every layout
            // while the section stays in sight.
            it = views.emplace(s, v).first;
        }
        if (it->second) {
            it->second->setFrame(frame);
            // A pinned header lies over its own section's rows, so it has to be in front of them.
            if (pinned)
                bringSubviewToFront(it->second.get());
        }
    }
    recycleShownIf(views, [&](std::size_t section) { return !shown.contains(section); }, removeSectionView);
}

void TableView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    tile();
}

void TableView::boundsSizeDidChange(Size oldSize)
{
    ScrollView::boundsSizeDidChange(oldSize);
    // Row heights do not depend on the width, so the geometry is kept and only the content size
    // follows. Before the first load there is nothing to correct.
    if (m_loaded)
        updateContentSize();
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells()
{
    // A call from within a tiling callback gets the cells placed so far instead of starting a
    // layout.
    if (!m_tiling)
        layoutIfNeeded();
    return shownViews(m_visibleCells);
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows()
{
    if (!m_tiling)
        layoutIfNeeded();
    return shownPlaces(m_visibleCells);
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip)
{
    if (!m_tiling)
        layoutIfNeeded();
    // Null for a row that is out of sight, even when the row exists.
    return shownAt(m_visibleCells, ip);
}

std::shared_ptr<View> TableView::headerViewForSection(std::size_t section)
{
    if (!m_tiling)
        layoutIfNeeded();
    return shownAt(m_visibleHeaders, section);
}

std::shared_ptr<View> TableView::footerViewForSection(std::size_t section)
{
    if (!m_tiling)
        layoutIfNeeded();
    return shownAt(m_visibleFooters, section);
}

// MARK: Scrolling and selection

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated)
{
    if (!isValid(ip)) {
        std::fprintf(stderr, "kit: scroll to row %s of a table that has no such row\n", ip.description().c_str());
        return;
    }
    Rect row = rectForRowAtIndexPath(ip);
    Rect b = bounds();
    EdgeInsets inset = contentInset();
    double y = b.y();
    switch (position) {
    case TableViewScrollPosition::Top: y = row.minY() - inset.top; break;
    case TableViewScrollPosition::Middle: y = row.midY() - b.height() / 2; break;
    // For a row ending at 500, a height of 400 and a bottom inset of 50, y is 150: the view then
    // ends at 550 and the row just clears the inset.
    case TableViewScrollPosition::Bottom: y = row.maxY() - b.height() + inset.bottom; break;
    case TableViewScrollPosition::None:
        // Moves only as far as needed, and not at all when the row is already in sight between the
        // insets.
        if (row.minY() < b.minY() + inset.top)
            y = row.minY() - inset.top;
        else if (row.maxY() > b.maxY() - inset.bottom)
            y = row.maxY() - b.height() + inset.bottom;
        break;
    }
    // Rows near either end cannot always reach the wanted position, so y is limited to the
    // scrollable range; x stays as it is.
    setContentOffset({b.x(), clampedToOffsetRange({b.x(), y}).y}, animated);
}

// Selection from code: no path clears everything and an invalid one is ignored. The delegate is
// not told, unlike in selectFromTouch.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated, TableViewScrollPosition position)
{
    if (!ip) {
        // indexPathsForSelectedRows returns a copy, which matters because deselecting erases from
        // m_selected during the loop.
        for (auto& old : indexPathsForSelectedRows())
            deselectRowAtIndexPath(old, animated);
        return;
    }
    if (!isValid(*ip))
        return;
    if (!m_allowsMultipleSelection)
        for (auto& old : indexPathsForSelectedRows())
            if (old != *ip)
                deselectRowAtIndexPath(old, animated);
    m_selected.insert(*ip);
    if (auto cell = m_visibleCells.find(*ip); cell != m_visibleCells.end())
        cell->second->setSelected(true, animated);
    if (position != TableViewScrollPosition::None)
        scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated)
{
    m_selected.erase(ip);
    if (auto cell = m_visibleCells.find(ip); cell != m_visibleCells.end())
        cell->second->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const
{
    if (m_selected.empty())
        return std::nullopt;
    // With several rows selected, this is the first in index path order, not the latest one
    // chosen.
    return *m_selected.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {m_selected.begin(), m_selected.end()}; }

std::optional<IndexPath> TableView::rowForTouch(const TouchSet& touches)
{
    if (touches.empty())
        return std::nullopt;
    return indexPathForRowAtPoint(touches.front()->locationInView(this));
}

void TableView::touchesBegan(const TouchSet& touches, const Event&)
{
    m_touchedRow.reset();
    // A touch that lands on a moving list is meant to stop it and must not select a row.
    if (!m_allowsSelection || touchStoppedScrolling() || isDecelerating())
        return;
    auto ip = rowForTouch(touches);
    if (!ip)
        return;
    auto del = tableDelegate();
    if (del && !del->shouldHighlightRowAtIndexPath(*this, *ip))
        return;
    m_touchedRow = ip;
    if (m_highlightTimer)
        RunLoop::main().cancelTimer(m_highlightTimer);
    std::weak_ptr<View> weak = weak_from_this();
    IndexPath row = *ip;
    m_highlightTimer = RunLoop::main().addTimer(kHighlightDelay, 0, [weak, this, row] {
        // The timer may fire after the table is gone, so members are used only once the weak
        // pointer has locked.
        if (!weak.lock())
            return;
        m_highlightTimer = 0;
        // The touch may have ended or moved on to another row by now; only the row still held is
        // highlighted.
        if (m_touchedRow == row)
            if (auto cell = cellForRowAtIndexPath(row))
                cell->setHighlighted(true, false);
    });
}

// Sliding off a row changes nothing yet; touchesEnded compares where the finger lifts with the row
// it first touched.
void TableView::touchesMoved(const TouchSet&, const Event&) {}

void TableView::touchesEnded(const TouchSet& touches, const Event&)
{
    if (m_highlightTimer) {
        RunLoop::main().cancelTimer(m_highlightTimer);
        m_highlightTimer = 0;
    }
    // Taken and cleared before any callback, so the table holds no touched row while the delegate
    // reacts to the selection.
    auto touched = std::exchange(m_touchedRow, std::nullopt);
    if (!touched)
        return;
    if (auto cell = cellForRowAtIndexPath(*touched))
        cell->setHighlighted(false, false);
    // Lifting over another row, or over none, selects nothing.
    if (rowForTouch(touches) == touched)
        selectFromTouch(*touched);
}

void TableView::touchesCancelled(const TouchSet&, const Event&)
{
    if (m_highlightTimer) {
        RunLoop::main().cancelTimer(m_highlightTimer);
        m_highlightTimer = 0;
    }
    auto touched = std::exchange(m_touchedRow, std::nullopt);
    if (touched)
        if (auto cell = cellForRowAtIndexPath(*touched))
            cell->setHighlighted(false, false);
}

// The delegate may refuse the row or name another one, so its answer is checked again. In multiple
// selection a second tap deselects; otherwise the other rows are deselected first, each reported,
// and tapping the selected row reports it as selected again.
void TableView::selectFromTouch(const IndexPath& ip)
{
    std::shared_ptr<View> keep = weak_from_this().lock();
    auto del = tableDelegate();
    std::optional<IndexPath> target = del ? del->willSelectRowAtIndexPath(*this, ip) : ip;
    if (!target || !isValid(*target))
        return;
    if (m_allowsMultipleSelection && m_selected.contains(*target)) {
        deselectRowAtIndexPath(*target, false);
        if (del)
            del->didDeselectRowAtIndexPath(*this, *target);
        return;
    }
    if (!m_allowsMultipleSelection) {
        for (auto& old : indexPathsForSelectedRows()) {
            if (old == *target)
                continue;
            deselectRowAtIndexPath(old, false);
            if (del)
                del->didDeselectRowAtIndexPath(*this, old);
        }
    }
    // Recorded before the delegate is told, so it already finds the new row in the selection. A
    // row without a visible cell gets its look later from applySelection.
    m_selected.insert(*target);
    if (auto cell = m_visibleCells.find(*target); cell != m_visibleCells.end())
        cell->second->setSelected(true, false);
    if (del)
        del->didSelectRowAtIndexPath(*this, *target);
}

} // namespace kit
