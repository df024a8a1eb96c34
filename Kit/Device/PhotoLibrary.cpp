/*
 * Lists the album folders straight from disk and adds numbered pictures to them. Each save works
 * out the album path on the caller's thread and moves to a worker, where the format is settled
 * before writeNewPicture picks a name and writes under m_writeMutex. finish then brings the result
 * to the main thread. Listing takes no lock and keeps no cache.
 */
#include "Kit/Device/PhotoLibrary.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/PngCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string.h>

namespace kit {

namespace fs = std::filesystem;

const std::string PhotoLibrary::didChangeNotification = "kit.PhotoLibraryDidChange";

// The save tasks capture a bare `this`, which relies on the library being this one static object
// and never a shorter-lived one.
PhotoLibrary& PhotoLibrary::shared()
{
    static PhotoLibrary library;
    return library;
}

fs::path PhotoLibrary::rootPath() const
{
    return Paths::photoLibrary();
}

fs::path PhotoLibrary::savedPhotosAlbumPath() const
{
    return rootPath() / fs::path(std::u8string(reinterpret_cast<const char8_t*>(savedPhotosAlbumName.data()), savedPhotosAlbumName.size()));
}

std::expected<std::vector<PhotoAlbumPtr>, PhotoLibrary::Error> PhotoLibrary::albums(int typeMask) const
{
    if (!accessAllowed())
        return std::unexpected(Error{Error::AccessDenied, "access to the photo album was refused"});
    const fs::path root = rootPath();
    std::error_code ec;
    // A root that does not exist yet is an empty library, not a read failure.
    if (!fs::exists(root, ec))
        return std::vector<PhotoAlbumPtr>{};
    std::vector<std::string> names;
    // An error in opening the folder or in stepping through it ends the loop with `ec` set, and
    // the names gathered so far are then dropped for ReadFailed: a partial list is never returned.
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from `ec`, so an entry whose kind cannot be read is skipped without failing
        // the whole listing.
        std::error_code kindError;
        if (!name.empty() && name[0] != '.' && it->is_directory(kindError))
            names.push_back(name);
    }
    if (ec)
        return std::unexpected(Error{Error::ReadFailed, "cannot read the photo album: " + ec.message()});
    // strverscmp compares runs of digits as numbers, so "Trip 2" comes before "Trip 10", which a
    // plain string comparison would reverse.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return strverscmp(a.c_str(), b.c_str()) < 0; });
    const std::string savedName(savedPhotosAlbumName);
    std::vector<PhotoAlbumPtr> result;
    for (const auto& name : names) {
        const int type = name == savedName ? PhotoAlbum::TypeSavedPhotos : PhotoAlbum::TypeAlbum;
        if (type & typeMask)
            result.push_back(std::make_shared<PhotoAlbum>(root / name, name, type));
    }
    return result;
}

void PhotoLibrary::enumerateGroups(int typeMask, const std::function<void(const PhotoAlbumPtr&)>& each, const std::function<void(const Error&)>& failure) const
{
    auto list = albums(typeMask);
    if (!list) {
        if (failure)
            failure(list.error());
        return;
    }
    if (!each)
        return;
    // The closing null comes even when there were no albums; after a failure it does not come, so
    // a caller must treat either one as the end.
    for (const auto& album : *list)
        each(album);
    each(nullptr);
}

// The extension an album file of these first bytes takes; none for what the album does not keep.
static const char* albumExtension(std::string_view head)
{
    switch (ImageDecoder::formatOf(head)) {
    case ImageFormat::Png: return "png";
    case ImageFormat::Jpeg: return "jpg";
    case ImageFormat::Gif: return "gif";
    case ImageFormat::Unknown: break;
    }
    return nullptr;
}

PhotoLibrary::SaveResult PhotoLibrary::writeNewPicture(const fs::path& album, std::string_view extension,
    const std::function<std::expected<void, std::string>(const fs::path& target)>& write)
{
    // Held from the scan through the write: two saves scanning at once would find the same highest
    // number and take the same name. `write` runs under it too, so it must not start another write
    // to the library.
    std::lock_guard lock(m_writeMutex);
    std::error_code ec = createPrivateDirectories(album);
    if (ec)
        return std::unexpected("cannot create the album: " + ec.message());
    // The next number after the highest one in the album.
    int highest = 0;
    for (const auto& item : fs::directory_iterator(album, ec)) {
        const std::string name = item.path().filename().string();
        int number = 0;
        // %d stops at the dot, so the extension plays no part and all formats share one numbering:
        // after IMG_0001.png and IMG_0002.gif comes 3. Gaps left by removed pictures are not
        // filled.
        if (name.starts_with("IMG_") && std::sscanf(name.c_str() + 4, "%d", &number) == 1)
            highest = std::max(highest, number);
    }
    char name[32];
    // Four digits is a minimum width: 9 gives IMG_0009, 10000 gives IMG_10000. The extension is a
    // view with no promised terminator, hence the explicit length.
    std::snprintf(name, sizeof name, "IMG_%04d.%.*s", highest + 1, static_cast<int>(extension.size()), extension.data());
    const fs::path target = album / name;
    auto written = write(target);
    if (!written)
        return std::unexpected(written.error());
    return target;
}

PhotoLibrary::SaveResult PhotoLibrary::writeImageTo(const fs::path& album, const Image& image)
{
    // Encoded before writeNewPicture takes the lock, so a large picture does not hold up other
    // saves while it is compressed.
    auto png = PngCodec::encode(image.bitmap());
    if (!png)
        return std::unexpected(png.error());
    return writeNewPicture(album, "png", [&](const fs::path& target) { return writeFileAtomically(target, *png); });
}

PhotoLibrary::SaveResult PhotoLibrary::writeImageDataTo(const fs::path& album, std::string_view data)
{
    auto write = [&](const fs::path& target) { return writeFileAtomically(target, data); };
    // Settled before writeNewPicture is called, so refused data neither creates the album folder
    // nor uses up a number.
    const char* extension = albumExtension(data);
    if (!extension)
        return std::unexpected(data.empty() ? "no picture data" : "not picture data the album keeps");
    return writeNewPicture(album, extension, write);
}

PhotoLibrary::SaveResult PhotoLibrary::writeImageFileTo(const fs::path& album, const fs::path& source)
{
    // The format is told by the file's first bytes.
    char head[64];
    std::size_t got = 0;
    if (std::FILE* file = std::fopen(source.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    } else {
        return std::unexpected("cannot read " + source.string() + ": " + std::strerror(errno));
    }
    // Only the bytes really read: a file shorter than the buffer gives a shorter view, and an
    // empty one is reported as no picture data.
    const std::string_view data(head, got);
    auto write = [&](const fs::path& target) { return placeFileAtomically(source, target); };
    const char* extension = albumExtension(data);
    if (!extension)
        return std::unexpected(data.empty() ? "no picture data" : "not picture data the album keeps");
    return writeNewPicture(album, extension, write);
}

void PhotoLibrary::finish(SaveResult result, SaveCompletion completion)
{
    // The file is already in place when observers hear of the change, so one that lists the album
    // again finds it. Observers run before the completion, and a failed save reaches only the
    // completion.
    dispatchMainAsync([result = std::move(result), completion = std::move(completion)] {
        if (result)
            NotificationCenter::defaultCenter().post(didChangeNotification);
        if (completion)
            completion(result);
    });
}

void PhotoLibrary::saveImage(ImagePtr image, SaveCompletion completion)
{
    // Refused here because the worker dereferences the image; the refusal still goes through
    // finish, so the completion gets it on the main thread like any other result.
    if (!image) {
        finish(std::unexpected("no picture"), std::move(completion));
        return;
    }
    // `mutable` lets the task move the completion out of its capture; in a const lambda std::move
    // would quietly copy it.
    dispatchGlobalAsync(QueuePriority::Default, [this, album = savedPhotosAlbumPath(), image = std::move(image), completion = std::move(completion)]() mutable {
        finish(writeImageTo(album, *image), std::move(completion));
    });
}

void PhotoLibrary::saveImageData(std::string data, SaveCompletion completion)
{
    // The task owns the bytes, so the view given to writeImageDataTo stays valid until the write
    // is done.
    dispatchGlobalAsync(QueuePriority::Default, [this, album = savedPhotosAlbumPath(), data = std::move(data), completion = std::move(completion)]() mutable {
        finish(writeImageDataTo(album, data), std::move(completion));
    });
}

void PhotoLibrary::saveImageFile(fs::path source, SaveCompletion completion)
{
    dispatchGlobalAsync(QueuePriority::Default, [this, album = savedPhotosAlbumPath(), source = std::move(source), completion = std::move(completion)]() mutable {
        finish(writeImageFileTo(album, source), std::move(completion));
    });
}

} // namespace kit
