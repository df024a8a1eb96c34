#pragma once

#include "Kit/Device/PhotoAsset.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kit::test {

// A picture file a phone's album may hold, by what it is.
struct AlbumPicture {
    std::string name;   // what it is, for a failing case's message ("a 1080p recording of 55 frames")
    std::string bytes;  // the file
    std::string ending; // its file name's ending (".gif", ".jpg", ".png")
    int width = 0, height = 0; // its pixels (a GIF's screen)
    int frames = 1;
};

// The largest ordinary pictures every slot that takes an album picture must take: 480 x 480 GIFs
// of 200 and 300 frames, 1080p screen recordings of 55 and 300 frames, a 3840 x 2160 GIF of 14
// frames, a 4000 x 3000 photo and a 6000 x 4000 camera photo. The GIFs have few colours and
// tiny frames after the first, so they cost little to make; made once per program.
const std::vector<AlbumPicture>& largestOrdinaryPictures();
// Pictures as phones and the web write them that a cell must read reduced, neither row by row
// at a reduced size: a 4032 x 3024 progressive JPEG (a phone's 12-megapixel photo) and a
// 4096 x 3072 interlaced PNG. Made once per program.
const std::vector<AlbumPicture>& progressiveAndInterlacedPictures();
// Files of a few hundred bytes at most whose headers declare far more than any ordinary one: a
// GIF declaring a 6000 x 6000 screen and a PNG declaring 6000 x 6000 pixels.
const std::vector<AlbumPicture>& lyingPictures();
// The picture written as `stem` (with its ending) into the album folder `album`, as the album's asset.
PhotoAssetPtr writeAlbumPicture(const std::filesystem::path& album, const AlbumPicture& picture, const std::string& stem);
// A PNG whose header declares `width` x `height` pixels and whose data is one pixel's worth.
std::string pngDeclaring(int width, int height);

} // namespace kit::test
