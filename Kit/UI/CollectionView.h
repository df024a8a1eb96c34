#pragma once

#include "Kit/UI/CollectionReusableView.h"
#include "Kit/UI/CollectionViewCell.h"
#include "Kit/UI/CollectionViewDelegate.h"
#include "Kit/UI/CollectionViewLayout.h"
#include "Kit/UI/ReusePool.h"
#include "Kit/UI/ScrollView.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kit {

// Items placed by a layout object (a flow layout, or the app's own). Reloading asks for the
// counts and prepares the layout at once, so the content size is known right after the data
// is filled; cells and supplementary views are asked for as they come into view, and only
// those exist as subviews. Views that leave the view wait for reuse under their identifier.
class CollectionView : public ScrollView {
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
    using ViewFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
    ~CollectionView() override;

    const char* className() const override { return "CollectionView"; }

    const std::shared_ptr<CollectionViewLayout>& collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

    void setDataSource(std::weak_ptr<CollectionViewDataSource> dataSource);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDelegate(std::weak_ptr<CollectionViewDelegate> delegate);
    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return m_collectionDelegate.lock(); }

    // Reuse.
    void registerClass(const std::string& reuseIdentifier, CellFactory factory);
    template <class Cell>
    void registerClass(const std::string& reuseIdentifier)
    {
        registerClass(reuseIdentifier, [] { return std::make_shared<Cell>(Rect {}); });
    }
    void registerClassForSupplementaryView(const std::string& kind, const std::string& reuseIdentifier, ViewFactory factory);
    template <class V>
    void registerClassForSupplementaryView(const std::string& kind, const std::string& reuseIdentifier)
    {
        registerClassForSupplementaryView(kind, reuseIdentifier, [] { return std::make_shared<V>(Rect {}); });
    }
    void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
    // A waiting view of the identifier or a new one of the registered class. An identifier
    // nothing was registered for gets a plain view (and a message on stderr).
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
        const std::string& reuseIdentifier, const IndexPath& indexPath);

    // Data.
    void reloadData();
    void reloadSections(const std::vector<std::size_t>& sections);
    std::size_t numberOfSections();
    std::size_t numberOfItemsInSection(std::size_t section);
    // Item insertions. The data source already holds the new items; the paths are where they
    // now stand. Inside performBatchUpdates they wait and are applied together when `updates`
    // has run: the items on screen keep their cells and move along, the layout is prepared
    // again, and the new items fade in over itemAnimationDuration. `completion` runs when the
    // fade has ended.
    static constexpr double itemAnimationDuration = 0.25;
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& indexPaths);
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool finished)> completion = {});

    // What is on screen.
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath);
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind(const std::string& kind, const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForItemAtPoint(Point point);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell);
    LayoutAttributesPtr layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);

    // Selection.
    bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    void selectItemAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {m_selected.begin(), m_selected.end()}; }

    void layoutSubviews() override;
    void setBounds(const Rect& bounds) override;
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    template <class Self>
    void useOwnDataSourceAndDelegate(Self* self)
    {
        m_dataSource.setSelf(static_cast<const View*>(this), static_cast<CollectionViewDataSource*>(self));
        m_collectionDelegate.setSelf(static_cast<const View*>(this), static_cast<CollectionViewDelegate*>(self));
        useOwnDelegate(static_cast<CollectionViewDelegate*>(self));
    }

private:
    struct SupplementaryKey {
        std::string kind;
        IndexPath indexPath;
        auto operator<=>(const SupplementaryKey&) const = default;
    };

    void loadCounts();
    void ensureLoaded();
    void prepareLayoutIfNeeded();
    void tile();
    void recycleCell(const std::shared_ptr<CollectionViewCell>& cell);
    void recycleView(const std::shared_ptr<CollectionReusableView>& view);
    void endDisplaying(const IndexPath& indexPath, const std::shared_ptr<CollectionViewCell>& cell);
    void applyInsertions();
    bool isValid(const IndexPath& indexPath);
    std::optional<IndexPath> itemForTouch(const TouchSet& touches);

    std::shared_ptr<CollectionViewLayout> m_layout;
    WeakDelegate<CollectionViewDataSource> m_dataSource;
    WeakDelegate<CollectionViewDelegate> m_collectionDelegate;

    std::vector<std::size_t> m_counts;
    bool m_loaded = false;
    bool m_tiling = false;
    std::uint64_t m_generation = 0;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> m_visibleCells;
    std::map<SupplementaryKey, std::shared_ptr<CollectionReusableView>> m_visibleViews;
    ReusePool<CollectionViewCell> m_cellPool;
    ReusePool<CollectionReusableView> m_viewPool; // keyed by kind + '/' + identifier

    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    std::set<IndexPath> m_selected;
    std::optional<IndexPath> m_touchedItem;

    int m_updateDepth = 0;
    std::vector<IndexPath> m_pendingInserts;
    std::set<IndexPath> m_fadingIn; // inserted items whose cells fade in when they are made
};

using CollectionViewPtr = std::shared_ptr<CollectionView>;

} // namespace kit
