/*
 * Shows a data source's items in a scroll view, keeping cells just for what the layout places
 * within the bounds and pooling those that leave. Changes to data or layout clear the layout's
 * valid flag and request a layout pass, which ends in tile(): it loads counts and prepares the
 * layout if needed, recycles what went out of view, then asks for what is missing. Shown cells,
 * selection and pending fades are keyed by index path, so an insertion must shift all three
 * together. A generation number, raised at each count load, lets tile() notice a reload made from
 * inside a callback.
 */
#include "Kit/UI/CollectionView.h"

#include "Kit/UI/Nib.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace kit {

namespace {
// Joining the two lets one identifier serve several kinds: "header/main" and "footer/main" are
// separate pools.
std::string poolKey(const std::string& kind, const std::string& identifier) { return kind + '/' + identifier; }
} // namespace

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame)
{
    setBackgroundColor(Color::black());
    setCollectionViewLayout(std::move(layout));
}

CollectionView::~CollectionView()
{
    // The layout is shared and may outlive this view, so its back pointer is cleared. The
    // comparison leaves it alone when the layout has since been given to another collection view.
    if (m_layout && m_layout->m_collectionView == this)
        m_layout->m_collectionView = nullptr;
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout)
{
    if (m_layout && m_layout->m_collectionView == this)
        m_layout->m_collectionView = nullptr;
    // A null layout is replaced by a plain one, because the rest of the class uses m_layout
    // without a check.
    m_layout = layout ? std::move(layout) : std::make_shared<CollectionViewLayout>();
    m_layout->m_collectionView = this;
    m_layout->m_valid = false;
    setNeedsLayout();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource)
{
    m_dataSource.set(std::move(dataSource));
    // Counts from the old source no longer hold, so they are loaded afresh at the next need.
    m_loaded = false;
    m_layout->m_valid = false;
    setNeedsLayout();
}

void CollectionView::setDelegate(std::weak_ptr<CollectionViewDelegate> delegate)
{
    // Locked before the pointer is moved from on the next line. The same object also serves as the
    // scroll view's delegate, and an expired one becomes an empty one.
    std::weak_ptr<ScrollViewDelegate> scrollDelegate = delegate.lock();
    m_collectionDelegate.set(std::move(delegate));
    ScrollView::setDelegate(scrollDelegate);
    m_layout->m_valid = false;
    setNeedsLayout();
}

// MARK: Reuse

void CollectionView::registerClass(const std::string& reuseIdentifier, CellFactory factory)
{
    // An empty factory answers null instead of throwing when called.
    m_cellPool.registerFactory(reuseIdentifier, [factory = std::move(factory)](const std::string&) { return factory ? factory() : nullptr; });
}

void CollectionView::registerClassForSupplementaryView(const std::string& kind, const std::string& reuseIdentifier, ViewFactory factory)
{
    m_viewPool.registerFactory(poolKey(kind, reuseIdentifier), [factory = std::move(factory)](const std::string&) { return factory ? factory() : nullptr; });
}

void CollectionView::registerNib(const std::string& nibName, const std::string& reuseIdentifier)
{
    registerClass(reuseIdentifier, [nibName] { return Nib::loadFirst<CollectionViewCell>(nibName); });
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath&)
{
    auto cell = m_cellPool.dequeue(reuseIdentifier, "cell");
    // A plain cell stands in when the pool yields none, so the caller does not get null.
    if (!cell)
        cell = std::make_shared<CollectionViewCell>();
    // recycleCell() later reads this identifier to return the cell to the pool it came from.
    cell->setReuseIdentifier(reuseIdentifier);
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
    const std::string& reuseIdentifier, const IndexPath&)
{
    std::string key = poolKey(kind, reuseIdentifier);
    auto view = m_viewPool.dequeue(key, "supplementary view");
    if (!view)
        view = std::make_shared<CollectionReusableView>();
    // The full pool key is stored rather than the bare identifier, so recycleView() can find the
    // pool without knowing the kind.
    view->setReuseIdentifier(key);
    return view;
}

void CollectionView::recycleCell(const std::shared_ptr<CollectionViewCell>& cell)
{
    cell->removeFromSuperview();
    // A reused cell would otherwise start out highlighted. Selection needs no reset here, as
    // tile() sets it on each cell it places.
    cell->setHighlighted(false);
    m_cellPool.enqueue(cell->reuseIdentifier(), cell);
}

void CollectionView::recycleView(const std::shared_ptr<CollectionReusableView>& view)
{
    // Entries can be null: tile() also records places for which the data source gave no view.
    if (!view)
        return;
    view->removeFromSuperview();
    // Supplementary views carry their pool key as identifier; views made elsewhere are dropped.
    if (m_viewPool.knows(view->reuseIdentifier()))
        m_viewPool.enqueue(view->reuseIdentifier(), view);
}

void CollectionView::endDisplaying(const IndexPath& ip, const std::shared_ptr<CollectionViewCell>& cell)
{
    // The delegate hears of it last, when the cell has left the view and is already back in its
    // pool.
    recycleCell(cell);
    if (auto del = collectionDelegate())
        del->didEndDisplayingCell(*this, *cell, ip);
}

// MARK: Data

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths)
{
    // Inside a batch the paths only pile up; the outermost performBatchUpdates() applies them
    // together.
    m_pendingInserts.insert(m_pendingInserts.end(), indexPaths.begin(), indexPaths.end());
    if (m_updateDepth == 0)
        applyInsertions();
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion)
{
    ++m_updateDepth;
    if (updates)
        updates();
    // The depth allows batches to nest: an inner one ends with the count still above zero and
    // applies nothing.
    if (--m_updateDepth == 0)
        applyInsertions();
    // An animation that changes nothing carries the completion, given the same duration as the
    // fade of new items.
    View::animate(itemAnimationDuration, [] {}, std::move(completion));
}

void CollectionView::applyInsertions()
{
    // Holds this view for the length of the call, since a data source or delegate callback may
    // drop the last outside reference. Other methods that call out do the same.
    std::shared_ptr<View> keep = weak_from_this().lock();
    std::vector<IndexPath> inserted = std::move(m_pendingInserts);
    m_pendingInserts.clear();
    if (inserted.empty())
        return;
    // Sorted and without duplicates, so that moved() can apply the insertions in rising order and
    // count each one once.
    std::sort(inserted.begin(), inserted.end());
    inserted.erase(std::unique(inserted.begin(), inserted.end()), inserted.end());
    // Inserted paths are places in the finished list. With rows 1 and 3 inserted, old row 0 stays,
    // old row 1 becomes 2, and old row 2 becomes 3 and then, meeting the second insertion, 4.
    auto moved = [&](IndexPath ip) {
        for (const auto& in : inserted) {
            if (in.section == ip.section && in.row <= ip.row)
                ++ip.row;
        }
        return ip;
    };
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> shown;
    for (auto& [ip, cell] : m_visibleCells)
        shown[moved(ip)] = cell;
    m_visibleCells = std::move(shown);
    std::set<IndexPath> selected, fading;
    for (const auto& ip : m_selected)
        selected.insert(moved(ip));
    m_selected = std::move(selected);
    for (const auto& ip : m_fadingIn)
        fading.insert(moved(ip));
    m_fadingIn = std::move(fading);
    // Added after the shift, because these paths already are final and must not be moved.
    m_fadingIn.insert(inserted.begin(), inserted.end());
    // Supplementary views are asked for again at their new places.
    for (auto& [key, view] : m_visibleViews)
        recycleView(view);
    m_visibleViews.clear();
    loadCounts();
    m_layout->m_valid = false;
    prepareLayoutIfNeeded();
    // Cells that the shift pushed beyond the data source's new counts are given back; the others
    // stay and get their new frames when tiled.
    recycleShownIf(m_visibleCells, [&](const IndexPath& ip) { return !isValid(ip); },
        [this](const IndexPath& ip, auto& cell) { endDisplaying(ip, cell); });
    setNeedsLayout();
}

void CollectionView::loadCounts()
{
    std::shared_ptr<View> keep = weak_from_this().lock();
    m_counts.clear();
    auto ds = dataSource();
    std::size_t sections = ds ? ds->numberOfSectionsInCollectionView(*this) : 0;
    for (std::size_t s = 0; s < sections; ++s)
        m_counts.push_back(ds->numberOfItemsInSection(*this, s));
    m_loaded = true;
    // Tells a tile() in progress that the index paths it is working with may be out of date.
    ++m_generation;
}

void CollectionView::ensureLoaded()
{
    if (!m_loaded)
        loadCounts();
}

void CollectionView::prepareLayoutIfNeeded()
{
    ensureLoaded();
    if (m_layout->m_valid)
        return;
    std::shared_ptr<View> keep = weak_from_this().lock();
    // A copy keeps the layout alive should prepareLayout() lead to another being set on this view.
    auto layout = m_layout;
    // Set before the call, so a layout that queries this view while preparing does not start a
    // second preparation, and an invalidation made meanwhile is not overwritten.
    layout->m_valid = true;
    layout->prepareLayout();
    setContentSize(layout->collectionViewContentSize());
}

void CollectionView::reloadData()
{
    std::shared_ptr<View> keep = weak_from_this().lock();
    // The cells are moved out first, so a delegate callback that touches m_visibleCells cannot
    // disturb the loop below.
    auto shown = std::move(m_visibleCells);
    m_visibleCells.clear();
    m_fadingIn.clear();
    for (auto& [ip, cell] : shown)
        endDisplaying(ip, cell);
    for (auto& [key, view] : m_visibleViews)
        recycleView(view);
    m_visibleViews.clear();
    m_selected.clear();
    m_touchedItem.reset();
    loadCounts();
    // The layout is prepared at once: its content size is known right after the data is filled.
    m_layout->m_valid = false;
    prepareLayoutIfNeeded();
    setNeedsLayout();
}

void CollectionView::reloadSections(const std::vector<std::size_t>& sections)
{
    std::shared_ptr<View> keep = weak_from_this().lock();
    std::set<std::size_t> reload(sections.begin(), sections.end());
    // Only cells of the named sections are given back, and their selection is forgotten below;
    // cells elsewhere stay on screen and are laid out again.
    recycleShownIf(m_visibleCells, [&](const IndexPath& ip) { return reload.contains(ip.section); }, [this](const IndexPath& ip, auto& cell) { endDisplaying(ip, cell); });
    recycleShownIf(m_visibleViews, [&](const SupplementaryKey& key) { return reload.contains(key.indexPath.section); },
        [this](auto& view) { recycleView(view); });
    std::erase_if(m_selected, [&](const IndexPath& ip) { return reload.contains(ip.section); });
    loadCounts();
    m_layout->m_valid = false;
    prepareLayoutIfNeeded();
    setNeedsLayout();
}

std::size_t CollectionView::numberOfSections()
{
    ensureLoaded();
    return m_counts.size();
}

std::size_t CollectionView::numberOfItemsInSection(std::size_t section)
{
    ensureLoaded();
    // A section out of range counts as empty.
    return section < m_counts.size() ? m_counts[section] : 0;
}

bool CollectionView::isValid(const IndexPath& ip)
{
    ensureLoaded();
    return ip.section < m_counts.size() && ip.row < m_counts[ip.section];
}

// MARK: Tiling

void CollectionView::setBounds(const Rect& newBounds)
{
    // Checked before the base class stores the new bounds, while the old size can still be
    // compared. Plain scrolling changes just the origin, so the layout is not consulted for it.
    if (newBounds.size != bounds().size && m_layout->m_valid && m_layout->shouldInvalidateLayoutForBoundsChange(newBounds))
        m_layout->m_valid = false;
    ScrollView::setBounds(newBounds);
}

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    tile();
}

void CollectionView::tile()
{
    // Callbacks made below can lead back to layout; a nested pass would change the shown maps
    // while this one is using them.
    if (m_tiling)
        return;
    std::shared_ptr<View> keep = weak_from_this().lock();
    m_tiling = true;
    prepareLayoutIfNeeded();
    // Read after the layout is prepared, since that may load the counts and raise the number
    // itself.
    const std::uint64_t generation = m_generation;
    auto layout = m_layout;
    std::vector<LayoutAttributesPtr> attributes = layout->layoutAttributesForElementsInRect(bounds());
    std::erase(attributes, nullptr);

    std::set<IndexPath> wantedCells;
    std::set<SupplementaryKey> wantedViews;
    for (auto& a : attributes) {
        if (a->isCell()) {
            // Cells the layout places beyond the data source's counts are ignored, so the data
            // source is not asked for an item it does not have.
            if (isValid(a->indexPath))
                wantedCells.insert(a->indexPath);
        } else {
            wantedViews.insert({a->elementKind, a->indexPath});
        }
    }
    // Recycling comes before any new cell is requested, so cells that just scrolled out can be
    // dequeued again in this same pass.
    recycleShownIf(m_visibleCells, [&](const IndexPath& ip) { return !wantedCells.contains(ip); }, [this](const IndexPath& ip, auto& cell) { endDisplaying(ip, cell); });
    recycleShownIf(m_visibleViews, [&](const SupplementaryKey& key) { return !wantedViews.contains(key); }, [this](auto& view) { recycleView(view); });

    auto ds = dataSource();
    auto del = collectionDelegate();
    for (auto& a : attributes) {
        if (generation != m_generation)
            break; // reloaded from inside a data source call: the next pass starts over
        if (a->isCell()) {
            if (!wantedCells.contains(a->indexPath))
                continue;
            auto found = m_visibleCells.find(a->indexPath);
            // A cell already shown is kept and only moved to its new attributes, without asking
            // the data source.
            if (found != m_visibleCells.end()) {
                found->second->applyLayoutAttributes(*a);
                continue;
            }
            std::shared_ptr<CollectionViewCell> cell = ds ? ds->cellForItemAtIndexPath(*this, a->indexPath) : nullptr;
            // The data source reloaded while making this cell, which may therefore belong to old
            // data; it is dropped before being inserted.
            if (generation != m_generation)
                break;
            if (!cell)
                cell = std::make_shared<CollectionViewCell>();
            cell->applyLayoutAttributes(*a);
            cell->setSelected(m_selected.contains(a->indexPath));
            // Cells go in at the back and supplementary views are added at the front, so headers
            // stay above cells that appear later.
            insertSubview(cell, 0);
            m_visibleCells[a->indexPath] = cell;
            // Erasing the path as it is tested makes an inserted item fade in once, not each time
            // it scrolls back. The weak pointer keeps the animation from holding the cell alive.
            if (m_fadingIn.erase(a->indexPath)) {
                cell->setAlpha(0);
                std::weak_ptr<CollectionViewCell> weakCell = cell;
                View::animate(itemAnimationDuration, [weakCell] {
                    if (auto c = weakCell.lock())
                        c->setAlpha(1);
                });
            }
            if (del)
                del->willDisplayCell(*this, *cell, a->indexPath);
        } else {
            SupplementaryKey key {a->elementKind, a->indexPath};
            auto found = m_visibleViews.find(key);
            if (found != m_visibleViews.end()) {
                if (found->second)
                    found->second->applyLayoutAttributes(*a);
                continue;
            }
            std::shared_ptr<CollectionReusableView> view = ds ? ds->viewForSupplementaryElementOfKind(*this, a->elementKind, a->indexPath) : nullptr;
            if (generation != m_generation)
                break;
            if (view) {
                view->applyLayoutAttributes(*a);
                addSubview(view);
            }
            // Stored even when null, so the data source is not asked again for this place on every
            // pass while it stays in view.
            m_visibleViews[key] = view;
        }
    }
    // A pass cut short leaves places unfilled, so another one is requested.
    if (generation != m_generation)
        setNeedsLayout();
    m_tiling = false;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells()
{
    // Pending layout is done first so the answer is current. During tiling that is skipped, and a
    // callback sees the cells placed so far.
    if (!m_tiling)
        layoutIfNeeded();
    return shownViews(m_visibleCells);
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems()
{
    if (!m_tiling)
        layoutIfNeeded();
    return shownPlaces(m_visibleCells);
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(const IndexPath& ip)
{
    if (!m_tiling)
        layoutIfNeeded();
    return shownAt(m_visibleCells, ip);
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind(const std::string& kind, const IndexPath& ip)
{
    if (!m_tiling)
        layoutIfNeeded();
    return shownAt(m_visibleViews, {kind, ip});
}

LayoutAttributesPtr CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& ip)
{
    if (!isValid(ip))
        return nullptr;
    prepareLayoutIfNeeded();
    return m_layout->layoutAttributesForItemAtIndexPath(ip);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p)
{
    prepareLayoutIfNeeded();
    // Later elements draw above earlier ones: take the last that contains the point.
    std::optional<IndexPath> hit;
    // The layout is asked by rectangle, so a 1-point square about p finds the candidates: for x 10
    // it spans 9.5 to 10.5. The exact test then drops those that are merely close.
    for (auto& a : m_layout->layoutAttributesForElementsInRect({p.x - 0.5, p.y - 0.5, 1, 1}))
        if (a && a->isCell() && !a->hidden && a->frame.contains(p) && isValid(a->indexPath))
            hit = a->indexPath;
    return hit;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) { return placeOfShown(m_visibleCells, cell); }

// MARK: Selection

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& ip, bool)
{
    // No path clears the whole selection; a path in single-selection mode clears the others. The
    // delegate is not told of changes made through this method.
    if (!ip || !m_allowsMultipleSelection) {
        for (auto& old : indexPathsForSelectedItems())
            if (!ip || old != *ip)
                deselectItemAtIndexPath(old, false);
    }
    if (!ip || !isValid(*ip))
        return;
    m_selected.insert(*ip);
    // A cell out of view needs nothing now: tile() reads m_selected when it places it.
    if (auto it = m_visibleCells.find(*ip); it != m_visibleCells.end())
        it->second->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool)
{
    m_selected.erase(ip);
    if (auto it = m_visibleCells.find(ip); it != m_visibleCells.end())
        it->second->setSelected(false);
}

std::optional<IndexPath> CollectionView::itemForTouch(const TouchSet& touches)
{
    if (touches.empty())
        return std::nullopt;
    return indexPathForItemAtPoint(touches.front()->locationInView(this));
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event&)
{
    m_touchedItem.reset();
    // A touch that halts a moving list is meant for the scrolling, so it does not pick an item.
    if (!m_allowsSelection || touchStoppedScrolling() || isDecelerating())
        return;
    auto ip = itemForTouch(touches);
    if (!ip)
        return;
    auto del = collectionDelegate();
    // A refusal leaves m_touchedItem empty, and touchesEnded() then selects nothing either.
    if (del && !del->shouldHighlightItemAtIndexPath(*this, *ip))
        return;
    m_touchedItem = ip;
    if (auto cell = cellForItemAtIndexPath(*ip))
        cell->setHighlighted(true);
}

void CollectionView::touchesEnded(const TouchSet& touches, const Event&)
{
    // Taken and cleared in one step, so no early return or callback below leaves an old touch
    // behind.
    auto touched = std::exchange(m_touchedItem, std::nullopt);
    if (!touched)
        return;
    if (auto cell = cellForItemAtIndexPath(*touched))
        cell->setHighlighted(false);
    // The finger must lift over the item it pressed; sliding to another item or to a gap only
    // removes the highlight.
    if (itemForTouch(touches) != touched)
        return;
    std::shared_ptr<View> keep = weak_from_this().lock();
    auto del = collectionDelegate();
    if (del && !del->shouldSelectItemAtIndexPath(*this, *touched))
        return;
    // With multiple selection a second tap on an item takes it out again.
    if (m_allowsMultipleSelection && m_selected.contains(*touched)) {
        deselectItemAtIndexPath(*touched, false);
        if (del)
            del->didDeselectItemAtIndexPath(*this, *touched);
        return;
    }
    if (!m_allowsMultipleSelection) {
        // The others are dropped before the new item is added, so the delegate hears of
        // deselections first. Tapping the item already selected skips this but is still reported
        // as a selection.
        for (auto& old : indexPathsForSelectedItems()) {
            if (old == *touched)
                continue;
            deselectItemAtIndexPath(old, false);
            if (del)
                del->didDeselectItemAtIndexPath(*this, old);
        }
    }
    m_selected.insert(*touched);
    if (auto cell = cellForItemAtIndexPath(*touched))
        cell->setSelected(true);
    if (del)
        del->didSelectItemAtIndexPath(*this, *touched);
}

void CollectionView::touchesCancelled(const TouchSet&, const Event&)
{
    // The highlight goes and the selection stays as it was.
    auto touched = std::exchange(m_touchedItem, std::nullopt);
    if (touched)
        if (auto cell = cellForItemAtIndexPath(*touched))
            cell->setHighlighted(false);
}

} // namespace kit
