#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/NewPictureModel.h"
#include "Main/Screens/BaseCollectionView.h"

#include <memory>
#include <string>

namespace kit {
class ImageView;
}

namespace mirel {

class NewPictureCollectionViewCell;

// What a waterfall's cells report to their grid.
class NewPictureCollectionViewSelectDelegate {
public:
    virtual ~NewPictureCollectionViewSelectDelegate() = default;
    virtual void whenPictureSelectedCell(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model) = 0;
    virtual void longGestureActionWithCell(NewPictureCollectionViewCell& cell) = 0;
};

// What the grid passes on to its owner.
class NewPictureCollectionViewItemSelectDelegate {
public:
    virtual ~NewPictureCollectionViewItemSelectDelegate() = default;
    virtual void whenPictureSelected(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model) = 0;
    virtual void longGestureActionWithCell(NewPictureCollectionViewCell& cell) = 0;
};

// The height of the picture at `row` of a waterfall's list scaled to the column width
// `itemWidth`; 100 while its size is unknown (or 0).
double waterfallItemHeight(const DataList& list, std::size_t row, double itemWidth);

// One picture of a waterfall: the picture (aspect-filled, rounded), "loading.png" while it
// comes, "loading2.png" when it cannot; a tap and a long press (0.5 s, reported once when it
// begins) go to the cell's delegate with the picture itself. The picture's memory copy is
// released once it has been put on screen (the disk copy stays), so memory holds no feed
// pictures beyond those shown. The view loads fitted to the cell (a GIF over its budget plays from
// its file a frame at a time at the cell's size), and the cell keeps no more than what it shows:
// not the picture's file, which for a camera photo is megabytes beside a picture read at a
// fraction of its size. The acts (the send panel) and the viewer read the file again by its
// address (from the image cache's disk store, where the load left it), never the picture shown.
class NewPictureCollectionViewCell : public kit::CollectionViewCell {
public:
    explicit NewPictureCollectionViewCell(const kit::Rect& frame);
    const char* className() const override { return "NewPictureCollectionViewCell"; }
    void layoutSubviews() override;

    const std::shared_ptr<kit::ImageView>& picImgView() const { return m_picImgView; }
    // What the cell shows: the arrived picture (maybe a smaller stand-in, only to show), else its
    // placeholder.
    kit::ImagePtr picture() const;
    const std::shared_ptr<NewPictureModel>& picModel() const { return m_picModel; }
    void setPicModel(std::shared_ptr<NewPictureModel> model) { m_picModel = std::move(model); }
    void setCellDelegate(std::weak_ptr<NewPictureCollectionViewSelectDelegate> delegate) { m_cellDelegate = std::move(delegate); }

    void tapClick();
    void longGestureAction(kit::GestureRecognizer& gesture);

private:
    std::shared_ptr<kit::ImageView> m_picImgView;
    std::shared_ptr<NewPictureModel> m_picModel;
    std::weak_ptr<NewPictureCollectionViewSelectDelegate> m_cellDelegate;

    std::string m_loadedAddress;
    kit::ImagePtr m_picture; // the arrived picture of m_loadedAddress, as shown: all the cell keeps of it
};

// The waterfall grid of the new-pictures tab over a NewPictureFlowLayout; it hands each cell's
// tap and long press on to its owner (`madeDelegate`).
class NewPictureCollectionView : public BaseCollectionView, public NewPictureCollectionViewSelectDelegate {
public:
    NewPictureCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout);
    const char* className() const override { return "NewPictureCollectionView"; }

    using kit::CollectionView::cellForItemAtIndexPath; // the cell shown at a path, next to the data source answer
    std::shared_ptr<kit::CollectionViewCell> cellForItemAtIndexPath(kit::CollectionView&, const kit::IndexPath& indexPath) override;
    std::optional<double> minimumLineSpacingForSectionAtIndex(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> sizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&, const kit::IndexPath&) override;
    std::optional<kit::Size> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;
    std::optional<kit::Size> referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t) override;

    void whenPictureSelectedCell(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model) override;
    void longGestureActionWithCell(NewPictureCollectionViewCell& cell) override;

    void setMadeDelegate(std::weak_ptr<NewPictureCollectionViewItemSelectDelegate> delegate) { m_madeDelegate = std::move(delegate); }

    // Shows a measured first page in place of the grid's items (a grid of 50 or more puts its
    // footer in the loading state first), ending the refresh header.
    void showFirstPage(const ModelList<NewPictureModel>& page);
    // Appends a measured further page.
    void appendPage(const ModelList<NewPictureModel>& page);

private:
    std::weak_ptr<NewPictureCollectionViewItemSelectDelegate> m_madeDelegate;
};

} // namespace mirel
