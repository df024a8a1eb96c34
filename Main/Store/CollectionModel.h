#pragma once

#include "Kit/Graphics/Image.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kit { class PhotoLibrary; }

namespace mirel {

// Picture keys of pictures from elsewhere, and picture files kept in named folders under the
// app's Documents folder ("最近使用", "publish" ...), plus saving to the photo album.
//
// Folder and file names are single names: one that is empty, is "." or "..", or holds "/" or a
// NUL is refused (NO, none, an empty list, or a completion with NO), so no path leaves its
// folder. Writes are atomic: a reader sees the old file or the new one, never part of one.
// Operations with a completion do their work on a background queue and call back on the main
// queue, exactly once.
class CollectionModel {
public:
    using SaveBlock = std::function<void(bool success, const std::string& error)>;
    using ImageBlock = std::function<void(kit::ImagePtr image)>;

    // The key of a picture from elsewhere: 32 upper-case hexadecimal digits and ".gif".
    static std::string generateFileNameForImage(const kit::ImagePtr& image);

    // Every path below Documents/<folder>, relative to it, newest modification first.
    static std::vector<std::string> getImageFileNameListSortWithModificaitonForDirName(const std::string& folder);

    // Copies a picture found in "最近使用" or else "publish" into the target folder; NO when it
    // is in neither, when the target already holds it, or when any read or write fails (no
    // partial file is left).
    static bool copyImageData(const std::string& name, const std::string& folder);

    // Writes the data unless the folder already holds the name; NO without data.
    static bool savePublishImgDataToLocation(const std::optional<std::string>& data, const std::string& name, const std::string& folder);
    // Encodes the picture (an animated GIF that loops forever when it has frames, else PNG) and
    // writes it. When the folder already holds the name nothing is written and the completion
    // is told YES: the file is there.
    static void savePublishImgToLocation(kit::ImagePtr image, const std::string& name, const std::string& folder, SaveBlock completion);
    // The same, replacing a file of that name.
    static void savePublishImgToLocationForKeyBoard(kit::ImagePtr image, const std::string& name, const std::string& folder, SaveBlock completion);
    // Writes the data, replacing a file of that name; NO without data.
    static bool savePublishImgDataToLocationForKeyBoard(const std::optional<std::string>& data, const std::string& name, const std::string& folder);
    static void savePublishImgDataToLocationForKeyBoard(std::optional<std::string> data, const std::string& name, const std::string& folder, SaveBlock completion);

    static void deletePublishImgFromLocation(const std::string& name, const std::string& folder);
    // The decoded picture, or none when the file is missing or not a picture.
    static kit::ImagePtr getLocationImage(const std::string& name, const std::string& folder);
    static void getLocationImage(const std::string& name, const std::string& folder, ImageBlock completion);

    // Saves the picture's bitmap to the saved-photos album; the completion, when given, is told
    // whether it worked, so success is shown only on success.
    static void imageSaveToPhotoAlbum(kit::ImagePtr image, std::function<void(bool success)> completion = {});
    static kit::PhotoLibrary& defaultAssetsLibrary();

    kit::ImagePtr saveImage; // kept for callers; the operations do not use it
};

} // namespace mirel
