#pragma once

#include "Kit/Device/PhotoLibrary.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kit::test {

// Writes a small photo library into the current app home: the saved-photos album with a PNG,
// a JPEG and a GIF, "Animals" with two JPEGs and a PNG, "Videos" with a movie file only.
// Each picture is a 40x30 block of one colour, distinct per picture.
void makePhotoLibraryFixture();
// Writes count small PNG pictures (IMG_0001.png ...) into the named album.
void makePhotoAlbum(const std::string& name, int count);
// The assets of the album of that name as the library lists them; none when there is no such album.
std::vector<PhotoAssetPtr> albumAssets(const std::string& name);
// The picture files written, by album, in album order.
std::vector<std::string> fixturePictureNames(const std::string& album);
// The bytes of each picture the saved-photos album lists (never a save still writing under its
// temporary name), by file name.
std::vector<std::pair<std::string, std::string>> savedAlbumFiles();
// The bytes of the files in the saved-photos album that `before` did not hold.
std::vector<std::string> savedSince(const std::vector<std::pair<std::string, std::string>>& before);

} // namespace kit::test
