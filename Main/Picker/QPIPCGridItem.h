#pragma once

#include "Kit/Device/PhotoAsset.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/GestureRecognizer.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/View.h"

#include <memory>

namespace mirel {

class QPImagePickerController;
class QPIPCGridItem;

// What the picture grid hears from its tiles. Every operation is optional.
class QPIPCGridItemDelegate {
public:
    virtual ~QPIPCGridItemDelegate() = default;
    virtual void qpGridItemDidChangeSelectionState(QPIPCGridItem&, bool selected) {}
    virtual void qpGridItemDidChangeNumberOfSelections(QPIPCGridItem&, unsigned count) {}
    // May the tile become chosen?
    virtual bool qpGridItemCanSelect(QPIPCGridItem&) { return true; }
    virtual void qpGridItemDidTapAction(QPIPCGridItem&) {}
    virtual void qpGridItemDidTapCheckMarkAction(QPIPCGridItem&) {}
};

// One picture of the grid: a square thumbnail with a check mark in its top right corner. The
// tile owns whether its picture is chosen, asks the grid before it becomes chosen, and keeps
// one count of chosen tiles for the whole process.
class QPIPCGridItem : public kit::View {
public:
    QPIPCGridItem(std::weak_ptr<QPImagePickerController> picker, kit::PhotoAssetPtr asset, std::weak_ptr<QPIPCGridItemDelegate> delegate = {});
    const char* className() const override { return "QPIPCGridItem"; }

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    const kit::PhotoAssetPtr& asset() const { return m_asset; }
    std::shared_ptr<QPIPCGridItemDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<QPIPCGridItemDelegate> delegate) { m_delegate = std::move(delegate); }

    // Shows the thumbnail (decoded on a worker the first time) and takes on the caller's
    // selection.
    void loadImageFromAsset();
    // Becomes chosen when the caller's selection holds the picture (the grid's limit applies).
    // Only the first call counts: rows are laid out again whenever they come back into view,
    // and a picture the user has taken back must stay taken back.
    void takeOnCallerSelection();
    void tap(kit::GestureRecognizer& recognizer);
    void tapCheckMark();
    // The row cell gives each tile one tap recogniser.
    void ensureTapRecognizer();

    static unsigned numberOfSelections();
    static void resetNumberOfSelections();

    const std::shared_ptr<kit::ImageView>& thumbnailImageView() const { return m_thumbnailImageView; }
    const std::shared_ptr<kit::Button>& checkmarkImageView() const { return m_checkmarkImageView; }

    void layoutSubviews() override;

private:
    std::weak_ptr<QPImagePickerController> m_picker;
    kit::PhotoAssetPtr m_asset;
    std::weak_ptr<QPIPCGridItemDelegate> m_delegate;
    bool m_selected = false;
    std::shared_ptr<kit::ImageView> m_thumbnailImageView;
    std::shared_ptr<kit::Button> m_checkmarkImageView;
    std::shared_ptr<kit::GestureRecognizer> m_tapRecognizer;
    bool m_thumbnailRequested = false;
    bool m_callerSelectionTaken = false;
};

using QPIPCGridItemPtr = std::shared_ptr<QPIPCGridItem>;

// Sets the button's picture and gives it a short pop (scale 1, 1.26, 1 over the duration).
void setImageWithAnimation(kit::Button& button, kit::ImagePtr image, double duration = 0.2);

} // namespace mirel
