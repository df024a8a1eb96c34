/*
 * Shows the stored picture lists as pages swiped sideways, built from a vertical table turned a
 * quarter and rows turned back. Filling reads the store, cuts each list into pages and reloads;
 * each table row then hands its page to a grid, whose cells draw the tiles during layout. Taps
 * travel the other way, from cell to grid to table to owner, over weak links, so a tap is dropped
 * once a receiver is gone.
 */
#include "Main/Keyboard/KeyBoardTableView.h"

#include "Kit/Core/Weak.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"

#include <cmath>
#include <numbers>

namespace mirel {

namespace {
const kit::Color kPageGrey = kit::Color::rgb255(243, 243, 243);
constexpr double kPageGridHeight = 320;

std::vector<std::string> urlsNewestFirst(const std::optional<LocalSaveModelPicList>& rows)
{
    // The rows are walked backwards, so the last one read becomes the first tile. A missing result
    // gives an empty list, just as no rows would.
    std::vector<std::string> urls;
    if (rows)
        for (auto it = rows->rbegin(); it != rows->rend(); ++it)
            urls.push_back((*it)->imageUrl);
    return urls;
}
} // namespace

// MARK: Tile

KeyBoardCollectionViewCell::KeyBoardCollectionViewCell(const kit::Rect& frame)
    : kit::CollectionViewCell(frame)
{
    imgView = std::make_shared<kit::ImageView>(kit::Rect {0, 0, frame.width(), frame.height()});
    imgView->setContentMode(kit::ContentMode::ScaleAspectFit);
    imgView->setClipsToBounds(true);
    contentView()->addSubview(imgView);
    selectView = std::make_shared<kit::ImageView>(kit::Rect {frame.width() - 5 - checkSide, 5, checkSide, checkSide});
    selectView->setImage(kit::Image::named("jianpan_gouxuan.png"));
    selectView->setHidden(true);
    contentView()->addSubview(selectView);
    contentView()->setBackgroundColor(kit::Color::white());
    // The recognizer is held by the cell, so capturing a shared pointer here would make a cycle;
    // the plain pointer avoids it.
    addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>([this](kit::GestureRecognizer&) { tapAction(); }));
}

void KeyBoardCollectionViewCell::tapAction()
{
    // A cell without a model or with a blank tile ignores the tap. The add tile carries no
    // picture, so it is told apart by its marker before the address is used.
    if (!emojiFaceModel || emojiFaceModel->addLocalPhoto == EmojiFaceModel::blankTileMarker)
        return;
    auto grid = keyBoardCollectionViewCellDelegate.lock();
    if (!grid)
        return;
    if (emojiFaceModel->addLocalPhoto == EmojiFaceModel::addTileMarker)
        grid->addLocalPhotoDone();
    else
        grid->keyBoardFaceViewClick(emojiFaceModel->imgUrl, *this);
}

void KeyBoardCollectionViewCell::layoutSubviews()
{
    kit::CollectionViewCell::layoutSubviews();
    // Cells are reused, so whatever a blank tile hid or greyed is undone before the current model
    // is looked at.
    imgView->setHidden(false);
    selectView->setHidden(false);
    contentView()->setBackgroundColor(kit::Color::white());
    const double c = width();
    selectView->setFrame({c - 5 - checkSide, 5, checkSide, checkSide});
    if (!emojiFaceModel)
        return;
    if (emojiFaceModel->addLocalPhoto == EmojiFaceModel::blankTileMarker) {
        imgView->setHidden(true);
        selectView->setHidden(true);
        contentView()->setBackgroundColor(kPageGrey);
        return;
    }
    kit::Size size {c, c};
    if (emojiFaceModel->addLocalPhoto == EmojiFaceModel::addTileMarker) {
        // A reused cell may still be loading a picture, which would replace the sign when it
        // arrived.
        imgView->cancelImageLoad();
        auto sign = kit::Image::named("jianpan_add.png");
        imgView->setImage(sign);
        if (sign) {
            // The sign keeps its own size when it fits, else shrinks to the cell, in proportion.
            const double w = sign->size().width, h = sign->size().height;
            // In a cell of 75, a sign of 100 by 50 becomes 75 by 37.5, while one of 30 by 20 stays
            // as it is.
            if (w > h)
                size = w < c ? kit::Size {w, h} : kit::Size {c, c * h / w};
            else if (w < h)
                size = h < c ? kit::Size {w, h} : kit::Size {c * w / h, c};
        }
    } else if (imgView->imageUrl() != emojiFaceModel->imgUrl) {
        // Layout can run many times for one tile; the load starts only when the address differs
        // from the one the view already has.
        imgView->setDecodesForItsSize(true);
        imgView->setImageWithUrl(emojiFaceModel->imgUrl, kit::Image::named("loading.png"));
    }
    selectView->setHidden(emojiFaceModel->selectViewHide);
    // Centres the picture. Only the add sign can be smaller than the cell's width; other tiles use
    // the full square.
    imgView->setFrame({(c - size.width) / 2, (height() - size.height) / 2, size.width, size.height});
}

// MARK: Page grid

double KeyBoardCollectionView::itemSide() { return (screenWidth() - 75) / 4; }

KeyBoardCollectionView::KeyBoardCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    useOwnDataSourceAndDelegate(this);
    registerClass<KeyBoardCollectionViewCell>(KeyBoardCollectionViewCell::reuseIdentifier);
    setBackgroundColor(kPageGrey);
}

std::shared_ptr<kit::CollectionViewCell> KeyBoardCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    auto cell = std::dynamic_pointer_cast<KeyBoardCollectionViewCell>(cv.dequeueReusableCell(KeyBoardCollectionViewCell::reuseIdentifier, ip));
    // The grid owns its cells, so the link back is weak.
    cell->keyBoardCollectionViewCellDelegate = std::weak_ptr<KeyBoardCollectionView>(kit::weakFrom(this));
    // An index past the page leaves the cell without a model, which layout and taps both check
    // for.
    cell->emojiFaceModel = ip.item() < dataList.size() ? dataList[ip.item()] : nullptr;
    // The model is drawn in layoutSubviews, and a reused cell of unchanged size would not be laid
    // out again by itself.
    cell->setNeedsLayout();
    return cell;
}

std::optional<kit::Size> KeyBoardCollectionView::sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&)
{
    // The 75 points taken off the screen width are two side insets and three gaps of 15 each. At a
    // width of 375 a tile is 75, so four fit in a row and a full page of eight takes two rows.
    return kit::Size {itemSide(), itemSide()};
}

std::optional<kit::EdgeInsets> KeyBoardCollectionView::insetForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::EdgeInsets {15, 15, 15, 15};
}

void KeyBoardCollectionView::didEndDisplayingCell(kit::CollectionView&, kit::CollectionViewCell& cell, const kit::IndexPath&)
{
    // The picture leaves memory only; its disk copy brings it back.
    auto* tile = dynamic_cast<KeyBoardCollectionViewCell*>(&cell);
    // The add tile has no address and is passed over.
    if (tile && tile->emojiFaceModel && !tile->emojiFaceModel->imgUrl.empty())
        kit::ImageCache::shared().removeImageFromMemory(tile->emojiFaceModel->imgUrl);
}

void KeyBoardCollectionView::keyBoardFaceViewClick(const std::string& imgUrl, KeyBoardCollectionViewCell& cell)
{
    if (auto table = keyBoardCollectionViewDelegate.lock())
        table->keyBoardFaceViewClick(imgUrl, cell);
}

void KeyBoardCollectionView::addLocalPhotoDone()
{
    if (auto table = keyBoardCollectionViewDelegate.lock())
        table->addLocalPhotoDone();
}

// MARK: Page row

KeyBoardTableViewCell::KeyBoardTableViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier)
    : kit::TableViewCell(style, std::move(reuseIdentifier))
{
    const double W = screenWidth();
    contentView()->setBackgroundColor(kPageGrey);
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->minimumLineSpacing = 15;
    layout->minimumInteritemSpacing = 15;
    // As wide as the screen because the table makes its rows that tall, and the turned row shows
    // its height as width.
    collectionView = std::make_shared<KeyBoardCollectionView>(kit::Rect {0, 0, W, kPageGridHeight}, layout);
    collectionView->setPagingEnabled(true);
    collectionView->setScrollsToTop(false);
    contentView()->addSubview(collectionView);
    noDataLable = std::make_shared<kit::Label>(kit::Rect {0, 80, W, 20});
    noDataLable->setTextAlignment(kit::TextAlignment::Center);
    noDataLable->setTextColor(kit::Color::rgb255(184, 184, 184));
    contentView()->addSubview(noDataLable);
}

// MARK: Table

std::shared_ptr<KeyBoardTableView> KeyBoardTableView::makeSideways(double height, double width)
{
    // The frame starts with its sides swapped, because the quarter turn exchanges them: for a
    // width of 375 and a height of 200 the table is 200 by 375 before turning.
    auto table = std::make_shared<KeyBoardTableView>(kit::Rect {0, 0, height, width}, kit::TableViewStyle::Plain);
    table->setPagingEnabled(true);
    table->setShowsHorizontalScrollIndicator(false);
    table->setShowsVerticalScrollIndicator(false);
    // Turning by minus 90 degrees points the table's downward direction to the right, so later
    // rows lie further right and vertical paging becomes a sideways swipe.
    table->setTransform(kit::AffineTransform::rotation(-std::numbers::pi / 2));
    // Set after the turn, so it places the turned table in its parent's coordinates.
    table->setFrame({0, 0, width, height});
    return table;
}

KeyBoardTableView::KeyBoardTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : kit::TableView(frame, style)
{
    useOwnDataSourceAndDelegate(this);
    setShowsHorizontalScrollIndicator(false);
    setSeparatorStyle(kit::TableViewCellSeparatorStyle::None);
    setScrollsToTop(false);
    setBackgroundColor(kit::Color::rgb255(245, 245, 245));
}

void KeyBoardTableView::fillFromLocalLists(const KeyBoardPages::IsChosen& isChosen)
{
    auto& store = SQLiteManager::shareSQLiteManager();
    // The isChosen function is asked while the tiles are built, so a later change in the owner's
    // choice needs another fill or a change to the models themselves.
    dataListNearBy = KeyBoardPages::recentPages(urlsNewestFirst(store.findAllNearByManager()), isChosen);
    dataListFavorite = KeyBoardPages::listPages(urlsNewestFirst(store.findAllMyFavoriteManager()), isChosen);
    dataListMade = KeyBoardPages::listPages(urlsNewestFirst(store.findAllMadeManager()), isChosen);
    reloadData();
}

const EmojiFacePages& KeyBoardTableView::pagesOf(std::size_t section) const
{
    return section == 0 ? dataListNearBy : section == 1 ? dataListFavorite : dataListMade;
}

std::array<std::size_t, 3> KeyBoardTableView::rowCounts() const
{
    // Uses the same minimum of one row as numberOfRowsInSection; the two must agree, or a page
    // index would be mapped to the wrong section.
    return KeyBoardPages::rowCounts(dataListNearBy.size(), dataListFavorite.size(), dataListMade.size());
}

std::size_t KeyBoardTableView::numberOfRowsInSection(kit::TableView&, std::size_t section)
{
    return std::max<std::size_t>(1, pagesOf(section).size());
}

std::shared_ptr<kit::TableViewCell> KeyBoardTableView::cellForRowAtIndexPath(kit::TableView& tv, const kit::IndexPath& ip)
{
    auto cell = std::dynamic_pointer_cast<KeyBoardTableViewCell>(tv.dequeueReusableCell(KeyBoardTableViewCell::reuseIdentifier));
    if (cell) {
        // A reused row sheds its old page before it takes a new one.
        cell->collectionView->dataList.clear();
    } else {
        cell = std::make_shared<KeyBoardTableViewCell>(kit::TableViewCellStyle::Default, KeyBoardTableViewCell::reuseIdentifier);
        cell->setSelectionStyle(kit::TableViewCellSelectionStyle::None);
        // Set once, as a reused row comes back to the same table.
        cell->collectionView->keyBoardCollectionViewDelegate = std::weak_ptr<KeyBoardTableView>(kit::weakFrom(this));
    }
    // Cancels the table's own turn, so the row's content stands upright.
    cell->setTransform(kit::AffineTransform::rotation(std::numbers::pi / 2));
    const auto& pages = pagesOf(ip.section);
    if (ip.row < pages.size()) {
        cell->collectionView->dataList = pages[ip.row];
        cell->collectionView->setHidden(false);
        cell->noDataLable->setHidden(true);
    } else {
        // Reached by a section without pages, on its single row. Favourites and made pictures show
        // their note instead of the grid; the recent section keeps its grid and shows no note.
        cell->collectionView->setHidden(ip.section != 0);
        cell->noDataLable->setHidden(ip.section == 0);
        cell->noDataLable->setText(ip.section == 1 ? "还没有收藏图片" : ip.section == 2 ? "还没有制作图片" : "");
    }
    // Assigning dataList does not refresh the grid, and a reused row would go on showing its old
    // tiles.
    cell->collectionView->reloadData();
    return cell;
}

// A row's height runs across the screen once the table is turned, so one row fills one screen
// width.
std::optional<double> KeyBoardTableView::heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) { return screenWidth(); }

std::int64_t KeyBoardTableView::currentPageIndex() const
{
    // The offset is in the table's own coordinates, so a sideways swipe changes y. At a width of
    // 375 an offset of 750 gives 2, counted across the sections as sectionForPage expects; an
    // offset below zero gives a negative index, hence the signed type.
    return static_cast<std::int64_t>(std::floor(contentOffset().y / screenWidth()));
}

void KeyBoardTableView::scrollViewDidEndDecelerating(kit::ScrollView&)
{
    // The owner hears of a page only when the scroll has come to rest, not while it moves.
    if (auto owner = keyBoardFaceViewDelegate.lock())
        owner->scroviewDidEndDecelerat(currentPageIndex(), *this);
}

void KeyBoardTableView::keyBoardFaceViewClick(const std::string& imgUrl, KeyBoardCollectionViewCell& cell)
{
    // Last step of the tap's way up: the cell is passed along, so the owner can act on the very
    // tile that was tapped.
    if (auto owner = keyBoardFaceViewDelegate.lock())
        owner->keyBoardFaceViewClick(imgUrl, cell);
}

void KeyBoardTableView::addLocalPhotoDone()
{
    if (auto owner = keyBoardFaceViewDelegate.lock())
        owner->addLocalPhotoDone();
}

} // namespace mirel
