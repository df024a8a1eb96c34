#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoAlbum.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PngCodec.h"
#include "Support/PhotoLibraryFixture.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;
using namespace kit::test;

namespace {

PhotoLibrary::SaveResult waitFor(const std::function<void(PhotoLibrary::SaveCompletion)>& start)
{
    std::optional<PhotoLibrary::SaveResult> result;
    start([&](const PhotoLibrary::SaveResult& r) {
        EXPECT_TRUE(RunLoop::main().isMainThread());
        EXPECT_FALSE(result) << "called twice";
        result = r;
    });
    RunLoop::main().runUntil([&] { return result.has_value(); });
    return result.value_or(std::unexpected("no answer"));
}

} // namespace

TEST(PhotoLibraryTest, SavesBitmapsAsPngAndDataUnchanged)
{
    TemporaryHome home;
    auto& library = PhotoLibrary::shared();
    int changes = 0;
    NotificationCenter::defaultCenter().addObserver(this, PhotoLibrary::didChangeNotification, [&](const Notification&) { ++changes; });

    Bitmap bitmap = makeBitmap(5, 4, [](int x, int) { return x ? 0xFF112233u : 0x80400000u; });
    auto saved = waitFor([&](auto done) { library.saveImage(Image::make(bitmap), done); });
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->parent_path(), library.savedPhotosAlbumPath());
    EXPECT_EQ(saved->filename(), "IMG_0001.png");
    auto back = ImageDecoder::decode(*readFile(*saved));
    ASSERT_TRUE(back);
    EXPECT_LE(maxChannelDifference((*back)->bitmap(), bitmap), 1);

    std::string gif = *GifEncoder::encode({bitmap, makeBitmap(5, 4, [](int, int) { return 0xFF0000FFu; })}, {0.2, 0.2}, 0);
    auto savedGif = waitFor([&](auto done) { library.saveImageData(gif, done); });
    ASSERT_TRUE(savedGif);
    EXPECT_EQ(savedGif->filename(), "IMG_0002.gif");
    EXPECT_EQ(readFile(*savedGif), gif);
    EXPECT_EQ(changes, 2);

    EXPECT_FALSE(waitFor([&](auto done) { library.saveImageData("not a picture", done); }));
    EXPECT_FALSE(waitFor([&](auto done) { library.saveImageData("", done); }));
    EXPECT_FALSE(waitFor([&](auto done) { library.saveImage(nullptr, done); }));
    EXPECT_EQ(changes, 2);
    NotificationCenter::defaultCenter().removeObserver(this);
}

TEST(PhotoLibraryTest, AFailedWriteIsReportedAsAFailure)
{
    TemporaryHome home;
    auto& library = PhotoLibrary::shared();
    // The album's place is taken by a file, so no folder can be made there.
    std::filesystem::create_directories(library.rootPath());
    ASSERT_TRUE(writeFileAtomically(library.savedPhotosAlbumPath(), "in the way"));
    auto saved = waitFor([&](auto done) { library.saveImage(Image::make(makeBitmap(2, 2, [](int, int) { return 0xFF000000u; })), done); });
    EXPECT_FALSE(saved);
}

namespace {

std::vector<std::string> names(const std::vector<PhotoAssetPtr>& assets)
{
    std::vector<std::string> result;
    for (const auto& asset : assets)
        result.push_back(asset->fileName());
    return result;
}

} // namespace

TEST(PhotoLibraryTest, ListsFoldersAsAlbumsWithTypesCountsAndFilter)
{
    TemporaryHome home;
    auto& library = PhotoLibrary::shared();
    auto empty = library.albums();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    makePhotoLibraryFixture();
    std::filesystem::create_directories(library.rootPath() / ".hidden");
    writeFileAtomically(library.rootPath() / "stray.png", "x");
    auto albums = library.albums();
    ASSERT_TRUE(albums);
    ASSERT_EQ(albums->size(), 3u);
    EXPECT_EQ((*albums)[0]->name(), "Animals");
    EXPECT_EQ((*albums)[0]->type(), PhotoAlbum::TypeAlbum);
    EXPECT_EQ((*albums)[1]->name(), "Videos");
    EXPECT_EQ((*albums)[2]->name(), "相机胶卷");
    EXPECT_EQ((*albums)[2]->type(), PhotoAlbum::TypeSavedPhotos);
    auto savedOnly = library.albums(PhotoAlbum::TypeSavedPhotos);
    ASSERT_TRUE(savedOnly);
    ASSERT_EQ(savedOnly->size(), 1u);

    auto& videos = *(*albums)[1];
    EXPECT_EQ(videos.numberOfAssets(), 1);
    EXPECT_EQ(videos.posterImage(), nullptr);
    videos.setFilter(PhotoAlbum::Filter::PhotosOnly);
    EXPECT_EQ(videos.numberOfAssets(), 0);

    auto& saved = *(*albums)[2];
    EXPECT_EQ(names(saved.assets()), fixturePictureNames("相机胶卷"));
    // Album order compares numbers as numbers, and the listing follows the folder as it is now.
    writeFileAtomically(saved.path() / "IMG_10000.png", *readFile(saved.path() / "IMG_0001.png"));
    EXPECT_EQ(saved.assets().back()->fileName(), "IMG_10000.png");

    std::vector<std::string> delivered;
    library.enumerateGroups(PhotoAlbum::TypeAll, [&](const PhotoAlbumPtr& album) { delivered.push_back(album ? album->name() : "<end>"); }, [](const auto&) { ADD_FAILURE(); });
    EXPECT_EQ(delivered, (std::vector<std::string>{"Animals", "Videos", "相机胶卷", "<end>"}));

    library.setAccessAllowed(false);
    std::optional<PhotoLibrary::Error> error;
    library.enumerateGroups(PhotoAlbum::TypeAll, [](const auto&) { ADD_FAILURE(); }, [&](const PhotoLibrary::Error& e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, PhotoLibrary::Error::AccessDenied);
    EXPECT_FALSE(library.albums());
}

TEST(PhotoLibraryTest, PicturesGiveSquareThumbnailsScreenPicturesBytesAndUrls)
{
    TemporaryHome home;
    makePhotoLibraryFixture();
    auto albums = *PhotoLibrary::shared().albums();
    auto assets = albums[2]->assets();
    ASSERT_EQ(assets.size(), 3u);
    for (const auto& asset : assets) {
        SCOPED_TRACE(asset->fileName());
        auto thumb = asset->thumbnail();
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->pixelWidth(), PhotoAsset::thumbnailPixelSize);
        EXPECT_EQ(thumb->pixelHeight(), PhotoAsset::thumbnailPixelSize);
        auto full = asset->fullScreenImage();
        ASSERT_TRUE(full);
        EXPECT_EQ(full->pixelWidth(), 40);
        EXPECT_EQ(full->pixelHeight(), 30);
        EXPECT_EQ(asset->bytes().value(), *readFile(asset->path()));
    }
    // A thumbnail is decoded once per asset, and the middle of the picture is what it shows.
    const long decodes = PhotoAsset::thumbnailDecodeCount();
    EXPECT_EQ(assets[0]->thumbnail(), assets[0]->thumbnail());
    EXPECT_EQ(PhotoAsset::thumbnailDecodeCount(), decodes);
    EXPECT_EQ(pixelAt(assets[0]->thumbnail()->bitmap(), 88, 88), 0xFFFF0000u);
    EXPECT_EQ(albums[2]->posterImage()->pixelWidth(), PhotoAsset::thumbnailPixelSize);

    EXPECT_EQ(assets[0]->urls(), (PhotoAsset::URLs{{"public.png", "assets-library://asset/asset.PNG?id=%E7%9B%B8%E6%9C%BA%E8%83%B6%E5%8D%B7/IMG_0001.png&ext=PNG"}}));
    EXPECT_EQ(assets[1]->urls().begin()->first, "public.jpeg");
    EXPECT_EQ(assets[2]->urls().begin()->first, "com.compuserve.gif");
    // Another listing gives other objects for the same pictures.
    auto again = albums[2]->assets();
    EXPECT_NE(again[0], assets[0]);
    EXPECT_TRUE(sameAsset(again[0], assets[0]));
    EXPECT_FALSE(sameAsset(again[0], assets[1]));

    // Damaged and vanished pictures give no picture rather than failing loudly.
    writeFileAtomically(assets[1]->path(), "\xFF\xD8\xFF garbage");
    auto damaged = albums[2]->assets()[1];
    EXPECT_EQ(damaged->thumbnail(), nullptr);
    EXPECT_EQ(damaged->fullScreenImage(), nullptr);
    std::filesystem::remove(assets[2]->path());
    EXPECT_EQ(assets[2]->fullScreenImage(), nullptr);
    EXPECT_FALSE(assets[2]->bytes());
}

// A decode may wait seconds for the pixel budget: the thumbnail's cache is read without waiting
// for it, the main thread asking decodes its own, and workers asking at once share one decode.
// The test holds the whole budget, so every decode on a worker waits until it lets go.
TEST(PhotoLibraryTest, ThumbnailReadsNeverWaitForADecodeUnderWay)
{
    TemporaryHome home;
    makePhotoLibraryFixture();
    auto asset = albumAssets(std::string(PhotoLibrary::savedPhotosAlbumName))[0]; // red, 40 x 30
    std::optional<PixelBudget::Charge> held = PixelBudget::shared().acquire(PixelBudget::shared().capacity());
    const long before = PhotoAsset::thumbnailDecodeCount();
    std::vector<ImagePtr> answers;
    for (int i = 0; i < 2; ++i)
        dispatchGlobalAsync(QueuePriority::High, [asset, &answers] {
            auto thumbnail = asset->thumbnail();
            dispatchMainAsync([thumbnail, &answers] { answers.push_back(thumbnail); });
        });
    // A worker is in the decode, waiting for the budget.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return PhotoAsset::thumbnailDecodeCount() > before; }));
    EXPECT_EQ(asset->cachedThumbnail(), nullptr);
    EXPECT_TRUE(answers.empty());
    auto own = asset->thumbnail();
    ASSERT_TRUE(own) << "the main thread decodes at once, over the budget";
    EXPECT_EQ(pixelAt(own->bitmap(), 88, 88), 0xFFFF0000u);
    held.reset();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return answers.size() == 2; }));
    // The workers' decode was one, and the first thumbnail published is every later answer.
    EXPECT_EQ(PhotoAsset::thumbnailDecodeCount(), before + 2);
    for (const auto& answer : answers) {
        ASSERT_TRUE(answer);
        EXPECT_EQ(pixelAt(answer->bitmap(), 88, 88), 0xFFFF0000u);
    }
    EXPECT_TRUE(asset->cachedThumbnail());
    EXPECT_TRUE(asset->thumbnail());
    EXPECT_EQ(PhotoAsset::thumbnailDecodeCount(), before + 2);
}

TEST(PhotoLibraryTest, LargeJpegThumbnailsDecodeAtReducedSize)
{
    TemporaryHome home;
    auto album = PhotoLibrary::shared().savedPhotosAlbumPath();
    std::filesystem::create_directories(album);
    writeFileAtomically(album / "big.jpg", *JpegCodec::encode(photoLikeFrame(1600, 1200, 0), 0.8));
    auto asset = (*PhotoLibrary::shared().albums())[0]->assets()[0];
    auto thumb = asset->thumbnail();
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->pixelWidth(), PhotoAsset::thumbnailPixelSize);
    auto full = asset->fullScreenImage();
    ASSERT_TRUE(full);
    EXPECT_LE(std::max(full->pixelWidth(), full->pixelHeight()), 2048);
    EXPECT_EQ(full->pixelWidth() * 3, full->pixelHeight() * 4);
}

// A tile and an album's poster compose one frame of a GIF, within what a tile can show: a long
// animation costs its first frame, composed at twice the tile's 176 pixels, and a screen too
// large for a tile gives no tile (the failure picture) without a canvas of its size. The preview's picture is the first frame alone too.
TEST(PhotoLibraryTest, GifTilesAndPostersComposeOneFrameWithinTheTilesBudget)
{
    TemporaryHome home;
    const auto album = PhotoLibrary::shared().savedPhotosAlbumPath();
    std::filesystem::create_directories(album);
    std::vector<Bitmap> frames;
    for (int t = 0; t < 30; ++t)
        frames.push_back(makeBitmap(480, 480, [t](int x, int y) { return x / 40 == t % 12 ? 0xFFFF0000u : (y < 240 ? 0xFF0000FFu : 0xFF00FF00u); }));
    writeFileAtomically(album / "IMG_0001.gif", *GifEncoder::encode(frames, std::vector<double>(frames.size(), 0.05), 0));
    writeFileAtomically(album / "IMG_0002.gif", gifDeclaring(6000, 6000, 2, 16, 16));

    struct Case {
        const char* file;
        bool tile;
        std::int64_t frames, canvasPixels;
    } cases[] = {
        {"IMG_0001.gif", true, 1, 352 * 352},
        {"IMG_0002.gif", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto asset = std::make_shared<PhotoAsset>(album / c.file, "camera", PhotoAsset::Kind::Photo);
        const GifFrameReader::Work before = GifFrameReader::work();
        auto tile = asset->thumbnail();
        EXPECT_EQ(static_cast<bool>(tile), c.tile);
        EXPECT_EQ(GifFrameReader::work().frames - before.frames, c.frames);
        EXPECT_EQ(GifFrameReader::work().canvasPixels - before.canvasPixels, c.canvasPixels);
        if (tile) {
            EXPECT_EQ(tile->pixelWidth(), PhotoAsset::thumbnailPixelSize);
            EXPECT_EQ(pixelAt(tile->bitmap(), 10, 10), 0xFFFF0000u) << "the first frame's red column";
            EXPECT_EQ(pixelAt(tile->bitmap(), 100, 20), 0xFF0000FFu);
        }
    }
    // The poster is the newest picture's tile that can be made: the 6000 x 6000 screen gives
    // none, at no canvas, and the animation before it gives its first frame.
    auto saved = (*PhotoLibrary::shared().albums())[0];
    GifFrameReader::Work before = GifFrameReader::work();
    auto poster = saved->posterImage();
    ASSERT_TRUE(poster);
    EXPECT_EQ(poster->pixelWidth(), PhotoAsset::thumbnailPixelSize);
    EXPECT_EQ(GifFrameReader::work().frames - before.frames, 1);
    EXPECT_EQ(GifFrameReader::work().canvasPixels - before.canvasPixels, 352 * 352);

    before = GifFrameReader::work();
    auto full = saved->assets()[0]->fullScreenImage();
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->isAnimated());
    EXPECT_EQ(full->pixelWidth(), 480);
    EXPECT_EQ(GifFrameReader::work().frames - before.frames, 1);
}

// A tile, a poster and a preview cost the one frame they compose, whatever the file declares:
// every ordinary picture up to a 4K GIF, a 1080 x 12000 long screenshot and a 12-megapixel
// photo gives its tile and preview (the GIF's one canvas composed at twice the 176-pixel tile:
// its shorter side 352), and a file that
// declares what no ordinary one is (a few bytes with a screen of 6000 x 6000 or 16000 x 16000,
// or of 6000 x 4000 its first frame leaves bare, a frame far larger than its screen) gives the
// failure picture without a canvas of its size; the poster then is the picture before it.
TEST(PhotoLibraryTest, OrdinaryLargePicturesGiveTilesAndPostersLiarsDoNot)
{
    TemporaryHome home;
    constexpr std::uint32_t kLeft = 0xFF0000, kRight = 0x0000FF;
    Bitmap photo = makeBitmap(4000, 3000, [](int x, int) { return x < 2000 ? 0xFFFF0000u : 0xFF0000FFu; });
    struct Case {
        const char* what;
        std::string bytes;
        bool tile;
        std::int64_t frames, canvasPixels;
    } cases[] = {
        {"a 1280 x 800 GIF", ordinaryGif(1280, 800, kLeft, kRight), true, 1, 564 * 352},
        {"a 1920 x 1080 GIF", ordinaryGif(1920, 1080, kLeft, kRight), true, 1, 626 * 352},
        {"a 3840 x 2160 GIF", ordinaryGif(3840, 2160, kLeft, kRight), true, 1, 626 * 352},
        {"a 1080 x 12000 long screenshot GIF", ordinaryGif(1080, 12000, kLeft, kRight), true, 1, 352 * 3912},
        {"a 1170 x 2532 PNG screenshot", *PngCodec::encode(makeBitmap(1170, 2532, [](int x, int) { return x < 585 ? 0xFFFF0000u : 0xFF0000FFu; })), true, 0, 0},
        {"a 4000 x 3000 JPEG", *JpegCodec::encode(photo, 0.9), true, 0, 0},
        {"a 6000 x 6000 screen", gifDeclaring(6000, 6000, 2, 16, 16), false, 0, 0},
        {"a 16000 x 16000 screen", gifDeclaring(16000, 16000, 1), false, 0, 0},
        {"a 16 x 16 screen with a 6000 x 4500 frame", gifDeclaring(16, 16, 1, 6000, 4500), false, 0, 0},
        {"a 6000 x 4000 screen with a 16 x 16 first frame", gifDeclaring(6000, 4000, 2, 16, 16), false, 0, 0},
    };
    photo = {};
    const Bitmap older = makeBitmap(40, 40, [](int, int) { return 0xFF00FF00u; });
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path album = home.path() / ("album" + std::to_string(n++));
        std::filesystem::create_directories(album);
        writeFileAtomically(album / "IMG_0001.png", *PngCodec::encode(older));
        const std::string name = c.bytes[0] == 'G' ? "IMG_0002.gif" : c.bytes[1] == 'P' ? "IMG_0002.png" : "IMG_0002.jpg";
        writeFileAtomically(album / name, c.bytes);
        if (c.bytes[0] == 'G') {
            ASSERT_LT(c.bytes.size(), 120'000u) << "a few kilobytes, whatever the screen";
        }

        auto asset = std::make_shared<PhotoAsset>(album / name, "camera", PhotoAsset::Kind::Photo);
        const GifFrameReader::Work before = GifFrameReader::work();
        auto tile = asset->thumbnail();
        EXPECT_EQ(GifFrameReader::work().frames - before.frames, c.frames);
        EXPECT_EQ(GifFrameReader::work().canvasPixels - before.canvasPixels, c.canvasPixels);
        ASSERT_EQ(static_cast<bool>(tile), c.tile);
        // The picker's preview: the same one frame, at the preview's size.
        auto preview = asset->fullScreenImage();
        ASSERT_EQ(static_cast<bool>(preview), c.tile);
        if (preview) {
            EXPECT_LE(std::max(preview->pixelWidth(), preview->pixelHeight()), 2048);
        }

        PhotoAlbum folder(album, "camera", PhotoAlbum::TypeSavedPhotos);
        auto poster = folder.posterImage();
        ASSERT_TRUE(poster);
        EXPECT_EQ(poster->pixelWidth(), PhotoAsset::thumbnailPixelSize);
        if (!c.tile) {
            EXPECT_EQ(pixelAt(poster->bitmap(), 88, 88), 0xFF00FF00u) << "the picture before it";
            continue;
        }
        for (const auto& shown : {tile, poster}) {
            EXPECT_EQ(shown->pixelWidth(), PhotoAsset::thumbnailPixelSize);
            EXPECT_EQ(shown->pixelHeight(), PhotoAsset::thumbnailPixelSize);
            // The middle square of the picture: its left half one colour, its right the other.
            const std::uint32_t left = pixelAt(shown->bitmap(), 20, 88), right = pixelAt(shown->bitmap(), 155, 88);
            EXPECT_GT((left >> 16) & 0xFF, 0xF0u) << std::hex << left;
            EXPECT_LT(left & 0xFF, 0x10u) << std::hex << left;
            EXPECT_GT(right & 0xFF, 0xF0u) << std::hex << right;
            EXPECT_LT((right >> 16) & 0xFF, 0x10u) << std::hex << right;
        }
    }
}
