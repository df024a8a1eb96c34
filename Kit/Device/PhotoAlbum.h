#pragma once

#include "Kit/Device/PhotoAsset.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit {

// One album of the photo library: a folder under the library's root. The saved-photos album
// has its own type; every other folder is an ordinary album. An album lists its files afresh
// each time it is asked, in album order (names compared with their numbers as numbers, so
// IMG_9999 comes before IMG_10000). Hidden files and files of other kinds are not assets.
class PhotoAlbum {
public:
    // Type numbers of albums, one bit each so a mask can ask for several.
    enum Type : int { TypeAlbum = 2, TypeSavedPhotos = 16, TypeAll = -1 };
    enum class Filter { AllAssets, PhotosOnly };

    PhotoAlbum(std::filesystem::path path, std::string name, int type);

    const std::string& name() const { return m_name; }
    int type() const { return m_type; }
    const std::filesystem::path& path() const { return m_path; }

    void setFilter(Filter filter) { m_filter = filter; }
    Filter filter() const { return m_filter.load(); }

    // The assets that pass the filter, in album order.
    std::vector<PhotoAssetPtr> assets() const;
    int numberOfAssets() const { return static_cast<int>(assets().size()); }
    // Calls each(asset, index) in album order; returning false stops.
    void enumerateAssets(const std::function<bool(const PhotoAssetPtr&, int)>& each) const;
    // The thumbnail of the newest photo, or null for an album without photos.
    ImagePtr posterImage() const;

    // Same album: same folder.
    bool isSameAlbum(const PhotoAlbum& other) const { return m_path == other.m_path; }

private:
    std::filesystem::path m_path;
    std::string m_name;
    int m_type;
    std::atomic<Filter> m_filter{Filter::AllAssets};
};

using PhotoAlbumPtr = std::shared_ptr<PhotoAlbum>;

} // namespace kit
