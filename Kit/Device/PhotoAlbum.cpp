/*
 * Lists a folder, keeps the files whose extension and filter fit, and sorts them by name into
 * assets. Enumeration and the poster both start from assets(), so each call reads the folder again
 * and makes new PhotoAsset objects, which do not share a thumbnail already decoded by earlier
 * ones.
 */
#include "Kit/Device/PhotoAlbum.h"

#include "Kit/Core/Text.h"

#include <algorithm>
#include <string.h>

namespace kit {

namespace fs = std::filesystem;

namespace {

std::optional<PhotoAsset::Kind> kindOf(const fs::path& path)
{
    // Lower-cased first, so IMG_1.JPG counts as a photo; the file's contents are not looked at.
    std::string extension = asciiLower(path.extension().string());
    if (extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".gif")
        return PhotoAsset::Kind::Photo;
    if (extension == ".mp4" || extension == ".mov" || extension == ".m4v")
        return PhotoAsset::Kind::Video;
    return std::nullopt;
}

} // namespace

PhotoAlbum::PhotoAlbum(fs::path path, std::string name, int type)
    : m_path(std::move(path))
    , m_name(std::move(name))
    , m_type(type)
{
}

std::vector<PhotoAssetPtr> PhotoAlbum::assets() const
{
    std::vector<std::pair<std::string, PhotoAsset::Kind>> files;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list, and an error while advancing ends the
    // loop with the files found so far.
    for (fs::directory_iterator it(m_path, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || !it->is_regular_file(ec))
            continue;
        auto kind = kindOf(it->path());
        if (!kind || (m_filter.load() == Filter::PhotosOnly && *kind != PhotoAsset::Kind::Photo))
            continue;
        files.emplace_back(name, *kind);
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return strverscmp(a.first.c_str(), b.first.c_str()) < 0; });
    std::vector<PhotoAssetPtr> result;
    result.reserve(files.size());
    for (auto& [name, kind] : files)
        result.push_back(std::make_shared<PhotoAsset>(m_path / name, m_name, kind));
    return result;
}

void PhotoAlbum::enumerateAssets(const std::function<bool(const PhotoAssetPtr&, int)>& each) const
{
    const auto list = assets();
    for (size_t i = 0; i < list.size(); ++i)
        if (!each(list[i], static_cast<int>(i)))
            return;
}

ImagePtr PhotoAlbum::posterImage() const
{
    const auto list = assets();
    // Walks back from the last name, taken as the newest; a photo that yields no thumbnail is
    // passed over for the one before it.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if ((*it)->isPhoto())
            if (auto thumbnail = (*it)->thumbnail())
                return thumbnail;
    return nullptr;
}

} // namespace kit
