#include "Support/PhotoLibraryFixture.h"

#include "Kit/Core/Files.h"
#include "Kit/Core/Paths.h"
#include "Kit/Device/PhotoAlbum.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Support/PictureSupport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace kit::test {

namespace fs = std::filesystem;

namespace {

Bitmap block(std::uint32_t colour)
{
    return makeBitmap(40, 30, [colour](int, int) { return colour; });
}

void put(const fs::path& album, const std::string& name, const std::string& bytes)
{
    fs::create_directories(album);
    if (!writeFileAtomically(album / name, bytes))
        throw std::runtime_error("cannot write fixture picture");
}

} // namespace

void makePhotoLibraryFixture()
{
    const fs::path root = PhotoLibrary::shared().rootPath();
    const fs::path saved = PhotoLibrary::shared().savedPhotosAlbumPath();
    put(saved, "IMG_0001.png", *PngCodec::encode(block(0xFFFF0000u)));
    put(saved, "IMG_0002.jpg", *JpegCodec::encode(block(0xFF00FF00u), 0.9));
    put(saved, "IMG_0003.gif", *GifEncoder::encode({block(0xFF0000FFu), block(0xFFFFFF00u)}, {0.1, 0.1}, 0));
    put(root / "Animals", "cat.jpg", *JpegCodec::encode(block(0xFF808080u), 0.9));
    put(root / "Animals", "dog.jpg", *JpegCodec::encode(block(0xFF404040u), 0.9));
    put(root / "Animals", "owl.png", *PngCodec::encode(block(0xFF00FFFFu)));
    put(root / "Videos", "clip.mp4", "not really a movie");
}

std::vector<PhotoAssetPtr> albumAssets(const std::string& name)
{
    auto albums = PhotoLibrary::shared().albums();
    if (!albums)
        return {};
    for (const auto& album : *albums)
        if (album->name() == name)
            return album->assets();
    return {};
}

void makePhotoAlbum(const std::string& name, int count)
{
    const fs::path album = PhotoLibrary::shared().rootPath() / name;
    const std::string png = *PngCodec::encode(block(0xFF336699u));
    for (int i = 1; i <= count; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "IMG_%04d.png", i);
        // Plain writes: thousands of synced atomic writes would only slow the tests down.
        fs::create_directories(album);
        std::ofstream(album / file, std::ios::binary) << png;
    }
}

std::vector<std::string> fixturePictureNames(const std::string& album)
{
    if (album == "Animals")
        return {"cat.jpg", "dog.jpg", "owl.png"};
    if (album == "Videos")
        return {};
    return {"IMG_0001.png", "IMG_0002.jpg", "IMG_0003.gif"};
}

std::vector<std::pair<std::string, std::string>> savedAlbumFiles()
{
    // The album as it lists itself: a save in flight is a temporary file beside its name
    // ("IMG_0003.gif.tmp-..."), which holds all the bytes some time before it is renamed. Read as a
    // picture, a wait for the bytes ends before the save does, and the next snapshot takes the
    // temporary name, so the rename then shows up as a picture saved since.
    const PhotoLibrary& library = PhotoLibrary::shared();
    const PhotoAlbum album(library.savedPhotosAlbumPath(), std::string(PhotoLibrary::savedPhotosAlbumName), PhotoAlbum::TypeSavedPhotos);
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& asset : album.assets())
        if (auto bytes = readFile(asset->path()))
            out.emplace_back(asset->path().filename().string(), std::move(*bytes));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> savedSince(const std::vector<std::pair<std::string, std::string>>& before)
{
    std::vector<std::string> added;
    for (auto& [name, bytes] : savedAlbumFiles())
        if (std::find_if(before.begin(), before.end(), [&](const auto& b) { return b.first == name; }) == before.end())
            added.push_back(bytes);
    return added;
}

} // namespace kit::test
