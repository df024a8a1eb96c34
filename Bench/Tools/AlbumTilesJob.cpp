// The album picker's poster and tiles of one folder, made as the picker makes them, for
// build/PeakMemory to time and weigh as a process of their own:
//
//   AlbumTilesJob DIR make    writes two GIFs into DIR: a 480 x 480 animation of 200 frames, and
//                             one declaring a 6000 x 6000 screen with two 16 x 16 frames
//   AlbumTilesJob DIR large   writes two GIFs like screen recordings into DIR: 1920 x 1080 and
//                             3840 x 2160, a first frame of text-like lines on white, then 20
//                             frames of a 240 x 60 patch
//   AlbumTilesJob DIR one KIND writes one picture into DIR: a few bytes declaring a large one
//                             (gif-6000: a 6000 x 6000 screen with two 16 x 16 frames; gif-cut:
//                             a 6000 x 4000 frame whose data ends in its first row; gif-header:
//                             the header of a 4096 x 3072 GIF and nothing after it; png-6000: a
//                             PNG of 8 x 8 declaring 6000 x 6000; jpeg-30000: a JPEG of 16 x 16
//                             declaring 30000 x 30000), or an ordinary large one (png-1170x2532
//                             and png-4096x3072 of flat bands, gif-1080x12000 of two halves)
//   AlbumTilesJob DIR tiles   the album's poster, then every picture's tile (PhotoAlbum,
//                             PhotoAsset::thumbnail)
//   AlbumTilesJob DIR whole   the same pictures decoded whole with only a reduced JPEG size asked
//                             for, then cut and scaled to a tile: how the tiles were made before
//
// Prints how many pictures it made.
#include "Kit/Device/PhotoAlbum.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Support/PictureSupport.h"

#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int appendTo(GifFileType* gif, const GifByteType* bytes, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return length;
}

std::string largeScreenSmallFrames()
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendTo, &error);
    GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(2, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, 6000, 6000, 1, 0, map);
    for (int f = 0; f < 2; ++f) {
        EGifPutImageDesc(gif, 0, 0, 16, 16, false, nullptr);
        GifPixelType line[16];
        for (int i = 0; i < 16; ++i)
            line[i] = static_cast<GifPixelType>((i + f) & 1);
        for (int y = 0; y < 16; ++y)
            EGifPutLine(gif, line, 16);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// A screen recording's shape: lines of text-like marks on a white screen, then small frames where
// something changes.
std::string screenRecording(int width, int height)
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendTo, &error);
    GifColorType colours[4] = {{255, 255, 255}, {30, 30, 30}, {0, 120, 255}, {230, 230, 230}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 2, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        const int band = y % 48;
        const bool text = band >= 16 && band < 32;
        for (int x = 0; x < width; ++x) {
            GifPixelType p = band == 47 ? 3 : 0;
            if (text && x > width / 20 && x < width * 7 / 10) {
                seed = seed * 1103515245u + 12345u;
                p = (seed >> 16) % 3 == 0 ? 1 : 0;
            }
            line[static_cast<size_t>(x)] = p;
        }
        EGifPutLine(gif, line.data(), width);
    }
    std::vector<GifPixelType> patch(240 * 60);
    for (int f = 0; f < 20; ++f) {
        for (size_t i = 0; i < patch.size(); ++i)
            patch[i] = static_cast<GifPixelType>((i % 240) < static_cast<size_t>(12 * f) ? 2 : 0);
        EGifPutImageDesc(gif, width / 20, height / 2, 240, 60, false, nullptr);
        for (int y = 0; y < 60; ++y)
            EGifPutLine(gif, patch.data() + y * 240, 240);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::string longAnimation()
{
    std::vector<kit::Bitmap> frames;
    for (int t = 0; t < 200; ++t) {
        kit::Bitmap b = kit::Bitmap::make(480, 480);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 480; ++x) {
                const std::uint32_t v = 0xFF000000u | std::uint32_t(x * 255 / 480) << 16 | std::uint32_t(y * 255 / 480) << 8 | std::uint32_t((x / 40 + t) % 12 * 20);
                std::memcpy(b.row(y) + x * 4, &v, 4);
            }
        frames.push_back(std::move(b));
    }
    return kit::GifEncoder::encode(frames, std::vector<double>(frames.size(), 0.05), 0).value_or(std::string());
}

kit::Bitmap bands(int width, int height)
{
    kit::Bitmap b = kit::Bitmap::make(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = (y / 40) % 2 ? 0xFFF0F0F0u : (x < width / 2 ? 0xFF2060C0u : 0xFFC02060u);
            std::memcpy(b.row(y) + x * 4, &v, 4);
        }
    return b;
}

// One picture of `kind` (see the usage above) with its file name; empty for an unknown kind.
std::pair<std::string, std::string> onePicture(const std::string& kind)
{
    auto le = [](int v) { return std::string {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    const std::string palette("\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF", 9);
    if (kind == "gif-6000")
        return {"IMG_0001.gif", largeScreenSmallFrames()};
    if (kind == "gif-cut") // a frame of the whole screen, then a clear code, one pixel and the end
        return {"IMG_0001.gif", "GIF89a" + le(6000) + le(4000) + palette + "\x2C" + le(0) + le(0) + le(6000) + le(4000) + std::string("\x00\x02\x02\x44\x01\x00;", 7)};
    if (kind == "gif-header")
        return {"IMG_0001.gif", "GIF89a" + le(4096) + le(3072) + palette};
    if (kind == "png-6000")
        return {"IMG_0001.png", kit::test::pictureDeclaring(kit::PngCodec::encode(bands(8, 8)).value_or(std::string()), 6000, 6000)};
    if (kind == "jpeg-30000")
        return {"IMG_0001.jpg", kit::test::pictureDeclaring(kit::JpegCodec::encode(bands(16, 16), 0.5).value_or(std::string()), 30000, 30000)};
    if (kind == "png-1170x2532")
        return {"IMG_0001.png", kit::PngCodec::encode(bands(1170, 2532)).value_or(std::string())};
    if (kind == "png-4096x3072")
        return {"IMG_0001.png", kit::PngCodec::encode(bands(4096, 3072)).value_or(std::string())};
    if (kind == "gif-1080x12000")
        return {"IMG_0001.gif", kit::test::ordinaryGif(1080, 12000, 0xFF0000, 0x0000FF, 1)};
    return {};
}

bool wholeDecodeTile(const kit::PhotoAssetPtr& asset)
{
    std::ifstream in(asset->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kit::DecodeOptions options;
    options.maxPixelSize = kit::PhotoAsset::thumbnailPixelSize;
    auto decoded = kit::ImageDecoder::decode(bytes, options);
    if (!decoded)
        return false;
    const kit::Bitmap& frame = (*decoded)->bitmap();
    const int side = std::min(frame.width, frame.height);
    kit::Bitmap square = kit::Bitmap::make(side, side);
    for (int y = 0; y < side; ++y)
        std::memcpy(square.row(y), frame.row((frame.height - side) / 2 + y) + static_cast<size_t>((frame.width - side) / 2) * 4, static_cast<size_t>(side) * 4);
    return !kit::scaleBitmap(square, kit::PhotoAsset::thumbnailPixelSize, kit::PhotoAsset::thumbnailPixelSize).isEmpty();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && std::string(argv[2]) == "one")) {
        std::fprintf(stderr, "usage: %s DIR make|large|tiles|whole|one KIND\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1], mode = argv[2];
    if (mode == "one") {
        const auto [name, bytes] = onePicture(argv[3]);
        if (bytes.empty())
            return 2;
        std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
        std::printf("%s: %zu bytes\n", name.c_str(), bytes.size());
        return 0;
    }
    if (mode == "make") {
        std::ofstream(dir + "/IMG_0001.gif", std::ios::binary) << longAnimation();
        std::ofstream(dir + "/IMG_0002.gif", std::ios::binary) << largeScreenSmallFrames();
        return 0;
    }
    if (mode == "large") {
        std::ofstream(dir + "/IMG_0001.gif", std::ios::binary) << screenRecording(1920, 1080);
        std::ofstream(dir + "/IMG_0002.gif", std::ios::binary) << screenRecording(3840, 2160);
        return 0;
    }
    kit::PhotoAlbum album(dir, "Camera", kit::PhotoAlbum::TypeSavedPhotos);
    const auto assets = album.assets();
    int made = 0;
    if (mode == "tiles") {
        made += album.posterImage() != nullptr;
        for (const auto& asset : assets)
            made += asset->thumbnail() != nullptr;
    } else if (mode == "whole") {
        for (auto it = assets.rbegin(); it != assets.rend(); ++it)
            if (wholeDecodeTile(*it)) {
                ++made; // the poster: the newest picture that gives one
                break;
            }
        for (const auto& asset : assets)
            made += wholeDecodeTile(asset);
    } else
        return 2;
    std::printf("pictures made: %d\n", made);
    return 0;
}
