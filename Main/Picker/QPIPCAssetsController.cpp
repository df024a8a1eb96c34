/*
 * Shows one album as a grid of tiles and gathers the picks for the picker. The assets are read on
 * a worker and turned into tiles on the main thread; the tiles then report taps and count changes
 * back here. Which photos are chosen is decided by the ticks on the tiles, while m_selectedAssets
 * only remembers the order of taps, and selectedAssets joins the two. The number of picks is
 * shared by all tiles through QPIPCGridItem, so a new grid resets it before showing its toolbar.
 */
#include "Main/Picker/QPIPCAssetsController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Font.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Picker/QPIPCAlbumsController.h"
#include "Main/Picker/QPIPCGridCell.h"
#include "Main/Picker/QPIPCPreviewController.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cmath>

namespace mirel {

using namespace kit;

namespace {

constexpr Color green = Color::rgb255(65, 190, 115);
constexpr Color toolbarGrey = Color::rgb255(183, 183, 183);
constexpr Color doneGrey = Color::rgb255(220, 220, 220);

// Assets are matched with sameAsset here and in removeEqual, so two objects for one photo count as
// the same pick.
bool contains(const std::vector<PhotoAssetPtr>& list, const PhotoAssetPtr& asset)
{
    return std::any_of(list.begin(), list.end(), [&](const PhotoAssetPtr& other) { return sameAsset(other, asset); });
}

void removeEqual(std::vector<PhotoAssetPtr>& list, const PhotoAssetPtr& asset)
{
    std::erase_if(list, [&](const PhotoAssetPtr& other) { return sameAsset(other, asset); });
}

} // namespace

std::shared_ptr<QPIPCAssetsController> QPIPCAssetsController::create(std::weak_ptr<QPImagePickerController> picker, PhotoAlbumPtr album)
{
    auto grid = std::shared_ptr<QPIPCAssetsController>(new QPIPCAssetsController(std::move(picker), std::move(album)));
    // The count starts from zero (loadAssets clears it) before the toolbar first shows it.
    grid->loadAssets();
    grid->setupToolbarItems();
    return grid;
}

QPIPCAssetsController::QPIPCAssetsController(std::weak_ptr<QPImagePickerController> picker, PhotoAlbumPtr album)
    : m_picker(std::move(picker))
    , m_assetsGroup(std::move(album))
{
    // Copied once, here, because setupToolbarItems uses it right after construction to decide
    // whether the done button is hidden.
    if (auto owner = m_picker.lock())
        m_isfomeHome = owner->idFromHome();
    if (m_assetsGroup) {
        // Set before loadAssets runs, so the assets read from the album are photos only.
        m_assetsGroup->setFilter(PhotoAlbum::Filter::PhotosOnly);
        setTitle(m_assetsGroup->name());
    }
}

void QPIPCAssetsController::viewDidLoad()
{
    ViewController::viewDidLoad();
    m_tableView = std::make_shared<TableView>(view()->bounds());
    m_tableView->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // A row holds several tiles and picking happens on each tile, so the row itself must not be
    // selectable.
    m_tableView->setAllowsSelection(false);
    m_tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    m_tableView->setBackgroundColor(Color::white());
    auto self = kit::sharedFrom(this);
    m_tableView->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    m_tableView->setDelegate(std::weak_ptr<TableViewDelegate>(self));
    view()->addSubview(m_tableView);

    m_cancelButton = QPIPCAlbumsController::makeCancelButton();
    m_cancelButton->addTarget(this, TouchUpInside, [this](Control&) { cancelAction(); });
    navigationItem()->setRightBarButtonItem(BarButtonItem::withCustomView(m_cancelButton));
    // The picture back button close to the left edge, in place of the stack's own.
    auto back = std::make_shared<View>(Rect{0, 0, 100, 44});
    back->setBackgroundColor(Color::clear());
    m_backButton = std::make_shared<Button>(Rect{-2, 5, 45, 45});
    m_backButton->setBackgroundColor(Color::clear());
    m_backButton->setImage(Image::named("return.png"));
    m_backButton->setImageEdgeInsets({-10, -30, 0, 0});
    m_backButton->addTarget(this, TouchUpInside, [this](Control&) { backAction(); });
    back->addSubview(m_backButton);
    navigationItem()->setLeftBarButtonItem(BarButtonItem::withCustomView(back));
    // Shows the tiles if loadAssets has already delivered them; otherwise its main-thread block
    // calls reloadData again.
    reloadData();
}

// Installs either the caller's items or the grid's own count and done button. With the caller's
// items, m_selectionLabel and m_doneButton stay null, and changeSelectionInformation relies on
// that to do nothing.
void QPIPCAssetsController::setupToolbarItems()
{
    auto picker = m_picker.lock();
    if (picker && picker->toolbarItemsForManagingTheSelection()) {
        // The caller's own items: each reports to the grid, whatever it did before.
        std::vector<BarButtonItemPtr> items;
        std::weak_ptr<QPIPCAssetsController> weakSelf = kit::weakFrom(this);
        for (const auto& item : *picker->toolbarItemsForManagingTheSelection()) {
            if (!item || !item->barButtonItem)
                continue;
            // The action is stored in the item itself, so a strong pointer to the item would form
            // a cycle and keep it alive.
            std::weak_ptr<BarButtonItem> weakItem = item->barButtonItem;
            item->barButtonItem->setAction([weakSelf, weakItem] {
                auto self = weakSelf.lock();
                auto sender = weakItem.lock();
                if (self && sender)
                    self->customBarButtonItemAction(*sender);
            });
            items.push_back(item->barButtonItem);
        }
        setToolbarItems(std::move(items));
        return;
    }
    // The count takes what the toolbar leaves beside the done button (its two margins and the
    // spacing after each item), so the button stays on screen.
    const double width = Screen::main().bounds().size.width - 100;
    m_selectionContainer = std::make_shared<View>(Rect{0, 0, width, 15});
    m_selectionContainer->setBackgroundColor(Color::clear());
    m_selectionLabel = std::make_shared<Label>(Rect{0, 0, width, 15});
    m_selectionLabel->setTag(selectionLabelTag);
    m_selectionLabel->setTextAlignment(TextAlignment::Left);
    m_selectionLabel->setTextColor(toolbarGrey);
    m_selectionLabel->setFont(Font::system(15));
    m_selectionContainer->addSubview(m_selectionLabel);
    m_doneButton = std::make_shared<Button>(Rect{0, 0, 60, 30});
    m_doneButton->setBackgroundColor(doneGrey);
    m_doneButton->setCornerRadius(3);
    m_doneButton->setClipsToBounds(true);
    m_doneButton->setTitle("完成");
    m_doneButton->setTitleColor(Color::white());
    m_doneButton->titleLabel()->setFont(Font::system(15));
    m_doneButton->addTarget(this, TouchUpInside, [this](Control&) { doneAction(); });
    m_doneButton->setHidden(m_isfomeHome);
    setToolbarItems({BarButtonItem::withCustomView(m_selectionContainer), BarButtonItem::flexibleSpace(), BarButtonItem::withCustomView(m_doneButton)});
    changeSelectionInformation();
}

// Clears the shared count and the tiles at once, then refills the grid in two steps: the worker
// reads and filters the assets, and the main thread builds the tiles. The worker gets its own
// pointer to the album and a copy of the location flag, so it does not touch the controller's
// fields.
void QPIPCAssetsController::loadAssets()
{
    QPIPCGridItem::resetNumberOfSelections();
    m_assets.clear();
    m_loaded = false;
    auto picker = m_picker.lock();
    const bool locationOnly = picker && picker->shouldShowPhotosWithLocationOnly();
    std::weak_ptr<QPIPCAssetsController> weakSelf = kit::weakFrom(this);
    dispatchGlobalAsync(QueuePriority::High, [weakSelf, album = m_assetsGroup, locationOnly] {
        std::vector<PhotoAssetPtr> pictures;
        std::size_t photoCount = 0;
        if (album) {
            pictures = album->assets();
            // Taken before the location filter, so the number of rows follows the whole album and
            // not the tiles left over.
            photoCount = pictures.size();
            // Drops assets without a location or with one out of range: a pair (95, 10) goes
            // because 95 is above 90, while exactly 90 and 180 are kept.
            if (locationOnly)
                std::erase_if(pictures, [](const PhotoAssetPtr& asset) {
                    auto where = asset->location();
                    return !where || std::abs(where->first) > 90 || std::abs(where->second) > 180;
                });
        }
        dispatchMainAsync([weakSelf, pictures = std::move(pictures), photoCount] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The tiles are built in a local vector and moved in as a whole, together with the
            // photo count and the loaded flag.
            std::vector<QPIPCGridItemPtr> tiles;
            tiles.reserve(pictures.size());
            for (const auto& asset : pictures)
                tiles.push_back(std::make_shared<QPIPCGridItem>(self->m_picker, asset, std::weak_ptr<QPIPCGridItemDelegate>(self)));
            self->m_assets = std::move(tiles);
            self->m_photoCount = photoCount;
            self->m_loaded = true;
            // Every tile takes on the caller's picks now, not only those whose rows come into
            // view: a pick far up a large album would otherwise be missing from the result.
            self->selectCurrentArrAction();
            // Comes after the picks have been taken on, so the count it writes includes them.
            self->reloadData();
        });
    });
}

// Rounds up so that a part-filled last row counts: 10 photos at 4 per row give (10 + 3) / 4 = 3
// rows. The picker must allow at least one item per row, as the count is divided by it.
std::size_t QPIPCAssetsController::numberOfRows()
{
    auto picker = m_picker.lock();
    if (!picker)
        return 0;
    const std::size_t perRow = static_cast<std::size_t>(picker->numberOfItemsPerRow());
    return (m_photoCount + perRow - 1) / perRow;
}

std::vector<QPIPCGridItemPtr> QPIPCAssetsController::itemsForRow(std::size_t row)
{
    auto picker = m_picker.lock();
    if (!picker)
        return {};
    const std::size_t perRow = static_cast<std::size_t>(picker->numberOfItemsPerRow());
    // Rows are counted from the album's photo count; the tiles may be fewer (a filter, or not
    // loaded yet), so a row past them is simply empty.
    const std::size_t first = row * perRow;
    if (first >= m_assets.size())
        return {};
    // The last row may be short: with 10 tiles at 4 per row, row 2 runs from 8 to min(12, 10) and
    // holds two tiles, while row 3 would start at 12 and is empty.
    const std::size_t last = std::min(first + perRow, m_assets.size());
    return {m_assets.begin() + static_cast<std::ptrdiff_t>(first), m_assets.begin() + static_cast<std::ptrdiff_t>(last)};
}

std::shared_ptr<TableViewCell> QPIPCAssetsController::cellForRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    auto items = itemsForRow(indexPath.row);
    // The cast also gives null when there is no cell to reuse, and then a new one is made below.
    if (auto reused = std::dynamic_pointer_cast<QPIPCGridCell>(table.dequeueReusableCell("Cell"))) {
        reused->setItems(std::move(items));
        return reused;
    }
    return std::make_shared<QPIPCGridCell>(m_picker, std::move(items), "Cell");
}

std::optional<double> QPIPCAssetsController::heightForRowAtIndexPath(TableView&, const IndexPath&)
{
    auto picker = m_picker.lock();
    if (!picker)
        return 0.0;
    const Rect item = picker->itemRect();
    // The left margin of a tile doubles as the gap above each row: a margin of 4 and a tile height
    // of 75 make a row of 79. The table footer uses the same gap.
    return item.origin.x + item.size.height;
}

void QPIPCAssetsController::reloadData()
{
    // The toolbar belongs to the whole navigation stack, so the grid changes it only while it is
    // the top screen.
    if (auto* nav = navigationController(); nav && nav->topViewController().get() == this)
        nav->setToolbarHidden(toolbarHidden(), true);
    // Runs before the table check, because the toolbar exists from create on, while the table
    // waits for viewDidLoad.
    changeSelectionInformation();
    if (!m_tableView)
        return;
    if (auto picker = m_picker.lock()) {
        // The footer keeps one gap below the last row.
        auto footer = std::make_shared<View>(Rect{0, 0, m_tableView->bounds().size.width, picker->itemRect().origin.x});
        footer->setBackgroundColor(Color::clear());
        m_tableView->setTableFooterView(footer);
    }
    m_tableView->reloadData();
    const std::size_t rows = numberOfRows();
    // Opens the grid at the end of the album. The check matters because rows is unsigned and rows
    // - 1 would wrap around at zero.
    if (rows > 0)
        m_tableView->scrollToRowAtIndexPath(IndexPath::forRow(rows - 1, 0), TableViewScrollPosition::Bottom, false);
}

bool QPIPCAssetsController::toolbarHidden()
{
    auto picker = m_picker.lock();
    if (!picker || !picker->shouldShowToolbarForManagingTheSelection())
        return true;
    const auto& items = picker->toolbarItemsForManagingTheSelection();
    // An empty list from the caller hides the toolbar; no list at all means the grid's own items,
    // which are shown.
    return items && items->empty();
}

// Rewrites the count text, centres it again and switches the done button. It does nothing when the
// caller supplied the toolbar items, or once the picker is gone.
void QPIPCAssetsController::changeSelectionInformation()
{
    auto picker = m_picker.lock();
    if (!m_selectionLabel || !picker)
        return;
    const long long count = QPIPCGridItem::numberOfSelections();
    // Without a limit the number of tiles stands in for it, so the text reads 0/0 until the assets
    // are loaded.
    const long long limit = picker->maximumNumberOfPhotosToBeSelected() < 1 ? static_cast<long long>(m_assets.size()) : picker->maximumNumberOfPhotosToBeSelected();
    const std::string counts = std::to_string(count) + "/" + std::to_string(limit);
    const std::string text = "已添加" + counts + "个表情";
    TextAttributes rest;
    rest.font = Font::system(15);
    rest.foregroundColor = toolbarGrey;
    AttributedString attributed(text, rest);
    TextAttributes highlighted;
    highlighted.foregroundColor = green;
    // The range is in UTF-16 units: the three characters before the numbers take 0 to 2, so "2/9"
    // is coloured from 3 with length 3. Changing the leading text means changing this offset.
    attributed.addAttributes(highlighted, {3, utf16Length(counts)});
    m_selectionLabel->setAttributedText(attributed);
    const double width = UIUtilTool::calculationTextSizeWithFont(Font::system(15), text).width;
    const double containerWidth = m_selectionContainer->bounds().size.width;
    // Centred in the container less 30 points: a container of 275 and a text of 125 give x = (275
    // - 30 - 125) / 2 = 60.
    m_selectionLabel->setFrame({(containerWidth - 30 - width) / 2, 0, width, 15});
    if (m_doneButton) {
        m_doneButton->setEnabled(count > 0);
        m_doneButton->setBackgroundColor(count > 0 ? green : doneGrey);
    }
}

// Asked before a tile is ticked, and not a pure question: in the replacing mode it unticks every
// tile first, so the new pick takes the place of the old one and the limit is not consulted.
bool QPIPCAssetsController::qpGridItemCanSelect(QPIPCGridItem&)
{
    auto picker = m_picker.lock();
    if (!picker)
        return false;
    const unsigned limit = picker->maximumNumberOfPhotosToBeSelected();
    if (picker->selectionMode() == 0 && picker->selectionBehaviorInSingleSelectionMode() == 1) {
        for (const auto& tile : m_assets)
            tile->setSelected(false);
        return true;
    }
    // A limit of 0 means no limit. With a limit of 9, the ninth pick passes as 8 < 9; the tenth is
    // refused and the hint is shown.
    if (limit == 0 || QPIPCGridItem::numberOfSelections() < limit)
        return true;
    UIUtilTool::showHUD(kit::format("最多可添加%lld个表情", static_cast<long long>(limit)), 1.0, *view());
    return false;
}

// Expects the tile to carry its new state already, since both the branch and selectedAssets read
// the tick.
void QPIPCAssetsController::qpGridItemDidTapCheckMarkAction(QPIPCGridItem& item)
{
    if (item.selected()) {
        // Removing before adding keeps each photo in the list once and moves a photo picked again
        // to the end of the tap order.
        removeEqual(m_selectedAssets, item.asset());
        m_selectedAssets.push_back(item.asset());
        auto picker = m_picker.lock();
        // With a limit of one there is nothing more to choose, so the pick is delivered at once
        // without the done button.
        if (picker && picker->maximumNumberOfPhotosToBeSelected() == 1)
            picker->didFinishPickingAssets(selectedAssets());
    } else {
        removeEqual(m_selectedAssets, item.asset());
    }
}

void QPIPCAssetsController::qpGridItemDidChangeNumberOfSelections(QPIPCGridItem&, unsigned)
{
    changeSelectionInformation();
}

void QPIPCAssetsController::qpGridItemDidTapAction(QPIPCGridItem& item)
{
    // The tiles never ask for this (a tap on a picture always ticks it); it opens the preview
    // on the tile for whoever does.
    auto picker = m_picker.lock();
    // The tile arrives as a plain reference, so its shared pointer is looked up by address; the
    // preview is created from that and the full tile list.
    auto found = std::find_if(m_assets.begin(), m_assets.end(), [&](const QPIPCGridItemPtr& tile) { return tile.get() == &item; });
    if (!picker || found == m_assets.end())
        return;
    auto preview = QPIPCPreviewController::create(m_assets, *found);
    preview->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    picker->presentViewController(preview, true);
}

// Builds the result in two passes: tapped photos in tap order, then ticked ones that were never
// tapped, in grid order. If C and then A were tapped and B came ticked from the caller, the result
// is C, A, B. Before the tiles are loaded nothing is ticked and the result is empty.
std::vector<PhotoAssetPtr> QPIPCAssetsController::selectedAssets() const
{
    // A pick whose tile was unticked other than by its own tap (a new single pick clearing the
    // old one, deselect-all, the caller's toolbar items) is no longer chosen.
    auto ticked = [&](const PhotoAssetPtr& asset) {
        return std::any_of(m_assets.begin(), m_assets.end(),
            [&](const QPIPCGridItemPtr& tile) { return tile->selected() && sameAsset(tile->asset(), asset); });
    };
    std::vector<PhotoAssetPtr> result;
    // Stale entries are left out of the result but stay in m_selectedAssets, so a photo ticked
    // again by other means returns to its old place in the order.
    for (const auto& asset : m_selectedAssets)
        if (ticked(asset))
            result.push_back(asset);
    // Catches ticks set by select-all, the caller's selection or the caller's toolbar items; the
    // contains check keeps tapped photos from appearing twice.
    for (const auto& tile : m_assets)
        if (tile->selected() && !contains(result, tile->asset()))
            result.push_back(tile->asset());
    return result;
}

void QPIPCAssetsController::doneAction()
{
    if (auto picker = m_picker.lock())
        picker->didFinishPickingAssets(selectedAssets());
}

void QPIPCAssetsController::cancelAction()
{
    if (auto picker = m_picker.lock())
        picker->didCancelPickingAssets();
}

// Only pops the stack: unlike cancelAction, it tells the picker nothing, and picks made here are
// not handed over.
void QPIPCAssetsController::backAction()
{
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

// Adds nothing to m_selectedAssets itself; selectedAssets finds these ticks on the tiles.
void QPIPCAssetsController::selectAllAction()
{
    for (const auto& tile : m_assets)
        tile->setSelected(true);
}

// The tap order is not cleared here, as selectedAssets leaves out any entry whose tile is
// unticked.
void QPIPCAssetsController::deselectAllAction()
{
    for (const auto& tile : m_assets)
        tile->setSelected(false);
}

void QPIPCAssetsController::selectCurrentArrAction()
{
    auto picker = m_picker.lock();
    if (!picker)
        return;
    for (const auto& tile : m_assets)
        tile->takeOnCallerSelection();
}

// Finds the caller's item by the address of its button and lets its block decide the tick of every
// tile. A block that answers true for indexes below 3 ticks the first three tiles and unticks the
// rest; an item without a block changes nothing.
void QPIPCAssetsController::customBarButtonItemAction(const BarButtonItem& sender)
{
    auto picker = m_picker.lock();
    if (!picker || !picker->toolbarItemsForManagingTheSelection())
        return;
    for (const auto& item : *picker->toolbarItemsForManagingTheSelection()) {
        if (!item || item->barButtonItem.get() != &sender)
            continue;
        if (item->assetIsSelectedBlock)
            for (std::size_t i = 0; i < m_assets.size(); ++i)
                m_assets[i]->setSelected(item->assetIsSelectedBlock(i, m_assets[i]->asset()));
        return;
    }
}

void QPIPCAssetsController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    auto picker = m_picker.lock();
    // Before the assets are in there are no tiles and this has no effect; loadAssets applies the
    // caller's picks itself once they arrive.
    if (picker && !picker->selection().empty())
        selectCurrentArrAction();
}

} // namespace mirel
