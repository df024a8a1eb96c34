#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/View.h"
#include "Main/ToolClass/QPIPCGridItem.h"
#include "Main/ToolClass/QPPreviewScrollView.h"

#include <memory>
#include <vector>

namespace mirel {

class QPImagePickerController;

// The full-screen preview of the grid's pictures: pages swiped sideways over a bottom bar with
// close, "Zoom" and choose. Choosing goes through the tile, so the grid's limit applies and the
// grid shows the change at once.
class QPIPCPreviewController : public QPPreviewScrollViewDelegate, public std::enable_shared_from_this<QPIPCPreviewController> {
public:
    static std::shared_ptr<QPIPCPreviewController> create(std::vector<QPIPCGridItemPtr> assets, QPIPCGridItemPtr targetAsset, std::weak_ptr<QPImagePickerController> picker);

    const std::shared_ptr<kit::View>& view();
    const std::shared_ptr<QPPreviewScrollView>& scrollView() { view(); return m_preScrollView; }
    const std::shared_ptr<kit::Button>& bottomLeftButton() { view(); return m_bottomLeftBtn; }
    const std::shared_ptr<kit::Button>& bottomMiddleButton() { view(); return m_bottomMiddleBtn; }
    const std::shared_ptr<kit::Button>& bottomRightButton() { view(); return m_bottomRightBtn; }
    // 0 not chosen, 1 chosen, 2 chosen with the pop.
    void updateBottomRightButtonState(int state);
    int bottomRightButtonState() const { return m_rightState; }

    void didPressBottomLeftButtonAction();
    void didPressBottomMiddleButtonAction();
    void didPressBottomRightButtonAction();
    // The zoom view presented by "Zoom", while it is up.
    const std::shared_ptr<kit::View>& zoomView() const { return m_zoomView; }

    int previewScrollViewNumberOfImage(QPPreviewScrollView&) override { return static_cast<int>(m_assets.size()); }
    kit::Size previewScrollViewSizeOfImage(QPPreviewScrollView&) override;
    int previewScrollViewCurrentIndexOfImage(QPPreviewScrollView&) override;
    kit::ImagePtr previewScrollViewImageAtIndex(QPPreviewScrollView&, int index) override;
    void previewScrollViewDidScrollWithCurrentIndex(QPPreviewScrollView&, int index) override;

private:
    QPIPCPreviewController(std::vector<QPIPCGridItemPtr> assets, QPIPCGridItemPtr targetAsset, std::weak_ptr<QPImagePickerController> picker);
    void setBottomView();
    void setScrollView();
    QPIPCGridItemPtr shownTile() const;

    std::vector<QPIPCGridItemPtr> m_assets;
    QPIPCGridItemPtr m_targetAsset;
    std::weak_ptr<QPImagePickerController> m_picker;
    std::shared_ptr<kit::View> m_view;
    std::shared_ptr<QPPreviewScrollView> m_preScrollView;
    std::shared_ptr<kit::View> m_bottomBgView;
    std::shared_ptr<kit::Button> m_bottomLeftBtn;
    std::shared_ptr<kit::Button> m_bottomMiddleBtn;
    std::shared_ptr<kit::Button> m_bottomRightBtn;
    std::shared_ptr<kit::View> m_zoomView;
    int m_rightState = 0;
};

// The zoom view: the picture covering the screen in one direction and scrolling in the other.
// Returns the scroll view holding it; a tap calls onClose.
std::shared_ptr<kit::ScrollView> makeImagePreviewView(const kit::Rect& bounds, kit::ImagePtr image, std::function<void()> onClose);
// The size the zoom view gives the picture in a view of the given size.
kit::Size imagePreviewContentSize(kit::Size view, kit::Size picture);

} // namespace mirel
