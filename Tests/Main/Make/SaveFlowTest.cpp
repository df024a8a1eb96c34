#include "Kit/Core/Files.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Paths.h"
#include "Kit/Device/PhotoLibrary.h"
#include "Kit/Graphics/AnimatedGif.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Foundation/Registry.h"
#include "Main/Make/MadePictureSaver.h"
#include "Main/Make/MakerFixture.h"
#include "Main/Make/SaveAndShareViewController.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/KXCommon.h"

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace mirel;
using namespace mirel::test;

class SaveFlowTest : public MakerFixture {
protected:
    void SetUp() override
    {
        MakerFixture::SetUp();
        ASSERT_TRUE(SQLiteManager::shareSQLiteManager().initMadeDatabase()); // as the launch does
    }

    // An animated template whose bytes (waiting on disk under its address, as an earlier
    // download left them) cannot be saved from is refused when it arrives, as a template that
    // never came: the failure picture, "保存" says it is missing, and nothing is laid out, drawn
    // or decoded at the size they declare (the save never starts, so no caption is made at it).
    void expectRefusedOnArrival(const std::string& bytes)
    {
        auto& cache = kit::ImageCache::shared();
        cache.storeSharedBytes(nullptr, std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
            cache.keyForUrl(picBaseURL() + "art/anim/2003.gif"));
        cache.waitForDiskWritesForTesting();
        Inputs in;
        in.gif = true;
        in.playTag = true;
        auto maker = open(in);
        ASSERT_TRUE(maker->isPush());
        // Checked before the tap, so a maker that took the bytes stops here rather than draw
        // its caption at their size.
        ASSERT_EQ(maker->templateSize(), kit::Size {}) << "laid out at the declared size";
        EXPECT_FALSE(maker->templateBytes());
        EXPECT_FALSE(maker->templateImage());
        EXPECT_FALSE(maker->previewButton());
        EXPECT_EQ(maker->duelImageView()->image(), kit::Image::named("loading2.png"));

        ASSERT_TRUE(kit::driver::tap(*maker->saveButton()));
        auto shown = hudTexts(*maker->view());
        EXPECT_NE(std::find(shown.begin(), shown.end(), EditViewController::templateMissingMessage), shown.end());
        EXPECT_FALSE(maker->isSaving());
        kit::waitForGlobalQueueIdle();
        kit::RunLoop::main().advance(2);
        EXPECT_EQ(nav->topViewController(), maker);
        EXPECT_EQ(madeRowCount(), 0u);
        EXPECT_EQ(albumFileCount(), 0u);
        kit::ImageDownloader::shared().resetForTesting();
        cache.resetForTesting();
    }

    std::shared_ptr<SaveAndShareViewController> waitForResult()
    {
        kit::RunLoop::main().runUntil([&] { return std::dynamic_pointer_cast<SaveAndShareViewController>(nav->topViewController()) != nullptr; }, 20);
        kit::RunLoop::main().advance(1);
        return std::dynamic_pointer_cast<SaveAndShareViewController>(nav->topViewController());
    }
};

// Render, then store, then the result screen; a second tap while the save runs does nothing.
TEST_F(SaveFlowTest, SaveStoresOnceThenPushesTheResultScreen)
{
    auto maker = open({}, picture(320, 160));
    struct Seen {
        bool resultOnTop;
        std::size_t rows;
    };
    std::vector<Seen> notified;
    kit::NotificationCenter::defaultCenter().addObserver(this, Notifications::updateEmojiKeyBoardMadeData, [&](const kit::Notification&) {
        notified.push_back({std::dynamic_pointer_cast<SaveAndShareViewController>(nav->topViewController()) != nullptr, madeRowCount()});
    });

    maker->saveClick();
    EXPECT_TRUE(maker->isSaving());
    EXPECT_EQ(madeRowCount(), 0u) << "the tap only starts the save";
    maker->saveClick();
    auto result = waitForResult();
    ASSERT_TRUE(result);
    EXPECT_FALSE(maker->isSaving());
    kit::waitForGlobalQueueIdle();
    kit::RunLoop::main().advance(1);

    EXPECT_EQ(nav->viewControllers().size(), 3u) << "one result screen";
    EXPECT_EQ(albumFileCount(), 1u);
    EXPECT_EQ(madeRowCount(), 1u);
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_FALSE(notified[0].resultOnTop) << "stored before the result screen comes";
    EXPECT_EQ(notified[0].rows, 1u);

    // The still picture: the picture view's size at scale 2, its ratio, its key.
    ASSERT_TRUE(result->shareImage);
    EXPECT_EQ(result->shareImage->pixelWidth(), 750);
    EXPECT_EQ(result->shareImage->pixelHeight(), 375);
    EXPECT_FLOAT_EQ(result->heightAndWidthRatio, 0.5f);
    EXPECT_EQ(result->templateId, 1001);
    EXPECT_EQ(result->imageUrlStr, "art/tpl/1001.png");
    EXPECT_TRUE(result->imageLocalName.ends_with(".png"));
    auto stored = kit::ImageCache::shared().bytesFromDisk(result->imageLocalName);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(kit::PngCodec::decode(std::string(stored->begin(), stored->end())));
    EXPECT_EQ(result->noteLabel()->text(), SaveAndShareViewController::savedNote);

    // Back to the maker and the same save again: the same key, still one row.
    nav->popViewControllerAnimated(false);
    kit::RunLoop::main().advance(0.5);
    ASSERT_TRUE(kit::driver::tap(*maker->saveButton()));
    auto second = waitForResult();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->imageLocalName, result->imageLocalName);
    EXPECT_EQ(madeRowCount(), 1u);
    EXPECT_EQ(albumFileCount(), 2u);
    kit::NotificationCenter::defaultCenter().removeObserver(this);
}

// The result screen comes only over the screen that saved: when another screen was opened over
// it, or the user went back, while the picture was being made, the picture is stored all the
// same and nothing is pushed.
TEST_F(SaveFlowTest, ResultScreenOnlyOverTheSavingScreen)
{
    for (const bool goneBack : {false, true}) {
        SCOPED_TRACE(goneBack ? "went back" : "another screen on top");
        // A picture of its own each time: a new key, a new made-list row.
        auto maker = open({}, picture(320, goneBack ? 200 : 160));
        const std::size_t rows = madeRowCount();
        const std::size_t album = albumFileCount();
        maker->saveClick();
        ASSERT_TRUE(maker->isSaving());
        std::shared_ptr<kit::ViewController> top;
        if (goneBack) {
            nav->popViewControllerAnimated(false);
            top = nav->topViewController();
        } else {
            top = std::make_shared<kit::ViewController>();
            nav->pushViewController(top, false);
        }
        ASSERT_NE(top, maker);
        // The save's end proves its late answer has been through the saver.
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !maker->isSaving(); }, 20));
        kit::RunLoop::main().advance(1);
        EXPECT_EQ(nav->topViewController(), top);
        for (const auto& screen : nav->viewControllers())
            EXPECT_FALSE(std::dynamic_pointer_cast<SaveAndShareViewController>(screen)) << "no result screen anywhere";
        EXPECT_EQ(madeRowCount(), rows + 1) << "the picture is kept";
        EXPECT_EQ(albumFileCount(), album + 1);
    }
}

TEST_F(SaveFlowTest, SaveWithoutATemplatePictureIsRefused)
{
    auto maker = open({}); // the download fails
    ASSERT_TRUE(maker->isPush());
    ASSERT_FALSE(maker->templateImage());
    ASSERT_TRUE(kit::driver::tap(*maker->saveButton()));
    auto shown = hudTexts(*maker->view());
    EXPECT_NE(std::find(shown.begin(), shown.end(), EditViewController::templateMissingMessage), shown.end());
    kit::waitForGlobalQueueIdle();
    kit::RunLoop::main().advance(2);
    EXPECT_FALSE(maker->isSaving());
    EXPECT_EQ(nav->topViewController(), maker);
    EXPECT_EQ(albumFileCount(), 0u);
    EXPECT_EQ(madeRowCount(), 0u);
}

// An animated template whose few bytes declare more than the kit decodes, or a screen larger
// than any template's, is refused when it arrives.
TEST_F(SaveFlowTest, AnimatedTemplateOverTheDecodeLimitsIsRefused)
{
    const kit::DecodeLimits limits;
    // The largest square frame the limits take, and enough of them to pass the pixel budget.
    const int side = static_cast<int>(std::sqrt(static_cast<double>(limits.maxFramePixels)));
    const int overBudget = static_cast<int>(limits.maxTotalPixels / (static_cast<std::int64_t>(side) * side)) + 1;
    const int wide = EditViewController::maxTemplateSide + 1;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a 16000 x 16000 screen", kit::test::gifDeclaring(16000, 16000, 1)},
        {"frames within the frame limit, over the budget together", kit::test::gifDeclaring(side, side, overBudget)},
        {"a one-pixel screen with frames larger than allowed", kit::test::gifDeclaring(1, 1, 2, side + 1, side + 1)},
        {"a 6000 x 6000 screen with two 16 x 16 frames, within the kit's limits", kit::test::gifDeclaring(6000, 6000, 2, 16, 16)},
        {"a screen a pixel wider than a template's", kit::test::gifDeclaring(wide, 8, 2)},
        {"a screen a pixel taller than a template's", kit::test::gifDeclaring(8, wide, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.bytes.size(), 100u);
        expectRefusedOnArrival(c.bytes);
    }
}

// Every template is measured before it is decoded and decoded at the size the picture view draws
// it, whatever its slot says: a still template that is an ordinary GIF (a screen recording's
// size, 4K too) or a 12-megapixel photo opens with its first frame at the view's pixels (a GIF's
// one canvas made, at twice the 750 pixels it is shown at or the file's own size when that is
// less, the frames after it never read), keeps the file's size in
// points for its caption, and saves the 750-pixel picture; a few bytes declaring a screen no
// ordinary file has, or a frame far larger than their screen, are refused as a template that
// never came, without a canvas of that size.
TEST_F(SaveFlowTest, StillTemplatesAreMeasuredAndDecodedAtTheViewsSize)
{
    kit::Bitmap photo = kit::test::makeBitmap(4000, 3000, [](int x, int) { return x < 2000 ? 0xFFFF0000u : 0xFF0000FFu; });
    const std::string jpeg = *kit::JpegCodec::encode(photo, 0.9);
    photo = {};
    struct Case {
        const char* what;
        std::string bytes;
        int width, height; // 0: refused
        std::int64_t canvasPixels;
    } cases[] = {
        {"a 1280 x 800 GIF", kit::test::ordinaryGif(1280, 800, 0xFF0000, 0x0000FF), 1280, 800, 1280 * 800},
        {"a 1920 x 1080 GIF", kit::test::ordinaryGif(1920, 1080, 0xFF0000, 0x0000FF), 1920, 1080, 1500 * 844},
        {"a 3840 x 2160 GIF", kit::test::ordinaryGif(3840, 2160, 0xFF0000, 0x0000FF), 3840, 2160, 1500 * 844},
        {"a 4000 x 3000 JPEG", jpeg, 4000, 3000, 0},
        {"a 6000 x 6000 screen", kit::test::gifDeclaring(6000, 6000, 2, 16, 16), 0, 0, 0},
        {"a 16000 x 16000 screen", kit::test::gifDeclaring(16000, 16000, 1), 0, 0, 0},
        {"a 16 x 16 screen with a 6000 x 4500 frame", kit::test::gifDeclaring(16, 16, 1, 6000, 4500), 0, 0, 0},
    };
    const std::string url = picBaseURL() + "art/tpl/1001.png";
    const double urlScale = kit::ImageDownloader::scaleForUrl(url);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& cache = kit::ImageCache::shared();
        cache.storeSharedBytes(nullptr, std::make_shared<const std::vector<std::uint8_t>>(c.bytes.begin(), c.bytes.end()), cache.keyForUrl(url));
        cache.waitForDiskWritesForTesting();
        const kit::GifFrameReader::Work before = kit::GifFrameReader::work();
        Inputs in;
        in.json = "[0, 0, 400, 100]";
        auto maker = open(in);
        ASSERT_TRUE(maker->isPush());
        EXPECT_EQ(kit::GifFrameReader::work().canvasPixels - before.canvasPixels, c.canvasPixels);
        EXPECT_LE(kit::GifFrameReader::work().frames - before.frames, 1);
        const std::size_t album = albumFileCount();
        if (c.width == 0) {
            EXPECT_FALSE(maker->templateImage());
            EXPECT_EQ(maker->templateSize(), kit::Size {});
            EXPECT_EQ(maker->duelImageView()->image(), kit::Image::named("loading2.png"));
            ASSERT_TRUE(kit::driver::tap(*maker->saveButton()));
            auto shown = hudTexts(*maker->view());
            EXPECT_NE(std::find(shown.begin(), shown.end(), EditViewController::templateMissingMessage), shown.end());
            kit::waitForGlobalQueueIdle();
            kit::RunLoop::main().advance(2);
            EXPECT_EQ(albumFileCount(), album);
        } else {
            ASSERT_TRUE(maker->templateImage());
            EXPECT_EQ(maker->duelImageView()->image(), maker->templateImage());
            EXPECT_EQ(maker->templateImage()->pixelWidth(), 750) << "the view's pixels, not the file's";
            EXPECT_EQ(maker->templateSize(), (kit::Size {c.width / urlScale, c.height / urlScale}));
            // The caption's rectangle is in the file's pixels: 400 of them across.
            EXPECT_NEAR(maker->titleLabel()->width(), 375.0 * 400 / c.width, 1e-6);
            ASSERT_TRUE(kit::driver::tap(*maker->saveButton()));
            auto result = waitForResult();
            ASSERT_TRUE(result);
            ASSERT_TRUE(result->shareImage);
            EXPECT_EQ(result->shareImage->pixelWidth(), 750);
            EXPECT_EQ(result->shareImage->pixelHeight(), static_cast<int>(std::lround(750.0 * c.height / c.width)));
            const std::uint32_t left = kit::test::pixelAt(result->shareImage->bitmap(), 100, 300);
            const std::uint32_t right = kit::test::pixelAt(result->shareImage->bitmap(), 650, 300);
            EXPECT_GT((left >> 16) & 0xFF, 0xF0u) << std::hex << left;
            EXPECT_GT(right & 0xFF, 0xF0u) << std::hex << right;
            EXPECT_EQ(albumFileCount(), album + 1);
        }
        kit::ImageDownloader::shared().resetForTesting();
        cache.resetForTesting();
        nav.reset();
        window.reset();
    }
}

// A template cut short cannot be saved (the save reads every frame), so it is refused when it
// arrives, first frame readable or not; so is a picture of another kind served as an animated
// template whose header declares more than a template's size, before it is decoded.
TEST_F(SaveFlowTest, AnimatedTemplateCutShortOrTooLargeIsRefused)
{
    auto frames = picture(20, 20, 3)->frames();
    auto gif = kit::GifEncoder::encode(frames, std::vector<double>(frames.size(), 0.1), 0);
    ASSERT_TRUE(gif);
    // The shortest start of the file whose first frame reads whole.
    std::size_t firstFrameEnds = 0;
    for (std::size_t n = 1; n < gif->size() && !firstFrameEnds; ++n) {
        const std::string cut = gif->substr(0, n);
        if (auto reader = kit::GifFrameReader::open(cut); reader && (*reader)->next().value_or(false))
            firstFrameEnds = n;
    }
    ASSERT_GT(firstFrameEnds, 0u);
    auto png = kit::PngCodec::encode(kit::Bitmap::make(EditViewController::maxTemplateSide + 52, 4));
    ASSERT_TRUE(png);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut inside its first frame", gif->substr(0, firstFrameEnds - 1)},
        {"cut after its first frame", gif->substr(0, firstFrameEnds)},
        {"without its last byte", gif->substr(0, gif->size() - 1)},
        {"a wide PNG served as the animation", *png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRefusedOnArrival(c.bytes);
    }
}

// The bytes of an animated template are walked (every block of the file) and their first frame
// read on a worker: the download's ending takes nothing on the main thread, and the template is
// taken only once the worker's answer comes back on the main loop.
TEST_F(SaveFlowTest, AnimatedTemplateIsCheckedOffTheMainThread)
{
    auto frames = picture(15, 10, 2)->frames(); // 30 x 20 pixels
    auto gif = kit::GifEncoder::encode(frames, std::vector<double>(frames.size(), 0.1), 0);
    ASSERT_TRUE(gif);
    makeStack();
    auto maker = std::make_shared<EditViewController>();
    maker->imageUrlStr = "art/anim/2003.gif";
    maker->is_gif = true;
    nav->pushViewController(maker, false);
    maker->view();
    ASSERT_FALSE(maker->isPush());
    kit::ImageDownloadResult arrived;
    arrived.bytes = std::make_shared<const std::vector<std::uint8_t>>(gif->begin(), gif->end());
    maker->downloadDidComplete(arrived);
    EXPECT_FALSE(maker->isPush());
    EXPECT_FALSE(maker->templateBytes());
    EXPECT_EQ(maker->templateSize(), kit::Size {});
    maker->saveClick();
    EXPECT_FALSE(maker->isSaving());
    EXPECT_TRUE(hudTexts(*maker->view()).empty()) << "a template still being checked is not missing";

    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return maker->isPush(); }, 10));
    EXPECT_EQ(maker->templateBytes(), arrived.bytes);
    const double scale = kit::ImageDownloader::scaleForUrl(picBaseURL() + maker->imageUrlStr);
    EXPECT_EQ(maker->templateSize(), (kit::Size {30 / scale, 20 / scale}));
    ASSERT_TRUE(maker->stillImage());
    EXPECT_EQ(maker->duelImageView()->image(), maker->stillImage());
}

TEST_F(SaveFlowTest, SaveBeforeTheDownloadEndsDoesNothing)
{
    makeStack();
    auto maker = std::make_shared<EditViewController>();
    maker->imageUrlStr = "art/tpl/1.png";
    nav->pushViewController(maker, false);
    maker->view();
    EXPECT_FALSE(maker->isPush());
    maker->saveClick();
    EXPECT_FALSE(maker->isSaving());
    EXPECT_TRUE(hudTexts(*maker->view()).empty());
}

// The album refuses the picture: "保存失败", the note says only what was kept, and the made
// list has the picture all the same.
TEST_F(SaveFlowTest, AlbumFailureIsReported)
{
    auto album = kit::PhotoLibrary::shared().savedPhotosAlbumPath();
    std::filesystem::create_directories(album.parent_path());
    std::ofstream(album) << "a file where the album folder should be";

    auto maker = open({}, picture(320, 320));
    ASSERT_TRUE(kit::driver::tap(*maker->saveButton()));
    kit::RunLoop::main().runUntil([&] { return std::dynamic_pointer_cast<SaveAndShareViewController>(nav->topViewController()) != nullptr; }, 20);
    auto shown = hudTexts(*window);
    EXPECT_NE(std::find(shown.begin(), shown.end(), MadePictureSaver::failureMessage), shown.end());
    auto result = std::dynamic_pointer_cast<SaveAndShareViewController>(nav->topViewController());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->savedToAlbum);
    EXPECT_EQ(result->noteLabel()->text(), SaveAndShareViewController::savedToMadeListNote);
    EXPECT_EQ(madeRowCount(), 1u);
}

// An animated template: every frame captioned, the template's pixel size and delays, endless.
TEST_F(SaveFlowTest, AnimatedTemplateSavesAGifWithTheCaptionOnEveryFrame)
{
    Inputs in;
    in.gif = true;
    in.json = "[12, 178, 228, 230]";
    in.style = 2;
    auto source = picture(120, 120, 6);
    auto maker = open(in, source);
    ASSERT_TRUE(kit::driver::tap(*maker->saveButton()));
    auto result = waitForResult();
    ASSERT_TRUE(result);
    auto bytes = kit::ImageCache::shared().bytesFromDisk(result->imageLocalName);
    ASSERT_TRUE(bytes);
    auto gif = kit::AnimatedGif::decode(std::string(bytes->begin(), bytes->end()), 1);
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->frames().size(), 6u);
    EXPECT_EQ(gif->loopCount(), 0);
    EXPECT_FLOAT_EQ(result->heightAndWidthRatio, 1.0f);
    for (std::size_t i = 0; i < 6; ++i) {
        const kit::Bitmap& f = gif->frames()[i];
        EXPECT_EQ(f.width, 240);
        EXPECT_NEAR(gif->delays()[i], 0.1, 1e-9);
        // White fill and black outline inside the caption rectangle; the template's own shade
        // everywhere above it.
        int white = 0, black = 0;
        for (int y = 178; y < 230; ++y) {
            for (int x = 12; x < 228; ++x) {
                std::uint32_t p = kit::test::pixelAt(f, x, y);
                int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                white += r > 220 && g > 220 && b > 220;
                black += r < 60 && g < 60 && b < 60;
            }
        }
        EXPECT_GT(white, 100) << "frame " << i;
        EXPECT_GT(black, 20) << "frame " << i;
        for (int y = 0; y < 170; y += 7)
            for (int x = 0; x < 240; x += 7)
                ASSERT_EQ(kit::test::pixelAt(f, x, y) & 0xFFFFFF, kit::test::pixelAt(source->frames()[i], x, y) & 0xFFFFFF) << x << "," << y;
    }
}

// An animated template's caption is laid out at the template frame's pixel size, whatever the
// screen's: one 480 x 480 template and caption saved on the 375-point screen at @2 and at @3
// write the same bytes, and no frame is composed whole (only the caption's patch of each).
TEST_F(SaveFlowTest, AnimatedSaveWritesTheSameBytesAtEveryScreenScale)
{
    auto frames = picture(240, 240, 5)->frames(); // 480 x 480 pixels
    auto gif = kit::GifEncoder::encode(frames, std::vector<double>(frames.size(), 0.1), 0);
    ASSERT_TRUE(gif);
    std::vector<std::string> written;
    for (const char* profile : {"375x667", "375x667-zoomed"}) {
        SCOPED_TRACE(profile);
        useProfile(profile);
        Inputs in;
        in.gif = in.playTag = true;
        in.json = "[40, 380, 440, 460]";
        in.style = 3;
        auto maker = open(in, kit::AnimatedGif::decode(*gif, kit::Screen::main().scale()), *gif);
        ASSERT_TRUE(maker->stillImage());
        const std::uint64_t wholeBefore = MadePictureRendering::wholeFrameComposites();
        const std::uint64_t onMainBefore = MadePictureRendering::captionPixelsMadeOnMainThread();
        ASSERT_TRUE(kit::driver::tap(*maker->saveButton()));
        auto result = waitForResult();
        ASSERT_TRUE(result);
        EXPECT_EQ(MadePictureRendering::wholeFrameComposites(), wholeBefore) << "only the caption's patch of each frame is composed";
        EXPECT_EQ(MadePictureRendering::captionPixelsMadeOnMainThread(), onMainBefore) << "the caption's pixels are made on the worker";
        auto bytes = kit::ImageCache::shared().bytesFromDisk(result->imageLocalName);
        ASSERT_TRUE(bytes);
        written.emplace_back(bytes->begin(), bytes->end());
        auto made = kit::AnimatedGif::decode(written.back(), 1);
        ASSERT_TRUE(made);
        ASSERT_EQ(made->frames().size(), 5u);
        EXPECT_EQ(made->pixelWidth(), 480);
        // The caption (white with a black outline) inside its rectangle; the template's own
        // pixels above it.
        const kit::Bitmap& f = made->frames()[2];
        int white = 0, black = 0;
        for (int y = 380; y < 460; ++y)
            for (int x = 40; x < 440; ++x) {
                const std::uint32_t p = kit::test::pixelAt(f, x, y);
                const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                white += r > 220 && g > 220 && b > 220;
                black += r < 60 && g < 60 && b < 60;
            }
        EXPECT_GT(white, 200);
        EXPECT_GT(black, 50);
        const std::uint32_t made20 = kit::test::pixelAt(f, 20, 20), source20 = kit::test::pixelAt(frames[2], 20, 20);
        for (int shift : {0, 8, 16}) // the made GIF's palette is within a few levels of the frame's colours
            EXPECT_NEAR(static_cast<int>((made20 >> shift) & 0xFF), static_cast<int>((source20 >> shift) & 0xFF), 8) << shift;
        nav.reset();
        window.reset();
        kit::RunLoop::main().advance(1);
    }
    ASSERT_EQ(written.size(), 2u);
    EXPECT_TRUE(written[0] == written[1]) << "the same bytes at @2 and at @3";
}

// The save of an animated template reads its GIF bytes one frame at a time and keeps none of
// them: the result screen is given the written bytes' first frame as a still no larger than its
// picture view draws it, and plays the stored file; the key is the whole first frame's.
TEST_F(SaveFlowTest, AnimatedSaveHandsTheResultScreenItsStoredFileToPlay)
{
    auto frames = picture(200, 200, 6)->frames(); // 400 x 400 pixels
    auto gif = kit::GifEncoder::encode(frames, std::vector<double>(frames.size(), 0.1), 0);
    ASSERT_TRUE(gif);
    Inputs in;
    in.gif = true;
    in.json = "[12, 178, 228, 230]";
    auto maker = open(in, kit::AnimatedGif::decode(*gif, 2), *gif);
    ASSERT_TRUE(kit::driver::tap(*maker->saveButton()));
    auto result = waitForResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->noteLabel()->text(), SaveAndShareViewController::savedNote);

    auto bytes = kit::ImageCache::shared().bytesFromDisk(result->imageLocalName);
    ASSERT_TRUE(bytes);
    auto written = kit::AnimatedGif::decode(std::string(bytes->begin(), bytes->end()), 2);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->frames().size(), 6u);
    EXPECT_EQ(written->pixelWidth(), 400);

    const kit::Size fit = SaveAndShareViewController::pictureViewPixels();
    ASSERT_LT(fit.height, 400) << "the view is smaller than the picture";
    // A still of the first frame at the view's size, shared as the stored animation.
    const auto& shown = result->shareImage;
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->isAnimated());
    EXPECT_TRUE(result->sharesAnimation);
    EXPECT_LE(shown->pixelHeight(), fit.height);
    EXPECT_GE(shown->pixelHeight(), fit.height - 1);
    EXPECT_NEAR(shown->size().width, written->size().width, 0.5) << "the same size in points";
    EXPECT_EQ(kit::test::pixelAt(shown->bitmap(), 20, 20) & 0xFFFFFF, kit::test::pixelAt(written->frames()[0], 40, 40) & 0xFFFFFF);

    // The picture view plays the cache's file at its own pixels: the written frames made smaller,
    // in order, at their delays.
    EXPECT_EQ(result->animationFile, kit::ImageCache::shared().diskPathForKey(result->imageLocalName));
    EXPECT_EQ(result->pictureView()->image(), shown) << "the still shows until the first frame is ready";
    kit::AnimationPlayback* playback = result->pictureView()->playback();
    ASSERT_TRUE(playback);
    playback->frame(kit::Clock::now());
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return playback->frame(kit::Clock::now()) && !playback->isDecoding(); }, 20));
    const int side = static_cast<int>(std::lround(result->pictureView()->height() * kit::Screen::main().scale()));
    EXPECT_EQ(playback->pixelHeight(), side);
    EXPECT_EQ(playback->pixelWidth(), side);
    EXPECT_EQ(playback->frameCount(), 6u);
    EXPECT_EQ(playback->loopCount(), 0);
    for (std::size_t i = 0; i < 8; ++i) {
        const kit::ImagePtr frame = playback->frame(kit::Clock::now());
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->bitmap().pixels == kit::shrinkBitmap(written->frames()[i % 6], side, side).pixels) << i;
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !playback->isDecoding(); }, 20));
        kit::Clock::advanceManual(written->delays()[i % 6]);
    }
    EXPECT_EQ(result->imageLocalName, PictureKey::make(written, ".png"));
    // The still does not stand for the key's picture: a look-up finds none in memory and decodes
    // the file whole.
    EXPECT_FALSE(kit::ImageCache::shared().imageFromMemory(result->imageLocalName));

    // The album holds the very bytes of the cache's file, and the file the job wrote them to
    // first is gone once both have theirs.
    std::vector<std::filesystem::path> inAlbum;
    for (const auto& entry : std::filesystem::directory_iterator(kit::PhotoLibrary::shared().savedPhotosAlbumPath()))
        inAlbum.push_back(entry.path());
    ASSERT_EQ(inAlbum.size(), 1u);
    EXPECT_EQ(inAlbum[0].extension(), ".gif");
    auto albumBytes = kit::readFile(inAlbum[0]);
    ASSERT_TRUE(albumBytes);
    EXPECT_TRUE(*albumBytes == std::string(bytes->begin(), bytes->end()));
    kit::ImageCache::shared().waitForDiskWritesForTesting();
    EXPECT_TRUE(kit::RunLoop::main().runUntil([] {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kit::Paths::caches()))
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                return false;
        return true;
    }, 5)) << "the job's own file is removed";
}

// A store that fails says so: "保存失败", no made-list row for a picture that is not there, and a
// note that says only what was kept; when nothing was kept there is no result screen and the
// maker can save again.
TEST_F(SaveFlowTest, AFailedStoreIsReportedAndLeavesNoRow)
{
    enum class Refused { MadeList, PictureFile, AlbumAndMadeList };
    for (const Refused refused : {Refused::MadeList, Refused::PictureFile, Refused::AlbumAndMadeList}) {
        SCOPED_TRACE(static_cast<int>(refused));
        auto maker = open({}, picture(320, 100 + 20 * static_cast<int>(refused)));
        kit::ImageCache::shared().waitForDiskWritesForTesting();
        auto& store = SQLiteManager::shareSQLiteManager();
        const std::size_t rows = madeRowCount();
        if (refused != Refused::PictureFile) {
            // A full database: every new row is refused.
            ASSERT_TRUE(store.openDatabase());
            ASSERT_TRUE(store.getDB()->execute("CREATE TRIGGER full BEFORE INSERT ON madeTable BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
            store.closeDatabase();
        }
        const auto cacheFolder = kit::ImageCache::shared().diskDirectory();
        if (refused == Refused::PictureFile) {
            std::filesystem::remove_all(cacheFolder);
            std::ofstream(cacheFolder) << "a file where the cache folder should be";
        }
        const auto album = kit::PhotoLibrary::shared().savedPhotosAlbumPath();
        if (refused == Refused::AlbumAndMadeList) {
            std::filesystem::remove_all(album);
            std::filesystem::create_directories(album.parent_path());
            std::ofstream(album) << "a file where the album folder should be";
        }
        std::size_t notified = 0;
        kit::NotificationCenter::defaultCenter().addObserver(this, Notifications::updateEmojiKeyBoardMadeData, [&](const kit::Notification&) { ++notified; });

        ASSERT_TRUE(kit::driver::tap(*maker->saveButton()));
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !maker->isSaving(); }, 20));
        kit::RunLoop::main().advance(1);
        auto shown = hudTexts(*window);
        EXPECT_NE(std::find(shown.begin(), shown.end(), MadePictureSaver::failureMessage), shown.end());
        EXPECT_EQ(madeRowCount(), rows);
        EXPECT_EQ(notified, 0u) << "the made list did not change";
        auto result = std::dynamic_pointer_cast<SaveAndShareViewController>(nav->topViewController());
        if (refused == Refused::AlbumAndMadeList) {
            EXPECT_FALSE(result) << "nothing was kept";
            EXPECT_EQ(nav->topViewController(), maker);
        } else {
            ASSERT_TRUE(result);
            EXPECT_TRUE(result->savedToAlbum);
            EXPECT_FALSE(result->savedToMadeList);
            EXPECT_EQ(result->noteLabel()->text(), SaveAndShareViewController::savedToAlbumNote);
        }

        kit::NotificationCenter::defaultCenter().removeObserver(this);
        kit::RunLoop::main().advance(3); // the message goes
        std::error_code ec;
        if (refused == Refused::PictureFile)
            std::filesystem::remove(cacheFolder, ec);
        if (refused == Refused::AlbumAndMadeList)
            std::filesystem::remove(album, ec);
        if (refused != Refused::PictureFile) {
            ASSERT_TRUE(store.openDatabase());
            ASSERT_TRUE(store.getDB()->execute("DROP TRIGGER full"));
            store.closeDatabase();
        }
    }
}
