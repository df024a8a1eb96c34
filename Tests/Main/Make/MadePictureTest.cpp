#include "Kit/Core/Files.h"
#include "Kit/Graphics/AnimatedGif.h"
#include "Kit/Graphics/AttributedString.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/ImageScaling.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Graphics/TextLayout.h"
#include "Main/Make/MadePicture.h"
#include "Main/Store/PictureKey.h"
#include "Support/PictureSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

using namespace mirel;
using kit::test::makeBitmap;
using kit::test::pixelAt;
namespace render = mirel::MadePictureRendering;

namespace {

constexpr std::uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;

kit::Bitmap solid(int w, int h, std::uint32_t color)
{
    return makeBitmap(w, h, [color](int, int) { return color; });
}

// An overlay of `w` x `h` pixels at scale 2: transparent, with a white bar across its lower
// quarter (where a caption stands).
kit::ImagePtr captionOverlay(int w, int h)
{
    return kit::Image::make(makeBitmap(w, h, [h](int, int y) { return y >= h * 3 / 4 ? white : 0u; }), 2);
}

std::uint32_t rgb(const kit::Bitmap& b, int x, int y) { return pixelAt(b, x, y) | 0xFF000000; }

kit::SharedBytes shared(std::string_view bytes) { return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()); }

// A caption job on an animated template of 11 photo-like frames of 90 x 60 pixels with holes
// that come and go, uneven delays, and a caption with soft edges (premultiplied alpha from 0 to
// 255) over part of the frame.
render::CaptionJob photoTemplateJob()
{
    std::vector<kit::Bitmap> frames;
    for (int t = 0; t < 11; ++t) {
        kit::Bitmap f = kit::test::photoLikeFrame(90, 60, t);
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 90; ++x)
                if ((x / 9 + y / 6 + t) % 5 == 0)
                    kit::test::setPixel(f, x, y, 0);
        frames.push_back(std::move(f));
    }
    const std::vector<double> delays = {0.02, 0.1, 0.3, 0.07, 0.07, 0.07, 0.07, 0.07, 0.07, 0.07, 0.5};
    render::CaptionJob job;
    auto templateGif = kit::GifEncoder::encode(frames, delays, 0);
    if (!templateGif)
        return job;
    job.templatePicture = kit::AnimatedGif::decode(*templateGif, 2);
    job.templateBytes = shared(*templateGif);
    job.animated = true;
    job.displayed = {45, 30};
    job.overlay = kit::Image::make(makeBitmap(90, 60, [](int x, int y) -> std::uint32_t {
        if (y < 40 || x < 10 || x >= 80)
            return 0;
        const std::uint32_t a = static_cast<std::uint32_t>((x * 37 + y * 11) % 256), v = a * 3 / 4;
        return a << 24 | v << 16 | (a / 2) << 8 | v;
    }), 2);
    job.screenScale = 2;
    return job;
}

} // namespace

// Ten frames and one second: ten frames of 0.1 s that loop forever, each at the frame's own
// pixel size, with the overlay stretched over it.
TEST(MadePictureTest, EveryFrameGetsTheOverlayAndTheGifLoopsForever)
{
    std::vector<kit::Bitmap> frames;
    for (int i = 0; i < 10; ++i)
        frames.push_back(solid(200, 200, i % 2 ? red : blue));
    // 200 x 200 pixels delivered as 100 x 100 points at scale 2.
    auto gifImage = kit::Image::makeAnimated(frames, std::vector<double>(10, 0.1), 2, 0);
    auto overlay = captionOverlay(750, 750);

    std::string error;
    auto bytes = render::UIImageAnimatedGIFRepresentationWithOverlay(*gifImage, gifImage->duration(), 0, *overlay, 2, &error);
    ASSERT_TRUE(bytes) << error;
    auto decoded = kit::AnimatedGif::decode(*bytes, 1);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames().size(), 10u);
    EXPECT_EQ(decoded->loopCount(), 0) << "a made GIF loops forever";
    for (std::size_t i = 0; i < 10; ++i) {
        const kit::Bitmap& f = decoded->frames()[i];
        EXPECT_EQ(f.width, 200);
        EXPECT_EQ(f.height, 200);
        EXPECT_NEAR(decoded->delays()[i], 0.1, 1e-9);
        EXPECT_EQ(rgb(f, 100, 40), i % 2 ? red : blue) << "frame " << i;
        EXPECT_EQ(rgb(f, 100, 190), white) << "overlay on frame " << i;
    }
    // A duration of 0 takes the picture's own; the loop count given is the one written.
    auto twice = render::UIImageAnimatedGIFRepresentationWithOverlay(*gifImage, 0, 3, *overlay, 2);
    ASSERT_TRUE(twice);
    auto again = kit::AnimatedGif::decode(*twice, 1);
    EXPECT_NEAR(again->delays()[0], 0.1, 1e-9);
    EXPECT_EQ(again->loopCount(), 3);
    // A still picture has no frames to encode.
    EXPECT_FALSE(render::UIImageAnimatedGIFRepresentationWithOverlay(*kit::Image::make(solid(20, 20, red), 2), 1, 0, *overlay, 2));
}

// The fallback draws decoded frame i under the overlay, not the same source picture every time.
TEST(MadePictureTest, FallbackDrawsEachDecodedFrame)
{
    auto gif = kit::GifEncoder::encode({solid(40, 30, red), solid(40, 30, green), solid(40, 30, blue)}, {0.2, 0.3, 0.5}, 0);
    ASSERT_TRUE(gif);
    auto overlay = captionOverlay(80, 60);
    auto picture = render::animatedGIFWithData(*gif, *overlay, 2);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->frames().size(), 3u);
    EXPECT_EQ(picture->scale(), 2);
    EXPECT_NEAR(picture->duration(), 1.0, 1e-9);
    const std::uint32_t colors[] = {red, green, blue};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(picture->frames()[i].width, 40);
        EXPECT_EQ(rgb(picture->frames()[i], 20, 5), colors[i]) << "frame " << i;
        EXPECT_EQ(rgb(picture->frames()[i], 20, 28), white) << "overlay on frame " << i;
        EXPECT_NEAR(picture->delays()[i], 1.0 / 3, 1e-9) << "duration spread evenly";
    }
    // Frames without delays count 0.1 s each.
    auto quick = kit::GifEncoder::encode({solid(8, 8, red), solid(8, 8, green)}, {0, 0}, 0);
    EXPECT_NEAR(render::animatedGIFWithData(*quick, *overlay, 2)->duration(), 0.2, 1e-9);

    EXPECT_FALSE(render::animatedGIFWithData("", *overlay, 2));
    EXPECT_FALSE(render::animatedGIFWithData("GIF89a truncated", *overlay, 2));
}

TEST(MadePictureTest, RenderMakesThePictureItsBytesAndItsKey)
{
    // A still template: the displayed size at screen scale, PNG bytes, the view's ratio.
    render::CaptionJob still;
    still.templatePicture = kit::Image::make(solid(400, 200, blue), 2);
    still.displayed = {320, 160};
    still.overlay = captionOverlay(640, 320);
    still.screenScale = 2;
    auto made = render::render(still);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->picture->pixelWidth(), 640);
    EXPECT_EQ(made->picture->pixelHeight(), 320);
    EXPECT_FLOAT_EQ(made->heightAndWidthRatio, 0.5f);
    auto png = kit::PngCodec::decode(made->bytes);
    ASSERT_TRUE(png);
    EXPECT_EQ(rgb((*png)->bitmap(), 320, 300), white);
    EXPECT_EQ(rgb((*png)->bitmap(), 320, 10), blue);
    EXPECT_EQ(made->key, PictureKey::make(made->picture, ".png"));
    EXPECT_TRUE(made->key.ends_with(".png"));
    // The same job twice gives the same key (one made-list row).
    EXPECT_EQ(render::render(still)->key, made->key);

    // An animated template whose GIF has a single frame arrives as a still picture: the
    // encoder gives nothing, the fallback makes a one-frame GIF from the bytes.
    auto oneFrame = kit::GifEncoder::encode({solid(60, 60, green)}, {0.5}, 0);
    render::CaptionJob single;
    single.templatePicture = kit::AnimatedGif::decode(*oneFrame, 2);
    ASSERT_FALSE(single.templatePicture->isAnimated());
    single.templateBytes = shared(*oneFrame);
    single.animated = true;
    single.displayed = {375, 375};
    single.overlay = captionOverlay(750, 750);
    auto gifMade = render::render(single);
    ASSERT_TRUE(gifMade);
    EXPECT_TRUE(gifMade->bytes.starts_with("GIF89a"));
    auto back = kit::AnimatedGif::decode(gifMade->bytes, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frames().size(), 1u);
    EXPECT_EQ(rgb(back->bitmap(), 30, 5), green);
    EXPECT_EQ(rgb(back->bitmap(), 30, 55), white);

    // Nothing to draw on: nothing made.
    render::CaptionJob empty;
    empty.overlay = captionOverlay(10, 10);
    std::string error;
    EXPECT_FALSE(render::render(empty, &error));
    EXPECT_FALSE(error.empty());
    // Animated bytes that cannot be read, with a still picture: nothing made either.
    single.templateBytes = shared("not a picture");
    EXPECT_FALSE(render::render(single));
}

// The saved animation is made frame by frame and none of its frames is kept: the picture handed
// to the result screen is the written bytes' first frame as a still, and the key is that frame's;
// the caption job on GIF bytes writes the same bytes as the job on the decoded picture.
TEST(MadePictureTest, FrameByFrameSaveGivesTheFirstFrameTheBytesHold)
{
    const render::CaptionJob job = photoTemplateJob();
    ASSERT_TRUE(job.templatePicture);
    const std::string bytesOfTemplate(kit::bytesView(job.templateBytes));
    const std::string* templateGif = &bytesOfTemplate;
    auto made = render::render(job);
    ASSERT_TRUE(made);
    auto decoded = kit::AnimatedGif::decode(made->bytes, 2);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->frames().size(), 11u);
    EXPECT_TRUE(made->animated);
    EXPECT_FALSE(made->wholePicture()) << "a still does not stand for the animation";
    ASSERT_FALSE(made->picture->isAnimated());
    EXPECT_TRUE(made->picture->bitmap().pixels == decoded->frames()[0].pixels);
    EXPECT_EQ(made->picture->scale(), decoded->scale());
    EXPECT_EQ(decoded->loopCount(), 0);
    EXPECT_EQ(made->key, PictureKey::make(decoded, ".png"));
    // Each delay is written in hundredths of a second.
    EXPECT_NEAR(decoded->duration(), job.templatePicture->duration(), 0.005 * 11);

    const std::uint64_t wholeBefore = render::wholeFrameComposites();
    auto direct = render::captionGifData(*templateGif, *job.overlay, 0);
    ASSERT_TRUE(direct) << direct.error();
    EXPECT_TRUE(*direct == made->bytes);
    EXPECT_EQ(render::wholeFrameComposites(), wholeBefore) << "an overlay of the frame's size composes only its patch";
    // An overlay of another size is stretched over a copy of every frame.
    auto stretched = render::captionGifData(*templateGif, *kit::Image::make(kit::Bitmap::make(180, 120), 4), 0);
    ASSERT_TRUE(stretched);
    EXPECT_EQ(render::wholeFrameComposites(), wholeBefore + 11);
    auto fromPicture = render::UIImageAnimatedGIFRepresentationWithOverlay(*job.templatePicture, 0, 0, *job.overlay, 2);
    ASSERT_TRUE(fromPicture);
    EXPECT_TRUE(*fromPicture == made->bytes) << "the same bytes from the decoded picture";

    // From the bytes alone, kept within 30 pixels' height (a result screen's view): the first
    // frame made smaller, the same size in points, the whole first frame's key.
    render::CaptionJob small = job;
    small.templatePicture = nullptr;
    small.shownPixels = {1e9, 30};
    auto reduced = render::render(small);
    ASSERT_TRUE(reduced);
    EXPECT_TRUE(reduced->bytes == made->bytes);
    EXPECT_EQ(reduced->key, made->key);
    EXPECT_FLOAT_EQ(reduced->heightAndWidthRatio, made->heightAndWidthRatio);
    ASSERT_FALSE(reduced->picture->isAnimated());
    EXPECT_EQ(reduced->picture->pixelWidth(), 45);
    EXPECT_EQ(reduced->picture->pixelHeight(), 30);
    EXPECT_NEAR(reduced->picture->size().width, decoded->size().width, 1e-9);
    EXPECT_TRUE(reduced->picture->bitmap().pixels == kit::shrinkBitmap(decoded->frames()[0], 45, 30).pixels);
    std::string streamed;
    auto written = render::captionGifData(*templateGif, *job.overlay, 0, [&](std::string_view bytes) { streamed += bytes; });
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->empty());
    EXPECT_TRUE(streamed == made->bytes);

    EXPECT_FALSE(render::captionGifData("", *job.overlay, 0));
    EXPECT_FALSE(render::captionGifData(templateGif->substr(0, templateGif->size() / 2), *job.overlay, 0));
}

// Written to a file as it is made, the animation is held nowhere: the file holds the bytes the
// job makes in memory, and the picture is the file's first frame read back and made smaller to
// what a view of 40 pixels' height shows; the key is the whole first frame's.
TEST(MadePictureTest, FrameByFrameSaveToAFileKeepsOnlyItsFirstFrame)
{
    render::CaptionJob job = photoTemplateJob();
    ASSERT_TRUE(job.templatePicture);
    auto inMemory = render::captionGifData(kit::bytesView(job.templateBytes), *job.overlay, 0);
    ASSERT_TRUE(inMemory);
    job.templatePicture = nullptr;
    job.shownPixels = {1e9, 40};
    job.bytesFile = std::filesystem::temp_directory_path() / ("made-picture-test-" + std::to_string(::getpid()) + ".gif");
    auto made = render::render(job);
    ASSERT_TRUE(made);
    auto bytes = kit::readFile(made->file);
    std::error_code ec;
    std::filesystem::remove(job.bytesFile, ec);
    EXPECT_EQ(made->file, job.bytesFile);
    EXPECT_TRUE(made->bytes.empty());
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(*bytes == *inMemory) << "the file holds the job's own bytes";
    auto decoded = kit::AnimatedGif::decode(*bytes, 2);
    ASSERT_TRUE(decoded);

    const kit::Image& shown = *made->picture;
    EXPECT_TRUE(made->animated);
    EXPECT_FALSE(made->wholePicture());
    ASSERT_FALSE(shown.isAnimated());
    EXPECT_EQ(shown.pixelWidth(), 60);
    EXPECT_EQ(shown.pixelHeight(), 40);
    EXPECT_NEAR(shown.size().width, decoded->size().width, 1e-9);
    EXPECT_TRUE(shown.bitmap().pixels == kit::shrinkBitmap(decoded->frames()[0], 60, 40).pixels);
    EXPECT_EQ(made->key, PictureKey::make(decoded, ".png"));
}

// A caption recorded at the frame's pixel size makes the same GIF, byte for byte, as the
// caption drawn straight into a bitmap of the whole frame, at a scale and a stretch that are
// not whole numbers; yet of its pixels only its box is made, and none of them on the main
// thread once the job runs on a worker.
TEST(MadePictureTest, RecordedCaptionMakesTheSameGifFromItsBoxAlone)
{
    const int width = 613, height = 409;
    std::vector<kit::Bitmap> frames;
    for (int t = 0; t < 4; ++t)
        frames.push_back(kit::test::photoLikeFrame(width, height, t));
    auto templateGif = kit::GifEncoder::encode(frames, {0.1, 0.1, 0.2, 0.1}, 0);
    ASSERT_TRUE(templateGif);
    // The picture view's points, as the maker shows a template: one scale but for rounding.
    const kit::Size displayed {305.5, 203.7};
    const kit::Rect box {12.5, 150.25, 280, 40}; // where the caption is drawn, in points
    auto draw = [&](kit::Canvas& canvas) {
        canvas.clipToRect(box);
        kit::TextAttributes outlined;
        outlined.font = kit::Font::boldSystem(26);
        outlined.foregroundColor = kit::Color::white();
        outlined.strokeColor = kit::Color::black();
        outlined.strokeWidth = -3.0;
        canvas.drawText(kit::TextLayout(kit::AttributedString("我太难了 ok", outlined)), {box.x() + 30.3, box.y() + 2.6});
    };
    const double scale = width / displayed.width;
    kit::Bitmap whole = kit::Bitmap::make(width, height);
    {
        kit::Canvas canvas(whole, scale);
        canvas.scaleBy(1, height / (displayed.height * scale));
        draw(canvas);
    }
    const auto drawnStraight = kit::Image::make(std::move(whole), scale);

    auto caption = render::captionAtFramePixels(displayed, width, height, draw);
    ASSERT_TRUE(caption);
    const std::uint64_t wholeBefore = render::wholeFrameComposites();
    auto expected = render::captionGifData(*templateGif, *drawnStraight, 0);
    std::string fromWorker;
    std::thread([&] { fromWorker = render::captionGifData(*templateGif, *caption, 0).value_or("failed"); }).join();
    ASSERT_TRUE(expected) << expected.error();
    EXPECT_TRUE(fromWorker == *expected) << "the recorded caption makes other bytes";
    EXPECT_EQ(render::wholeFrameComposites(), wholeBefore);

    // The patch lies within the caption's box in the frame's pixels, and holds every pixel the
    // caption draws there.
    const std::uint64_t onMainBefore = render::captionPixelsMadeOnMainThread();
    const render::CaptionPatch patch = render::captionPatch(*caption);
    ASSERT_TRUE(patch.picture);
    const int boxX0 = static_cast<int>(std::floor(box.x() * scale)), boxX1 = static_cast<int>(std::ceil(box.maxX() * scale));
    const double stretch = height / (displayed.height * scale);
    const int boxY0 = static_cast<int>(std::floor(box.y() * scale * stretch)), boxY1 = static_cast<int>(std::ceil(box.maxY() * scale * stretch));
    EXPECT_GE(patch.x, boxX0);
    EXPECT_GE(patch.y, boxY0);
    EXPECT_LE(patch.x + patch.picture->pixelWidth(), boxX1);
    EXPECT_LE(patch.y + patch.picture->pixelHeight(), boxY1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inPatch = x >= patch.x && y >= patch.y && x < patch.x + patch.picture->pixelWidth() && y < patch.y + patch.picture->pixelHeight();
            const std::uint32_t drawn = kit::test::pixelAt(drawnStraight->bitmap(), x, y);
            ASSERT_EQ(inPatch ? kit::test::pixelAt(patch.picture->bitmap(), x - patch.x, y - patch.y) : 0u, drawn) << x << "," << y;
        }
    // Made here, on the main thread: counted, and no more than the box.
    const std::uint64_t made = render::captionPixelsMadeOnMainThread() - onMainBefore;
    EXPECT_GT(made, 0u);
    EXPECT_LE(made, static_cast<std::uint64_t>(boxX1 - boxX0) * static_cast<std::uint64_t>(boxY1 - boxY0));

    // A caption that draws nothing leaves the frames as they are; one recorded at another size
    // than the frames is stretched over each, the slow way.
    auto blank = render::captionAtFramePixels(displayed, width, height, [](kit::Canvas&) {});
    EXPECT_FALSE(render::captionPatch(*blank).picture);
    auto plain = render::captionGifData(*templateGif, *kit::Image::make(kit::Bitmap::make(width, height), 1), 0);
    EXPECT_TRUE(render::captionGifData(*templateGif, *blank, 0).value_or("") == plain.value_or("x"));
    auto halfSize = render::captionAtFramePixels(displayed, width / 2, height / 2, draw);
    EXPECT_TRUE(render::captionGifData(*templateGif, *halfSize, 0));
    EXPECT_EQ(render::wholeFrameComposites(), wholeBefore + frames.size());
    EXPECT_FALSE(render::captionAtFramePixels({0, 10}, width, height, draw));
    EXPECT_FALSE(render::captionAtFramePixels(displayed, 0, height, draw));
}

// A job given a recorded caption renders as one given the same caption drawn: from GIF bytes
// (its patch), and from a decoded animation without bytes (the caption made whole for it).
TEST(MadePictureTest, RenderTakesARecordedCaption)
{
    render::CaptionJob drawn = photoTemplateJob();
    ASSERT_TRUE(drawn.templatePicture);
    const kit::Bitmap& over = drawn.overlay->bitmap();
    render::CaptionJob recorded = drawn;
    recorded.overlay = nullptr;
    recorded.caption = kit::RecordedDrawing::record(over.width, over.height, 1, [&](kit::Canvas& canvas) {
        canvas.drawImage(*kit::Image::make(kit::Bitmap(over), 1), {0, 0, static_cast<double>(over.width), static_cast<double>(over.height)});
    });
    ASSERT_TRUE(recorded.caption);
    for (bool fromBytes : {true, false}) {
        SCOPED_TRACE(fromBytes ? "from the bytes" : "from the decoded frames");
        render::CaptionJob a = drawn, b = recorded;
        if (!fromBytes)
            a.templateBytes = b.templateBytes = nullptr;
        std::string error;
        auto one = render::render(a, &error);
        ASSERT_TRUE(one) << error;
        auto other = render::render(b, &error);
        ASSERT_TRUE(other) << error;
        EXPECT_EQ(other->key, one->key);
        EXPECT_TRUE(other->bytes == one->bytes);
    }
    render::CaptionJob none = recorded;
    none.caption = nullptr;
    std::string error;
    EXPECT_FALSE(render::render(none, &error));
    EXPECT_FALSE(error.empty());
}
