#pragma once

#include "Kit/UI/Lists/CollectionView.h"
#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Kit/UI/Lists/CollectionViewDelegate.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Lists/TableViewCell.h"
#include "Kit/UI/Lists/TableViewDelegate.h"
#include "Main/Keyboard/KeyBoardPages.h"
#include "Main/Model/EmojiFaceModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class ImageView;
class Label;
} // namespace kit

namespace mirel {

class KeyBoardCollectionViewCell;
class KeyBoardTableView;

// What the owner of a picture keyboard hears. Each operation has an empty default: an owner
// that does not answer one simply does not hear of that event.
class KeyBoardFaceViewDelegate {
public:
    virtual ~KeyBoardFaceViewDelegate() = default;
    // A picture tile was tapped.
    virtual void keyBoardFaceViewClick(const std::string& imgUrl, KeyBoardCollectionViewCell& cell) {}
    // Paging came to rest on this page, counted over all rows of all sections from 0.
    virtual void scroviewDidEndDecelerat(std::int64_t pageIndex, KeyBoardTableView& table) {}
    // The add tile was tapped.
    virtual void addLocalPhotoDone() {}
};

// From a tile (or a page grid) up the chain.
class KeyBoardCollectionViewDelegate {
public:
    virtual ~KeyBoardCollectionViewDelegate() = default;
    virtual void keyBoardFaceViewClick(const std::string& imgUrl, KeyBoardCollectionViewCell& cell) = 0;
    virtual void addLocalPhotoDone() = 0;
};

// One tile: the picture (or the add tile's sign), a check mark when chosen, or an empty grey
// tile for a filler.
class KeyBoardCollectionViewCell : public kit::CollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "keyBoardCollectionViewCellId";
    static constexpr double checkSide = 14;

    explicit KeyBoardCollectionViewCell(const kit::Rect& frame);
    const char* className() const override { return "KeyBoardCollectionViewCell"; }

    std::shared_ptr<kit::ImageView> imgView;
    std::shared_ptr<kit::ImageView> selectView;
    EmojiFaceModelPtr emojiFaceModel;
    std::weak_ptr<KeyBoardCollectionViewDelegate> keyBoardCollectionViewCellDelegate;

    void layoutSubviews() override;
    void tapAction();
};

// The grid of one page: two rows of four tiles.
class KeyBoardCollectionView : public kit::CollectionView,
                               public kit::CollectionViewDataSource,
                               public kit::CollectionViewDelegateFlowLayout,
                               public KeyBoardCollectionViewDelegate {
public:
    KeyBoardCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "KeyBoardCollectionView"; }

    EmojiFacePage dataList;
    std::weak_ptr<KeyBoardCollectionViewDelegate> keyBoardCollectionViewDelegate;

    // The side of a tile: four fill the screen's width with 15 between and around them.
    static double itemSide();

    using kit::CollectionView::numberOfItemsInSection;
    using kit::CollectionView::cellForItemAtIndexPath;
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t) override { return dataList.size(); }
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<kit::EdgeInsets> insetForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    void didEndDisplayingCell(kit::CollectionView&, kit::CollectionViewCell& cell, const kit::IndexPath&) override;

    void keyBoardFaceViewClick(const std::string& imgUrl, KeyBoardCollectionViewCell& cell) override;
    void addLocalPhotoDone() override;
};

// One row of the keyboard: one page grid, or the note of an empty list.
class KeyBoardTableViewCell : public kit::TableViewCell {
public:
    static constexpr const char* reuseIdentifier = "keyBoardTableViewCellId";

    KeyBoardTableViewCell(kit::TableViewCellStyle style, std::string reuseIdentifier);
    const char* className() const override { return "KeyBoardTableViewCell"; }

    std::shared_ptr<KeyBoardCollectionView> collectionView;
    std::shared_ptr<kit::Label> noDataLable;
};

// The picture keyboard: a table turned on its side whose rows are pages, in three sections
// (recently used, favourites, made). It keeps no choice of its own: taps go to the owner.
class KeyBoardTableView : public kit::TableView,
                          public kit::TableViewDataSource,
                          public kit::TableViewDelegate,
                          public KeyBoardCollectionViewDelegate {
public:
    // A keyboard for an area `height` high and `width` wide, turned so that its pages run from
    // left to right, one page per width, with its top-left corner at the area's.
    static std::shared_ptr<KeyBoardTableView> makeSideways(double height, double width);

    KeyBoardTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "KeyBoardTableView"; }

    EmojiFacePages dataListNearBy;
    EmojiFacePages dataListFavorite;
    EmojiFacePages dataListMade;
    std::weak_ptr<KeyBoardFaceViewDelegate> keyBoardFaceViewDelegate;

    // Fills the three page lists from the local lists, newest first, and reloads.
    void fillFromLocalLists(const KeyBoardPages::IsChosen& isChosen = {});
    // The rows each section shows.
    std::array<std::size_t, 3> rowCounts() const;
    // The section of a page index, by the rows the table shows.
    int sectionForPage(std::size_t pageIndex) const { return KeyBoardPages::sectionForPage(pageIndex, rowCounts()); }

    using kit::TableView::cellForRowAtIndexPath; // the cell on screen, next to the data source answer
    std::size_t numberOfSectionsInTableView(kit::TableView&) override { return 3; }
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;
    std::optional<double> heightForHeaderInSection(kit::TableView&, std::size_t) override { return 0.1; }
    std::optional<double> heightForFooterInSection(kit::TableView&, std::size_t) override { return 0.1; }
    void scrollViewDidEndDecelerating(kit::ScrollView&) override;
    // The page index the content has come to rest on.
    std::int64_t currentPageIndex() const;

    void keyBoardFaceViewClick(const std::string& imgUrl, KeyBoardCollectionViewCell& cell) override;
    void addLocalPhotoDone() override;

private:
    const EmojiFacePages& pagesOf(std::size_t section) const;
};

} // namespace mirel
