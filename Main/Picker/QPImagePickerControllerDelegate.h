#pragma once

#include "Kit/Device/PhotoAsset.h"
#include "Kit/Device/PhotoLibrary.h"

#include <optional>
#include <vector>

namespace mirel {

class QPImagePickerController;

// What the screen that presents the picker may answer. Every operation is optional: an
// unanswered question (nothing) takes the picker's default.
class QPImagePickerControllerDelegate {
public:
    virtual ~QPImagePickerControllerDelegate() = default;
    // Pictures per grid row for the device type (0 tablet, 1 phone) and interface orientation.
    virtual std::optional<int> numberOfItemsPerRow(QPImagePickerController&, int deviceType, int orientation) { return std::nullopt; }
    // 0 ordinary, 1 choosing a picture clears the others (only with a limit of exactly 1).
    virtual std::optional<int> selectionBehaviorInSingleSelectionMode(QPImagePickerController&) { return std::nullopt; }
    virtual std::optional<bool> shouldDisplaySelectionInformation(QPImagePickerController&, unsigned selectionMode) { return std::nullopt; }
    virtual std::optional<bool> shouldShowToolbarForManagingTheSelection(QPImagePickerController&, unsigned selectionMode) { return std::nullopt; }
    virtual void didFinishPickingMediaWithInfo(QPImagePickerController&, const std::vector<kit::PhotoAssetPtr>&) {}
    // Nothing when the user cancelled.
    virtual void didFail(QPImagePickerController&, const std::optional<kit::PhotoLibrary::Error>&) {}
};

} // namespace mirel
