#pragma once

#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/View.h"
#include "Kit/UI/Window.h"
#include "Main/ToolClass/QPIPCToolbarItem.h"
#include "Main/ToolClass/QPImagePickerControllerDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

class QPIPCAlbumsController;
class QPIPCScreen;

// Everything one presentation of the picker needs, given together so that the screen that
// presents the picker is the one that receives its result.
struct QPImagePickerPresentation {
    std::weak_ptr<QPImagePickerControllerDelegate> delegate;
    unsigned maximumNumberOfPhotosToBeSelected = 8; // 0: no limit
    std::vector<kit::PhotoAssetPtr> selection;      // pictures shown as already chosen
    bool idFromHome = false;                        // the grid hides its done button
    bool shouldShowSavedPhotosOnTop = false;
    bool shouldShowPhotosWithLocationOnly = false;
    // Nothing: the grid builds its own toolbar (count and done button); a list: those items.
    std::optional<std::vector<QPIPCToolbarItemPtr>> toolbarItemsForManagingTheSelection;
    std::string albumName; // empty: the first album
};

// The photo-album multi-picker: an album list and, pushed on it, the picture grid of one
// album. One shared instance serves the whole app; it shows in a window of its own above the
// app's windows while presented. It never dismisses itself: the presenting screen does, from
// its result callbacks.
class QPImagePickerController : public std::enable_shared_from_this<QPImagePickerController> {
public:
    using DidFinishBlock = std::function<void(const std::vector<kit::PhotoAssetPtr>&)>;
    // Called with an error, or with nothing when the user cancels.
    using DidFailBlock = std::function<void(const std::optional<kit::PhotoLibrary::Error>&)>;

    static std::shared_ptr<QPImagePickerController> sharedInstance(std::weak_ptr<QPImagePickerControllerDelegate> delegate = {});
    static std::shared_ptr<QPImagePickerController> imagePickerWithDelegate(std::weak_ptr<QPImagePickerControllerDelegate> delegate);
    static std::shared_ptr<QPImagePickerController> create(std::weak_ptr<QPImagePickerControllerDelegate> delegate, DidFailBlock didFail, DidFinishBlock didFinish,
        unsigned maximumNumberOfPhotosToBeSelected, bool shouldChangeStatusBarStyle,
        std::optional<std::vector<QPIPCToolbarItemPtr>> toolbarItems, bool shouldShowSavedPhotosOnTop);
    // Drops the shared instance (its window goes too); tests start each case with a fresh one.
    static void resetSharedForTesting();
    ~QPImagePickerController();

    // The one way screens use the shared picker: sets delegate, callbacks, limit, selection and
    // modes together, shows the picker's window and opens the album grid.
    void present(QPImagePickerPresentation presentation, DidFinishBlock onFinish, DidFailBlock onFail);
    void dismiss();
    bool isPresented() const;
    const std::shared_ptr<kit::Window>& window() const { return m_window; }

    std::shared_ptr<QPImagePickerControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<QPImagePickerControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    unsigned maximumNumberOfPhotosToBeSelected() const { return m_maximumNumberOfPhotosToBeSelected; }
    void setMaximumNumberOfPhotosToBeSelected(unsigned limit) { m_maximumNumberOfPhotosToBeSelected = limit; }
    bool shouldChangeStatusBarStyle() const { return m_shouldChangeStatusBarStyle; }
    void setShouldChangeStatusBarStyle(bool value) { m_shouldChangeStatusBarStyle = value; }
    bool shouldShowSavedPhotosOnTop() const { return m_shouldShowSavedPhotosOnTop; }
    void setShouldShowSavedPhotosOnTop(bool value) { m_shouldShowSavedPhotosOnTop = value; }
    bool shouldShowPhotosWithLocationOnly() const { return m_shouldShowPhotosWithLocationOnly; }
    void setShouldShowPhotosWithLocationOnly(bool value) { m_shouldShowPhotosWithLocationOnly = value; }
    const std::optional<std::vector<QPIPCToolbarItemPtr>>& toolbarItemsForManagingTheSelection() const { return m_toolbarItems; }
    void setToolbarItemsForManagingTheSelection(std::optional<std::vector<QPIPCToolbarItemPtr>> items) { m_toolbarItems = std::move(items); }
    const std::vector<kit::PhotoAssetPtr>& selection() const { return m_selection; }
    void setSelection(std::vector<kit::PhotoAssetPtr> selection) { m_selection = std::move(selection); }
    bool idFromHome() const { return m_idFromHome; }
    void setIdFromHome(bool value) { m_idFromHome = value; }
    bool userIsDenied() const { return m_userIsDenied; }
    void setUserIsDenied(bool value) { m_userIsDenied = value; }
    void setDidFailBlock(DidFailBlock block) { m_didFailBlock = std::move(block); }
    void setDidFinishBlock(DidFinishBlock block) { m_didFinishBlock = std::move(block); }
    // 0 (single selection) when the limit is exactly 1, else 1.
    unsigned selectionMode() const { return m_maximumNumberOfPhotosToBeSelected == 1 ? 0 : 1; }

    // Navigation: back to the album list, then a fresh grid of the named album (or the first).
    void showAssetsControllerWithName(const std::string& name);
    void showFirstAssetsController();
    const std::shared_ptr<QPIPCAlbumsController>& albumsController() const { return m_albums; }
    void pushScreen(std::shared_ptr<QPIPCScreen> screen);
    void popScreen();
    void popToRootScreen();
    std::shared_ptr<QPIPCScreen> topScreen() const;
    std::size_t screenCount() const { return m_stack.size(); }
    // A view shown over the whole picker (the preview); null takes it away.
    void presentOverlay(std::shared_ptr<kit::View> view);
    const std::shared_ptr<kit::View>& overlay() const { return m_overlay; }

    // Results, sent by the screens.
    void didFinishPickingAssets(const std::vector<kit::PhotoAssetPtr>& assets);
    void didCancelPickingAssets();
    void didFail(const std::optional<kit::PhotoLibrary::Error>& error);

    // Questions the screens put.
    int numberOfItemsPerRow();
    int defaultNumberOfItemsPerRow() const;
    int selectionBehaviorInSingleSelectionMode();
    bool shouldDisplaySelectionInformation();
    bool shouldShowToolbarForManagingTheSelection();
    int deviceType() const;
    int interfaceOrientation() const { return 1; } // the desktop window stands upright
    kit::Rect itemRect();
    kit::Point itemTopLeftPoint();
    static kit::Rect checkmarkFrameUsingItemFrame(const kit::Rect& itemFrame);

    // Retries while no album has been read: counted per presentation.
    int& pushByNameRetries() { return m_pushByNameRetries; }
    int& pushFirstRetries() { return m_pushFirstRetries; }

private:
    QPImagePickerController() = default;
    void showScreen(const std::shared_ptr<QPIPCScreen>& screen);

    std::weak_ptr<QPImagePickerControllerDelegate> m_delegate;
    bool m_shouldChangeStatusBarStyle = true;
    bool m_shouldShowSavedPhotosOnTop = true;
    unsigned m_maximumNumberOfPhotosToBeSelected = 0;
    std::optional<std::vector<QPIPCToolbarItemPtr>> m_toolbarItems;
    std::vector<kit::PhotoAssetPtr> m_selection;
    bool m_shouldShowPhotosWithLocationOnly = false;
    bool m_userIsDenied = false;
    bool m_idFromHome = false;
    DidFailBlock m_didFailBlock;
    DidFinishBlock m_didFinishBlock;

    std::shared_ptr<kit::Window> m_window;
    std::shared_ptr<QPIPCAlbumsController> m_albums;
    std::vector<std::shared_ptr<QPIPCScreen>> m_stack;
    std::shared_ptr<kit::View> m_overlay;
    int m_pushByNameRetries = 0;
    int m_pushFirstRetries = 0;
};

} // namespace mirel
