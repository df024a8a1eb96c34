#pragma once

#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/Geometry.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/StatusBar.h"
#include "Main/Picker/QPIPCToolbarItem.h"
#include "Main/Picker/QPImagePickerControllerDelegate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirel {

class QPIPCAlbumsController;

// Everything one presentation of the picker needs, given together so that the screen that
// presents the picker is the one that receives its result.
struct QPImagePickerPresentation {
    std::weak_ptr<QPImagePickerControllerDelegate> delegate;
    unsigned maximumNumberOfPhotosToBeSelected = 8; // 0: no limit
    std::vector<kit::PhotoAssetPtr> selection;      // pictures shown as already chosen
    bool idFromHome = false;                        // the grid hides its done button
    bool shouldShowSavedPhotosOnTop = false;
    bool shouldShowPhotosWithLocationOnly = false;
    bool shouldChangeStatusBarStyle = true;
    // Nothing: the grid builds its own toolbar (count and done button); a list: those items.
    std::optional<std::vector<QPIPCToolbarItemPtr>> toolbarItemsForManagingTheSelection;
    std::string albumName; // empty: the first album
};

// The photo-album multi-picker: a navigation stack whose root is the album list, with the
// picture grid of one album pushed on it. One shared instance serves the whole app. A screen
// presents it modally (present) and dismisses it from its result callbacks; the picker never
// dismisses itself. Presenting is the only way to configure it: there are no setters through
// which another screen could take over the callbacks of the one it is shown for.
class QPImagePickerController : public kit::NavigationController {
public:
    using DidFinishBlock = std::function<void(const std::vector<kit::PhotoAssetPtr>&)>;
    // Called with an error, or with nothing when the user cancels.
    using DidFailBlock = std::function<void(const std::optional<kit::PhotoLibrary::Error>&)>;

    static constexpr kit::Color barTintColor = kit::Color::rgb255(65, 190, 115);

    static std::shared_ptr<QPImagePickerController> sharedInstance();
    // Drops the shared instance (dismissing it when it is up); tests start each case with a
    // fresh one.
    static void resetSharedForTesting();
    ~QPImagePickerController() override;
    const char* className() const override { return "QPImagePickerController"; }

    // The one way screens use the shared picker: sets delegate, callbacks, limit, selection and
    // modes together, presents the picker modally (animated) over `presenter`, reads the album
    // list again (albums made since the last time are listed; a refused read fails this
    // presentation) and then opens the grid of the named album, or of the first one. While the
    // picker is up for one screen, another screen's call is refused (false, with a message) and
    // changes nothing, so the screen it is up for still gets the result.
    bool present(kit::ViewController& presenter, QPImagePickerPresentation presentation, DidFinishBlock onFinish, DidFailBlock onFail);
    // Shown (or on its way in or out) over some screen.
    bool isPresented() const { return presentingViewController() != nullptr; }

    // What the current (or last) presentation set.
    std::shared_ptr<QPImagePickerControllerDelegate> delegate() const { return m_delegate.lock(); }
    unsigned maximumNumberOfPhotosToBeSelected() const { return m_maximumNumberOfPhotosToBeSelected; }
    bool shouldChangeStatusBarStyle() const { return m_shouldChangeStatusBarStyle; }
    bool shouldShowSavedPhotosOnTop() const { return m_shouldShowSavedPhotosOnTop; }
    bool shouldShowPhotosWithLocationOnly() const { return m_shouldShowPhotosWithLocationOnly; }
    const std::optional<std::vector<QPIPCToolbarItemPtr>>& toolbarItemsForManagingTheSelection() const { return m_toolbarItems; }
    const std::vector<kit::PhotoAssetPtr>& selection() const { return m_selection; }
    bool idFromHome() const { return m_idFromHome; }
    bool userIsDenied() const { return m_userIsDenied; }
    // 0 (single selection) when the limit is exactly 1, else 1.
    unsigned selectionMode() const { return m_maximumNumberOfPhotosToBeSelected == 1 ? 0 : 1; }

    // Navigation: back to the album list, then a fresh grid of the named album (or the first),
    // both without animation.
    void showAssetsControllerWithName(const std::string& name);
    void showFirstAssetsController();
    // The album list, the root of the stack.
    const std::shared_ptr<QPIPCAlbumsController>& albumsController() const { return m_albums; }

    // Results, sent by the screens.
    void didFinishPickingAssets(const std::vector<kit::PhotoAssetPtr>& assets);
    void didCancelPickingAssets();
    // With an error (album access refused) the stack also goes back to the album list.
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
    static std::shared_ptr<QPImagePickerController> create(unsigned maximumNumberOfPhotosToBeSelected, bool shouldChangeStatusBarStyle,
        std::optional<std::vector<QPIPCToolbarItemPtr>> toolbarItems, bool shouldShowSavedPhotosOnTop);
    // Acts only on a change: on keeps the status bar light, off puts back the style the app
    // had when the picker was made.
    void setShouldChangeStatusBarStyle(bool value);
    std::shared_ptr<QPImagePickerController> self();

    std::weak_ptr<QPImagePickerControllerDelegate> m_delegate;
    bool m_shouldChangeStatusBarStyle = true;
    bool m_shouldShowSavedPhotosOnTop = true;
    kit::StatusBarStyle m_oldStatusBarStyle = kit::StatusBarStyle::Default;
    unsigned m_maximumNumberOfPhotosToBeSelected = 0;
    std::optional<std::vector<QPIPCToolbarItemPtr>> m_toolbarItems;
    std::vector<kit::PhotoAssetPtr> m_selection;
    bool m_shouldShowPhotosWithLocationOnly = false;
    bool m_userIsDenied = false;
    bool m_idFromHome = false;
    DidFailBlock m_didFailBlock;
    DidFinishBlock m_didFinishBlock;

    std::shared_ptr<QPIPCAlbumsController> m_albums;
    int m_pushByNameRetries = 0;
    int m_pushFirstRetries = 0;
};

} // namespace mirel
