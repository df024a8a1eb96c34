#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageDecoder.h"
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
