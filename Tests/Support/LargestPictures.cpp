/*
 * Makes picture files in memory for tests of size limits, and writes one into an album folder when
 * a test needs it there. The lists are function-local statics: the first call pays for the
 * encoding, and later calls return a reference to the same pictures. Encoders' results are
 * dereferenced unchecked, so a picture that cannot be made is a broken test setup, not a case to
 * handle.
 */
#include "Support/LargestPictures.h"

#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Support/PictureSupport.h"

#include <zlib.h>

#include <fstream>

namespace kit::test {

namespace {

void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value)
{
    // Highest byte first, as PNG stores its numbers: 6000 is 0x1770 and becomes 00 00 17 70.
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
}

// A camera photo's size with a photo's kind of content: two halves of colour and a gradient, so
// the JPEG is neither trivial nor large.
Bitmap photoPixels(int width, int height)
{
    return makeBitmap(width, height, [width](int x, int y) {
        // Rises by one every 8 rows and starts again at row 2048; row 800 gives 100. The left half
        // carries it in the lowest byte, the right half in the next one up.
        const std::uint32_t g = static_cast<std::uint32_t>((y / 8) & 0xFF);
        return x < width / 2 ? 0xFFC02000u | g : 0xFF0040C0u | (g << 8);
    });
}

std::string photo(int width, int height)
{
    return *JpegCodec::encode(photoPixels(width, height), 0.8);
}

} // namespace

std::string pngDeclaring(int width, int height)
{
    // A real one-pixel file, so everything but the two sizes and the checksum over them stays as
    // the encoder wrote it.
    std::string bytes = *PngCodec::encode(makeBitmap(1, 1, [](int, int) { return 0xFF336699u; }));
    // The header chunk's data starts after the signature (8), its length (4) and its type (4).
    putBigEndian(bytes, 16, static_cast<std::uint32_t>(width));
    putBigEndian(bytes, 20, static_cast<std::uint32_t>(height));
    // A PNG chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes from
    // offset 12, which puts the checksum at 29. Without a new one, a reader could reject the file
    // for its checksum before looking at the declared size.
    const auto* chunk = reinterpret_cast<const Bytef*>(bytes.data() + 12);
    putBigEndian(bytes, 29, static_cast<std::uint32_t>(::crc32(0, chunk, 17)));
    return bytes;
}

const std::vector<AlbumPicture>& largestOrdinaryPictures()
{
    static const std::vector<AlbumPicture> pictures = [] {
        std::vector<AlbumPicture> out;
        // Each of its own colours: pictures alike but for their later frames share a key.
        auto gif = [&](const char* name, int w, int h, int frames) {
            // The number of pictures so far shifts the colour: the first GIF gets 0x2060A0, the
            // second 0x3060B0, the fifth 0x6060E0.
            const std::uint32_t left = 0x2060A0 + static_cast<std::uint32_t>(out.size()) * 0x100010, right = 0xE0C040;
            out.push_back({name, ordinaryGif(w, h, left, right, frames), ".gif", w, h, frames});
        };
        gif("a 480 x 480 GIF of 200 frames", 480, 480, 200);
        gif("a 480 x 480 GIF of 300 frames", 480, 480, 300);
        gif("a 1080p recording of 55 frames", 1920, 1080, 55);
        gif("a 1080p recording of 300 frames", 1920, 1080, 300);
        gif("a 3840 x 2160 GIF of 14 frames", 3840, 2160, 14);
        out.push_back({"a 4000 x 3000 photo", photo(4000, 3000), ".jpg", 4000, 3000, 1});
        out.push_back({"a 6000 x 4000 camera photo", photo(6000, 4000), ".jpg", 6000, 4000, 1});
        return out;
    }();
    return pictures;
}

PhotoAssetPtr writeAlbumPicture(const std::filesystem::path& album, const AlbumPicture& picture, const std::string& stem)
{
    std::filesystem::create_directories(album);
    const std::filesystem::path file = album / (stem + picture.ending);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // asset is made from it. An earlier file of the same name is replaced.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << picture.bytes;
    return std::make_shared<PhotoAsset>(file, album.filename().string(), PhotoAsset::Kind::Photo);
}

const std::vector<AlbumPicture>& progressiveAndInterlacedPictures()
{
    static const std::vector<AlbumPicture> pictures = {
        {"a 4032 x 3024 progressive JPEG", progressiveJpeg(photoPixels(4032, 3024)), ".jpg", 4032, 3024, 1},
        {"a 4096 x 3072 interlaced PNG", interlacedPng(photoPixels(4096, 3072)), ".png", 4096, 3072, 1},
    };
    return pictures;
}

const std::vector<AlbumPicture>& lyingPictures()
{
    static const std::vector<AlbumPicture> pictures = {
        {"a GIF of a few bytes declaring 6000 x 6000", gifDeclaring(6000, 6000, 2, 16, 16), ".gif", 6000, 6000, 2},
        {"a PNG of a few bytes declaring 6000 x 6000", pngDeclaring(6000, 6000), ".png", 6000, 6000, 1},
    };
    return pictures;
}

} // namespace kit::test
