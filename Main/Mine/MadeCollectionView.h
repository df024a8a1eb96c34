#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Lists/CollectionView.h"
#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Kit/UI/Lists/CollectionViewDelegate.h"
#include "Main/Store/LocalSaveModelPicModel.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit {
class ImageView;
class Label;
class View;
} // namespace kit

namespace mirel {

class MadeCollectionView;
class MadeCollectionViewCell;

// What the mine page hears from one of its grids. The grid itself is handed over so that the
// page acts on the grid that was tapped, not on whichever grid happens to be visible.
class MadeCollectionViewSelectDelegate {
public:
    virtual ~MadeCollectionViewSelectDelegate() = default;
    // A picture was tapped; `deleteMode` is the grid's delete mode at that moment.
    virtual void madeCollectionViewCurrentSelectedItemAtIndexPath(MadeCollectionView& grid, const kit::IndexPath& indexPath,
        bool deleteMode, MadeCollectionViewCell& cell) = 0;
    // The grid scrolled.
    virtual void whenMadeCollectionViewIsSwipingVCDone(MadeCollectionView& grid) = 0;
};

class MadeCollectionViewCellSelectDelegate {
public:
    virtual ~MadeCollectionViewCellSelectDelegate() = default;
    virtual void madeCollectionViewCurrentSelectedItemAtIndexPath(const kit::IndexPath& indexPath, MadeCollectionViewCell& cell) = 0;
};

// One square picture of a local list, with a dark mask and a cross in delete mode. The grid
// shows a still copy of the picture (an animation stands still here), read fitted to the cell;
// the row keeps that still (the picture as loaded until it is made) and its key and address, no
// file and no second picture: the page's acts read the file by the key or the address.
class MadeCollectionViewCell : public kit::CollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "madeCollectionViewCell";

    explicit MadeCollectionViewCell(const kit::Rect& frame);
    const char* className() const override { return "MadeCollectionViewCell"; }

    bool isShowDelete = false;
    kit::IndexPath index;
    std::weak_ptr<MadeCollectionViewCellSelectDelegate> madeCellDelegate;

    const std::shared_ptr<LocalSaveModelPicModel>& localSaveModelPicModel() const { return m_row; }
    // A new row (or the same row after a reload) loads its picture at the next layout.
    void setLocalSaveModelPicModel(std::shared_ptr<LocalSaveModelPicModel> row);

    const std::shared_ptr<kit::ImageView>& showImgView() const { return m_showImgView; }
    const std::shared_ptr<kit::View>& maskView() const { return m_maskView; }
    const std::shared_ptr<kit::ImageView>& deleteFlagImgView() const { return m_deleteFlagImgView; }

    void layoutSubviews() override;
    void prepareForReuse() override;
    void tapClick();

    // The still copy of a picture: its first frame, made no larger than covers a square of
    // `cellPixels` when that is positive (the cell it shows in: a camera photo's still is the
    // cell's size, not the decoder's reduced step of the photo), through JPEG at quality 0.5 and back, keeping its
    // size in points. Safe off the main thread; the cell makes it on the worker pool once per key
    // and keeps it in the image cache's memory, so layouts and reloads never encode it again.
    static kit::ImagePtr makeStill(const kit::ImagePtr& picture, double cellPixels = 0);
    static std::string stillKey(const std::string& key) { return key + "#still"; }
    // How many still copies this process has encoded (tests and benchmarks read this).
    static long stillCopyCount();

private:
    void pictureArrived(const kit::ImagePtr& picture);
    void showStill(const kit::ImagePtr& still);
    void fitPicture(const kit::Image& picture);

    std::shared_ptr<kit::ImageView> m_showImgView;
    std::shared_ptr<kit::View> m_maskView;
    std::shared_ptr<kit::ImageView> m_deleteFlagImgView;
    std::shared_ptr<LocalSaveModelPicModel> m_row;
    bool m_needsLoad = false;
};

// One local picture list (recently used 0, favourites 1, made 2) as a grid of four square
// pictures a row with a count line under the last row. Taps go to the page with the grid's
// delete mode; a long press opens the viewer on the whole list; scrolling is reported.
class MadeCollectionView : public kit::CollectionView,
                           public kit::CollectionViewDataSource,
                           public kit::CollectionViewDelegateFlowLayout,
                           public MadeCollectionViewCellSelectDelegate {
public:
    static constexpr const char* footerIdentifier = "madeCollectionViewFooter";
    // Rows from here on give their pictures back to the cache's disk when they scroll away.
    static constexpr std::size_t firstRelievedRow = 51;

    MadeCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "MadeCollectionView"; }

    bool isShowDelete = false;
    std::weak_ptr<MadeCollectionViewSelectDelegate> madeDelegate;
    LocalSaveModelPicList dataList;
    std::int32_t collectType = 0;
    // What the page put into its send panel from this grid: the picture, and the key and address
    // of the row tapped for it (recorded at tap time).
    kit::ImagePtr selectImage;
    std::string selectImageName;
    std::string selectImageUrl;
    void clearSelection();

    std::shared_ptr<kit::CollectionReusableView> footView() const { return m_footView.lock(); }
    // The count line's text for the list kind and the number of rows.
    static std::string countLine(std::int32_t kind, std::size_t count);

    using kit::CollectionView::numberOfItemsInSection;
    using kit::CollectionView::cellForItemAtIndexPath; // the cell on screen, next to the data source answer
    std::size_t numberOfItemsInSection(kit::CollectionView&, std::size_t) override { return dataList.size(); }
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::shared_ptr<kit::CollectionReusableView> viewForSupplementaryElementOfKind(kit::CollectionView&, const std::string& kind,
        const kit::IndexPath& indexPath) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override
    {
        return 11;
    }
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    void didEndDisplayingCell(kit::CollectionView&, kit::CollectionViewCell& cell, const kit::IndexPath& indexPath) override;
    void scrollViewDidScroll(kit::ScrollView&) override;
    void scrollViewWillBeginDecelerating(kit::ScrollView&) override { m_decelerating = true; }
    void scrollViewDidEndDecelerating(kit::ScrollView&) override { m_decelerating = false; }

    void madeCollectionViewCurrentSelectedItemAtIndexPath(const kit::IndexPath& indexPath, MadeCollectionViewCell& cell) override;
    // Opens the viewer on the picture under the point (grid coordinates); false on empty space.
    bool openViewerAt(kit::Point point);

private:
    void handleLongPress(kit::GestureRecognizer& press);

    std::weak_ptr<kit::CollectionReusableView> m_footView;
    bool m_decelerating = false;
};

} // namespace mirel
