#pragma once

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Picker/QPIPCGridItem.h"
#include "Main/Picker/QPPreviewScrollView.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace mirel {

class QPImagePreviewController;

// The full-screen preview of the grid's pictures, presented over the picker with a
// cross-dissolve: pages swiped sideways over a bottom bar with close, "Zoom" and choose.
// Choosing goes through the tile, so the grid's limit applies and the grid shows the change at
// once; what the picker hands on is the chosen photo itself, whatever its page shows. The
// status bar hides while it is on screen.
// A page shows its tile's picture at once and the photo fitted to the screen once the worker
// pool has read it (a camera photo takes a second or so, which the main thread never spends):
// the read of a page that goes, or of a preview that is dismissed or gone, is dropped, so a
// page never shows another page's photo.
class QPIPCPreviewController : public kit::ViewController, public QPPreviewScrollViewDelegate {
public:
    static std::shared_ptr<QPIPCPreviewController> create(std::vector<QPIPCGridItemPtr> assets, QPIPCGridItemPtr targetAsset);
    ~QPIPCPreviewController() override;
    const char* className() const override { return "QPIPCPreviewController"; }

    const QPIPCGridItemPtr& targetAsset() const { return m_targetAsset; }
    const std::vector<QPIPCGridItemPtr>& assets() const { return m_assets; }
    const std::shared_ptr<QPPreviewScrollView>& scrollView() { view(); return m_preScrollView; }
    const std::shared_ptr<kit::Button>& bottomLeftButton() { view(); return m_bottomLeftBtn; }
    const std::shared_ptr<kit::Button>& bottomMiddleButton() { view(); return m_bottomMiddleBtn; }
    const std::shared_ptr<kit::Button>& bottomRightButton() { view(); return m_bottomRightBtn; }
    // 0 not chosen, 1 chosen, 2 chosen with the pop.
    void updateBottomRightButtonState(int state);
    int bottomRightButtonState() const { return m_rightState; }

    // Close (also a tap on the pages): back one screen when the preview sits in a stack of
    // two or more, else the presentation ends.
    void didPressBottomLeftButtonAction();
    // Presents the shown picture in the zoom view; one whose photo is still being read shows
    // the tile's picture there until the photo arrives.
    void didPressBottomMiddleButtonAction();
    void didPressBottomRightButtonAction();
    void didTapGestureRecognizer() { didPressBottomLeftButtonAction(); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    // After every layout of the view: the bar and the pages follow its size.
    void viewDidLayoutSubviews();

    int previewScrollViewNumberOfImage(QPPreviewScrollView&) override { return static_cast<int>(m_assets.size()); }
    kit::Size previewScrollViewSizeOfImage(QPPreviewScrollView&) override;
    int previewScrollViewCurrentIndexOfImage(QPPreviewScrollView&) override;
    kit::ImagePtr previewScrollViewImageAtIndex(QPPreviewScrollView&, int index) override;
    void previewScrollViewDidScrollWithCurrentIndex(QPPreviewScrollView&, int index) override;
    void previewScrollViewDidTakeOffImageAtIndex(QPPreviewScrollView&, int index) override;

private:
    // One placed page's read of its photo: `dropped` tells the worker and the answer that the
    // page went; `picture` is the photo once read (null while it is read, or when it cannot be).
    struct PageRead {
        std::shared_ptr<std::atomic<bool>> dropped;
        kit::ImagePtr picture;
    };

    QPIPCPreviewController(std::vector<QPIPCGridItemPtr> assets, QPIPCGridItemPtr targetAsset);
    void setBottomView();
    void setScrollView();
    QPIPCGridItemPtr shownTile() const;
    // What the grid's tile shows (its thumbnail, or the failure picture), else the asset's
    // thumbnail when made.
    kit::ImagePtr tilePicture(int index) const;
    void readPage(int index);
    void pageDidRead(int index, const std::shared_ptr<std::atomic<bool>>& read, kit::ImagePtr picture);
    void dropPageReads();

    std::vector<QPIPCGridItemPtr> m_assets;
    QPIPCGridItemPtr m_targetAsset;
    std::shared_ptr<QPPreviewScrollView> m_preScrollView;
    std::shared_ptr<kit::View> m_bottomBgView;
    std::shared_ptr<kit::ImageView> m_bottomBackground;
    std::shared_ptr<kit::Button> m_bottomLeftBtn;
    std::shared_ptr<kit::Button> m_bottomMiddleBtn;
    std::shared_ptr<kit::Button> m_bottomRightBtn;
    int m_rightState = 0;
    std::map<int, PageRead> m_pageReads; // by page, for the placed pages only
    // A zoom view opened on a page before its photo was read, to be given the photo.
    std::weak_ptr<QPImagePreviewController> m_zoom;
    int m_zoomIndex = -1;
};

// The zoom view: the picture covering the screen in one direction and scrolling in the other.
// A tap closes it (back one screen in a stack of two or more, else the presentation ends).
class QPImagePreviewController : public kit::ViewController {
public:
    static std::shared_ptr<QPImagePreviewController> create(kit::ImagePtr image);
    const char* className() const override { return "QPImagePreviewController"; }

    const kit::ImagePtr& image() const { return m_image; }
    // Shows another picture (the photo in place of the tile's picture), laid out afresh.
    void setImage(kit::ImagePtr image);
    const std::shared_ptr<kit::ScrollView>& scrollView() { view(); return m_scrollView; }
    const std::shared_ptr<kit::ImageView>& imageView() { view(); return m_imageView; }

    void viewDidLoad() override;
    void layoutViews();
    void didTapGestureRecognizer();

private:
    explicit QPImagePreviewController(kit::ImagePtr image);

    kit::ImagePtr m_image;
    std::shared_ptr<kit::ImageView> m_imageView;
    std::shared_ptr<kit::ScrollView> m_scrollView;
};

// The size the zoom view gives the picture in a view of the given size.
kit::Size imagePreviewContentSize(kit::Size view, kit::Size picture);

} // namespace mirel
