#pragma once

#include "Kit/Graphics/Image.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kit {

// The device's photo album, kept as folders under the app's home (Paths::photoLibrary()):
// each folder is an album, and the saved-photos album, "相机胶卷", receives saved pictures.
// Pictures in an album are files named IMG_0001.png, IMG_0002.gif ... in the order they came.
//
// Saving encodes and writes on a worker and reports on the main thread, so callers show
// success only on success. A successful save posts didChangeNotification on the main thread.
class PhotoLibrary {
public:
    static PhotoLibrary& shared();

    static constexpr std::string_view savedPhotosAlbumName = "相机胶卷";
    static const std::string didChangeNotification;

    std::filesystem::path rootPath() const;
    std::filesystem::path savedPhotosAlbumPath() const;

    // The path of the new picture, or why it could not be saved.
    using SaveResult = std::expected<std::filesystem::path, std::string>;
    using SaveCompletion = std::function<void(const SaveResult&)>;

    // Saves the picture's (first) bitmap as PNG. The bitmap is upright already, so no
    // orientation needs recording.
    void saveImage(ImagePtr image, SaveCompletion completion);
    // Saves encoded picture data unchanged (an animated GIF stays animated). Data that is not
    // PNG, JPEG or GIF is refused.
    void saveImageData(std::string data, SaveCompletion completion);

    // The same, on the calling thread, without notification (for work already on a worker).
    SaveResult writeImage(const Image& image);
    SaveResult writeImageData(std::string_view data);

private:
    PhotoLibrary() = default;
    SaveResult writeImageTo(const std::filesystem::path& album, const Image& image);
    SaveResult writeImageDataTo(const std::filesystem::path& album, std::string_view data);
    SaveResult writeNewPicture(const std::filesystem::path& album, std::string_view bytes, std::string_view extension);
    void finish(SaveResult result, SaveCompletion completion);

    std::mutex m_writeMutex; // a new picture's number is chosen and written under it
};

} // namespace kit
