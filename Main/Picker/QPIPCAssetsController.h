#pragma once

#include "Kit/Device/PhotoAlbum.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/TableView.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Main/Picker/QPIPCGridItem.h"

#include <memory>
#include <vector>

namespace mirel {

class QPImagePickerController;

// The picture grid of one album, pushed on the picker's stack: tiles in rows, the stack's
// toolbar with "已添加c/m个表情" and "完成" (or the caller's own items), the limit message, and
// the result in the order the user ticked.
class QPIPCAssetsController : public kit::ViewController, public QPIPCGridItemDelegate, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    static constexpr std::int64_t selectionLabelTag = 108;

    static std::shared_ptr<QPIPCAssetsController> create(std::weak_ptr<QPImagePickerController> picker, kit::PhotoAlbumPtr album);
    const char* className() const override { return "QPIPCAssetsController"; }

    std::shared_ptr<QPImagePickerController> imagePickerController() const { return m_picker.lock(); }
    const kit::PhotoAlbumPtr& assetsGroup() const { return m_assetsGroup; }
    const std::vector<QPIPCGridItemPtr>& assets() const { return m_assets; }
    bool isLoaded() const { return m_loaded; }
    bool isfomeHome() const { return m_isfomeHome; }
    // The pictures still ticked: those ticked by a tap in the order they were ticked, then
    // every other ticked tile's picture in album order.
    std::vector<kit::PhotoAssetPtr> selectedAssets() const;

    void loadAssets();
    void reloadData();
    bool toolbarHidden();
    void changeSelectionInformation();
    std::vector<QPIPCGridItemPtr> itemsForRow(std::size_t row);
    std::size_t numberOfRows();

    void doneAction();
    void cancelAction();
    void backAction();
    void selectAllAction();
    void deselectAllAction();
    void selectCurrentArrAction();
    void customBarButtonItemAction(const kit::BarButtonItem& sender);

    const std::shared_ptr<kit::TableView>& tableView() { view(); return m_tableView; }
    const std::shared_ptr<kit::Label>& selectionLabel() const { return m_selectionLabel; }
    const std::shared_ptr<kit::Button>& doneButton() const { return m_doneButton; }
    const std::shared_ptr<kit::Button>& cancelButton() { view(); return m_cancelButton; }
    const std::shared_ptr<kit::Button>& backButton() { view(); return m_backButton; }

    // QPIPCGridItemDelegate
    bool qpGridItemCanSelect(QPIPCGridItem& item) override;
    void qpGridItemDidTapCheckMarkAction(QPIPCGridItem& item) override;
    void qpGridItemDidChangeNumberOfSelections(QPIPCGridItem& item, unsigned count) override;
    // Opens the preview on the tile, presented over the picker.
    void qpGridItemDidTapAction(QPIPCGridItem& item) override;

    // Table
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return numberOfRows(); }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView&, const kit::IndexPath&) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    QPIPCAssetsController(std::weak_ptr<QPImagePickerController> picker, kit::PhotoAlbumPtr album);
    void setupToolbarItems();

    std::weak_ptr<QPImagePickerController> m_picker;
    kit::PhotoAlbumPtr m_assetsGroup;
    std::vector<QPIPCGridItemPtr> m_assets;
    std::vector<kit::PhotoAssetPtr> m_selectedAssets;
    bool m_isfomeHome = false;
    bool m_loaded = false;
    std::size_t m_photoCount = 0;
    std::shared_ptr<kit::TableView> m_tableView;
    std::shared_ptr<kit::View> m_selectionContainer;
    std::shared_ptr<kit::Label> m_selectionLabel;
    std::shared_ptr<kit::Button> m_doneButton;
    std::shared_ptr<kit::Button> m_cancelButton;
    std::shared_ptr<kit::Button> m_backButton;
};

} // namespace mirel
