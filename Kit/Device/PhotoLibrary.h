#pragma once

#include "Kit/Device/PhotoAlbum.h"
#include "Kit/Graphics/Image.h"

#include <atomic>
#include <vector>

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
// Reading: every folder directly under the root is an album (hidden folders excepted); the
// saved-photos album has type TypeSavedPhotos, the others TypeAlbum. Albums and their pictures
// are read from disk when asked, so a reader always sees the folders as they are.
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
    // The same for data already in the file `source`, which stays (the caller removes it once
    // `completion` has run): the album's picture is a second name for that file, or a copy.
    void saveImageFile(std::filesystem::path source, SaveCompletion completion);

    struct Error {
        enum Code { AccessDenied = 1, ReadFailed = 2 };
        Code code = ReadFailed;
        std::string message;
    };

    // Whether the user let the app read the album. Refused access makes every album read fail
    // with Error::AccessDenied (the saving side is not affected).
    void setAccessAllowed(bool allowed) { m_accessAllowed = allowed; }
    bool accessAllowed() const { return m_accessAllowed.load(); }

    // The albums whose type is in typeMask (PhotoAlbum::TypeAll for all), in folder-name order,
    // read on the calling thread. A library that was never written to has no albums.
    std::expected<std::vector<PhotoAlbumPtr>, Error> albums(int typeMask = PhotoAlbum::TypeAll) const;
    // The same, one album at a time and then a null album for the end, or failure once.
    // Runs on the calling thread; callers that must not block start it on a worker.
    void enumerateGroups(int typeMask, const std::function<void(const PhotoAlbumPtr&)>& each, const std::function<void(const Error&)>& failure) const;

private:
    PhotoLibrary() = default;
    SaveResult writeImageTo(const std::filesystem::path& album, const Image& image);
    SaveResult writeImageDataTo(const std::filesystem::path& album, std::string_view data);
    SaveResult writeImageFileTo(const std::filesystem::path& album, const std::filesystem::path& source);
    // The next picture's name in the album, written by `write` (atomically) under the lock.
    SaveResult writeNewPicture(const std::filesystem::path& album, std::string_view extension,
        const std::function<std::expected<void, std::string>(const std::filesystem::path& target)>& write);
    void finish(SaveResult result, SaveCompletion completion);

    std::atomic<bool> m_accessAllowed{true};
    std::mutex m_writeMutex; // a new picture's number is chosen and written under it
};

} // namespace kit
