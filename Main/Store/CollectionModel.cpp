/*
 * Keeps picture files in folders directly under Documents and hands pictures to the photo library.
 * File operations build their path with filePath, which yields none for a refused name, and those
 * that write first make the folder with prepare. Calls without a completion do all their work on
 * the caller's thread. The saves with a completion check names and make the folder there, then
 * encode and write on a background queue and answer through completeOnMain. Nothing is remembered
 * between calls except what stands on disk.
 */
#include "Main/Store/CollectionModel.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/AnimatedGif.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"
#include "Main/Store/PictureKey.h"

#include <algorithm>

namespace mirel {

namespace fs = std::filesystem;

namespace {

// Building the path from char8_t makes the bytes count as UTF-8 whatever the platform's narrow
// encoding is, which folder names such as "最近使用" need.
fs::path fromUtf8(const std::string& text)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// Documents/<folder>, or none for a name that would leave the Documents folder.
std::optional<fs::path> folderPath(const std::string& folder)
{
    if (!kit::isSafeFileName(folder))
        return std::nullopt;
    return kit::Paths::documents() / fromUtf8(folder);
}

// Folder and name are checked one by one, so the result is exactly two levels deep: "a.gif" in
// "publish" gives Documents/publish/a.gif. Nothing is created or looked up here.
std::optional<fs::path> filePath(const std::string& name, const std::string& folder)
{
    auto dir = folderPath(folder);
    if (!dir || !kit::isSafeFileName(name))
        return std::nullopt;
    return *dir / fromUtf8(name);
}

// Creates the folder with any missing parents.
bool prepare(const fs::path& dir)
{
    std::error_code ec;
    // The outcome is judged by the check that follows: a folder that already stood there is a
    // success, a plain file of that name a failure.
    kit::createPrivateDirectories(dir);
    return fs::is_directory(dir, ec);
}

// Whether the folder's listing holds the name: a single name is in the listing exactly when
// an entry of that name stands in the folder itself.
bool holds(const fs::path& file)
{
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as holding
    // the name. A status that cannot be read counts as absent.
    return fs::exists(fs::symlink_status(file, ec));
}

bool write(const fs::path& file, std::string_view data, std::string* error = nullptr)
{
    // The error text is touched only on failure, so a caller can preset a message for the failures
    // that come before the write.
    auto written = kit::writeFileAtomically(file, data);
    if (!written && error)
        *error = written.error();
    return written.has_value();
}

// The picture as file data: an animated GIF with its duration spread evenly over its frames,
// looping forever, or PNG for a still picture.
std::optional<std::string> encodeForFile(const kit::Image& image)
{
    if (image.isAnimated())
        return kit::AnimatedGif::encodeEvenly(image);
    auto png = kit::PngCodec::encode(image.bitmap());
    if (!png)
        return std::nullopt;
    return std::move(*png);
}

void completeOnMain(CollectionModel::SaveBlock completion, bool success, std::string error)
{
    // The completion is queued even when the caller is already on the main thread, so it does not
    // run inside the call that was given it. An empty completion is allowed.
    kit::dispatchMainAsync([completion = std::move(completion), success, error = std::move(error)] {
        if (completion)
            completion(success, error);
    });
}

void encodeAndSave(kit::ImagePtr image, const std::string& name, const std::string& folder, bool replace, CollectionModel::SaveBlock completion)
{
    auto file = filePath(name, folder);
    if (!file || !prepare(file->parent_path())) {
        // A set path means the names were accepted and the folder is what failed; an unset one
        // means a name was refused.
        completeOnMain(std::move(completion), false, file ? "cannot create the folder" : "not a valid file or folder name");
        return;
    }
    // This look comes before any encoding, so a picture that is already there costs no background
    // work.
    if (!replace && holds(*file)) {
        completeOnMain(std::move(completion), true, {});
        return;
    }
    kit::dispatchGlobalAsync(kit::QueuePriority::Default, [image = std::move(image), file = *file, completion = std::move(completion)]() mutable {
        std::optional<std::string> data = image ? encodeForFile(*image) : std::nullopt;
        // This message stands for a null picture or a failed encoding; a failed write replaces it
        // with its own, and a success sends an empty text.
        std::string error = "the picture could not be encoded";
        bool success = data && write(file, *data, &error);
        completeOnMain(std::move(completion), success, success ? std::string() : error);
    });
}

} // namespace

std::string CollectionModel::generateFileNameForImage(const kit::ImagePtr& image)
{
    return PictureKey::make(image, ".gif");
}

std::vector<std::string> CollectionModel::getImageFileNameListSortWithModificaitonForDirName(const std::string& folder)
{
    std::vector<std::string> names;
    auto dir = folderPath(folder);
    std::error_code ec;
    if (!dir || !fs::is_directory(*dir, ec))
        return names;
    std::vector<std::pair<fs::file_time_type, std::string>> entries;
    // The walk goes into subfolders and lists the folders themselves too, as "sub" and
    // "sub/a.gif". An error while walking ends the loop, and what was gathered so far is returned.
    for (auto it = fs::recursive_directory_iterator(*dir, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The separate error code keeps one unreadable time from ending the walk; such an entry
        // gets the smallest time and sorts last.
        std::error_code timeError;
        auto time = fs::last_write_time(it->path(), timeError);
        auto relative = it->path().lexically_relative(*dir).u8string();
        entries.emplace_back(time, std::string(relative.begin(), relative.end()));
    }
    // Newest first; equal times in name order, so the listing is the same on every call.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    for (auto& e : entries)
        names.push_back(std::move(e.second));
    return names;
}

bool CollectionModel::copyImageData(const std::string& name, const std::string& folder)
{
    auto target = filePath(name, folder);
    if (!target || !prepare(target->parent_path()))
        return false;
    std::optional<fs::path> source;
    // The first folder that holds the name decides. A target that already holds it ends the copy,
    // which also covers a target folder that is itself the source.
    for (const char* from : {"最近使用", "publish"}) {
        auto candidate = filePath(name, from);
        if (candidate && holds(*candidate)) {
            if (holds(*target))
                return false;
            source = candidate;
            break;
        }
    }
    std::error_code ec;
    // A directory under that name ends the copy here; "publish" is not tried after a find in
    // "最近使用".
    if (!source || !fs::is_regular_file(*source, ec))
        return false;
    auto bytes = kit::readFile(*source);
    if (!bytes)
        return false;
    return write(*target, *bytes);
}

bool CollectionModel::savePublishImgDataToLocation(const std::optional<std::string>& data, const std::string& name, const std::string& folder)
{
    auto file = filePath(name, folder);
    if (!file || !prepare(file->parent_path()))
        return false;
    // Only missing data is refused: an empty string is present data and makes an empty file. The
    // folder has been created by now even when nothing gets written.
    if (!data || holds(*file))
        return false;
    return write(*file, *data);
}

void CollectionModel::savePublishImgToLocation(kit::ImagePtr image, const std::string& name, const std::string& folder, SaveBlock completion)
{
    encodeAndSave(std::move(image), name, folder, false, std::move(completion));
}

void CollectionModel::savePublishImgToLocationForKeyBoard(kit::ImagePtr image, const std::string& name, const std::string& folder, SaveBlock completion)
{
    encodeAndSave(std::move(image), name, folder, true, std::move(completion));
}

bool CollectionModel::savePublishImgDataToLocationForKeyBoard(const std::optional<std::string>& data, const std::string& name, const std::string& folder)
{
    auto file = filePath(name, folder);
    if (!file || !prepare(file->parent_path()) || !data)
        return false;
    return write(*file, *data);
}

void CollectionModel::savePublishImgDataToLocationForKeyBoard(std::optional<std::string> data, const std::string& name, const std::string& folder, SaveBlock completion)
{
    auto file = filePath(name, folder);
    if (!file || !prepare(file->parent_path())) {
        completeOnMain(std::move(completion), false, file ? "cannot create the folder" : "not a valid file or folder name");
        return;
    }
    kit::dispatchGlobalAsync(kit::QueuePriority::Default, [data = std::move(data), file = *file, completion = std::move(completion)]() mutable {
        // This text reaches the completion only when data is missing, since a failed write
        // overwrites it.
        std::string error = "no data";
        bool success = data && write(file, *data, &error);
        completeOnMain(std::move(completion), success, success ? std::string() : error);
    });
}

void CollectionModel::deletePublishImgFromLocation(const std::string& name, const std::string& folder)
{
    if (auto file = filePath(name, folder)) {
        std::error_code ec;
        // A file that is already gone is no error. remove also takes an empty directory of that
        // name, but leaves one with contents.
        fs::remove(*file, ec);
    }
}

kit::ImagePtr CollectionModel::getLocationImage(const std::string& name, const std::string& folder)
{
    auto file = filePath(name, folder);
    if (!file)
        return nullptr;
    auto bytes = kit::readFile(*file);
    if (!bytes)
        return nullptr;
    auto image = kit::ImageDecoder::decode(*bytes);
    return image ? *image : nullptr;
}

void CollectionModel::getLocationImage(const std::string& name, const std::string& folder, ImageBlock completion)
{
    auto file = filePath(name, folder);
    // A refused name takes the same way through both queues as a missing file, so the completion
    // gets its null picture on the main queue in either case.
    kit::dispatchGlobalAsync(kit::QueuePriority::Default, [file, completion = std::move(completion)]() mutable {
        kit::ImagePtr image;
        if (file)
            if (auto bytes = kit::readFile(*file))
                if (auto decoded = kit::ImageDecoder::decode(*bytes))
                    image = *decoded;
        kit::dispatchMainAsync([image = std::move(image), completion = std::move(completion)] {
            if (completion)
                completion(image);
        });
    });
}

void CollectionModel::imageSaveToPhotoAlbum(kit::ImagePtr image, std::function<void(bool success)> completion)
{
    defaultAssetsLibrary().saveImage(std::move(image), [completion = std::move(completion)](const kit::PhotoLibrary::SaveResult& result) {
        if (completion)
            completion(result.has_value());
    });
}

kit::PhotoLibrary& CollectionModel::defaultAssetsLibrary()
{
    return kit::PhotoLibrary::shared();
}

} // namespace mirel
