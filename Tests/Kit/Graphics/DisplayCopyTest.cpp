#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/DisplayCopies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

using namespace kit;

namespace {

// A picture as photographs go: smooth gradients, stripes a few pixels wide and hard-edged
// blocks, shifted by `seed` so frames differ.
Bitmap detailedBitmap(int width, int height, int seed)
{
    Bitmap b = Bitmap::make(width, height);
    for (int y = 0; y < height; ++y) {
        auto* px = reinterpret_cast<std::uint32_t*>(b.row(y));
        for (int x = 0; x < width; ++x) {
            std::uint32_t r = static_cast<std::uint32_t>((x * 255) / width + seed * 40) & 0xFF;
            std::uint32_t g = static_cast<std::uint32_t>((y * 255) / height);
            std::uint32_t bl = ((x / 12 + y / 16) % 2) ? 230 : 20; // stripes
            if (((x + seed * 97) / 125 + y / 100) % 3 == 0)
                r = g = 255; // blocks
            px[x] = 0xFF000000u | r << 16 | g << 8 | bl;
        }
    }
    return b;
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Channel by channel over the device pixels of `area` (points at scale 2).
Difference compare(const Bitmap& a, const Bitmap& b, const Rect& area)
{
    Difference d;
    long total = 0, count = 0;
    const int x0 = std::max(0, static_cast<int>(area.minX() * 2)), x1 = std::min(a.width, static_cast<int>(area.maxX() * 2));
    const int y0 = std::max(0, static_cast<int>(area.minY() * 2)), y1 = std::min(a.height, static_cast<int>(area.maxY() * 2));
    for (int y = y0; y < y1; ++y) {
        for (int i = x0 * 4; i < x1 * 4; ++i) {
            int diff = std::abs(static_cast<int>(a.row(y)[i]) - static_cast<int>(b.row(y)[i]));
            d.largest = std::max(d.largest, diff);
            total += diff;
            ++count;
        }
    }
    d.mean = count ? static_cast<double>(total) / static_cast<double>(count) : 0;
    return d;
}

// One paint of `image` into `dest` on a 300 x 300-point canvas at scale 2, from display copies
// when `landed` is given.
Bitmap paintAt(const Image& image, const Rect& dest, std::size_t frame, const std::function<void()>& landed)
{
    Bitmap target = Bitmap::make(600, 600);
    Canvas canvas(target, 2);
    canvas.fill(Color::white());
    if (landed)
        canvas.useDisplayCopies(landed);
    canvas.drawImage(image, dest, 1.0, frame);
    return target;
}

void settleWorkers()
{
    waitForGlobalQueueIdle();
    RunLoop::main().runPending();
}

} // namespace

class DisplayCopyTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().bindToCurrentThread(); }
    void TearDown() override { settleWorkers(); }
};

TEST_F(DisplayCopyTest, MadeOnTheWorkersThenDrawnOnTheMainThreadLookingTheSame)
{
    auto image = Image::make(detailedBitmap(1000, 800, 0));
    // 241 x 193 points at scale 2: 482 x 386 device pixels.
    const Rect dest {10.5, 20.5, 241, 193};
    const Bitmap reference = paintAt(*image, dest, 0, nullptr);
    int landed = 0;
    auto onLanded = [&] { ++landed; };
    const auto before = DisplayCopyStore::counts();

    // The first paint draws the picture itself, cheaply filtered, and only asks for the copy.
    Difference first = compare(paintAt(*image, dest, 0, onLanded), reference, dest);
    EXPECT_LE(first.mean, 12.0);
    EXPECT_EQ(image->displayCopies().copyCount(), 0u);
    settleWorkers();
    auto made = DisplayCopyStore::counts();
    EXPECT_EQ(made.madeOnWorkers, before.madeOnWorkers + 1);
    EXPECT_EQ(made.madeOnMainThread, before.madeOnMainThread);
    EXPECT_EQ(landed, 1);
    ASSERT_EQ(image->displayCopies().copyCount(), 1u);
    EXPECT_EQ(image->displayCopies().copyBytes(), 482u * 386u * 4u);

    // Later paints draw the copy, within a small tolerance of the picture drawn directly.
    for (int paint = 0; paint < 3; ++paint) {
        Difference d = compare(paintAt(*image, dest, 0, onLanded), reference, dest);
        EXPECT_LE(d.mean, 2.0) << paint;
        EXPECT_LE(d.largest, 96) << paint;
    }
    settleWorkers();
    auto after = DisplayCopyStore::counts();
    EXPECT_EQ(after.drawnFromCopies, made.drawnFromCopies + 3);
    EXPECT_EQ(after.madeOnWorkers, made.madeOnWorkers); // made once
    EXPECT_EQ(landed, 1);

    // Moved by a fraction of a pixel (a drag) it still draws the copy, as close to the picture
    // drawn directly within 2 % on average (the copy is filtered twice at a fraction of a pixel).
    const Rect moved = dest.offsetBy(0.3, -0.7);
    Difference d = compare(paintAt(*image, moved, 0, onLanded), paintAt(*image, moved, 0, nullptr), moved);
    EXPECT_LE(d.mean, 5.0);
    EXPECT_EQ(DisplayCopyStore::counts().drawnFromCopies, after.drawnFromCopies + 1);
}

TEST_F(DisplayCopyTest, ZoomedInSmallAndNearlyFullSizePicturesAreDrawnFromTheirOwnPixels)
{
    struct Case {
        int sourceWidth, sourceHeight, width, height;
        bool copied;
    } cases[] = {
        {1000, 1000, 482, 482, true},
        {1000, 1000, 200, 200, true},
        {1000, 1000, 707, 707, true},
        {1000, 1000, 750, 750, true}, // three quarters: the good filter averages from here on
        {200, 200, 150, 150, true},
        {320, 240, 240, 200, true}, // shrunk by a quarter on one side only
        {1000, 1000, 751, 751, false}, // less: the filter reads four pixels, as cheap as a copy
        {300, 300, 240, 240, false},
        {1000, 1000, 1928, 1928, false}, // zoomed in: every source pixel is seen
        {1000, 1000, 1200, 400, false}, // stretched wider than the picture
        {100, 100, 40, 40, false}, // small pictures are cheap to draw as they are
        {1000, 1000, 0, 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayCopyStore::worthACopy(c.sourceWidth, c.sourceHeight, c.width, c.height), c.copied)
            << c.sourceWidth << "x" << c.sourceHeight << " at " << c.width << "x" << c.height;

    // A copy never stands in for a larger size (it would blur), only for one up to an eighth smaller.
    EXPECT_TRUE(DisplayCopyStore::fits(482, 386, 482, 386));
    EXPECT_TRUE(DisplayCopyStore::fits(482, 386, 440, 350));
    EXPECT_FALSE(DisplayCopyStore::fits(482, 386, 483, 386));
    EXPECT_FALSE(DisplayCopyStore::fits(482, 386, 300, 240));

    // Drawn zoomed in (a 1000-pixel picture over 1200 device pixels): no copy is asked for.
    auto image = Image::make(detailedBitmap(1000, 800, 1));
    int landed = 0;
    const auto before = DisplayCopyStore::counts();
    paintAt(*image, {0, 0, 600, 480}, 0, [&] { ++landed; });
    settleWorkers();
    EXPECT_EQ(DisplayCopyStore::counts().madeOnWorkers, before.madeOnWorkers);
    EXPECT_EQ(landed, 0);
    EXPECT_EQ(image->displayCopies().copyCount(), 0u);
}

TEST_F(DisplayCopyTest, EveryFrameOfAnAnimatedPictureHasItsCopy)
{
    std::vector<Bitmap> frames;
    for (int f = 0; f < 3; ++f)
        frames.push_back(detailedBitmap(600, 600, f + 1));
    auto image = Image::makeAnimated(std::move(frames), {0.1, 0.1, 0.1});
    const Rect dest {5, 5, 100, 100};
    int landed = 0;
    paintAt(*image, dest, 1, [&] { ++landed; });
    settleWorkers();
    ASSERT_EQ(landed, 1);
    EXPECT_EQ(image->displayCopies().copyBytes(), 3u * 200u * 200u * 4u);
    for (std::size_t frame = 0; frame < 3; ++frame) {
        const auto before = DisplayCopyStore::counts();
        Difference own = compare(paintAt(*image, dest, frame, [] {}), paintAt(*image, dest, frame, nullptr), dest);
        EXPECT_EQ(DisplayCopyStore::counts().drawnFromCopies, before.drawnFromCopies + 1);
        EXPECT_LE(own.mean, 2.0) << frame;
        // A wrong frame would be far off: the frames differ enough to tell.
        Difference other = compare(paintAt(*image, dest, frame, [] {}), paintAt(*image, dest, (frame + 1) % 3, nullptr), dest);
        EXPECT_GT(other.mean, 10.0) << frame;
    }
}

TEST_F(DisplayCopyTest, CopiesStayBoundedAndGoWithThePicture)
{
    auto image = Image::make(detailedBitmap(1000, 1000, 2));
    const std::size_t sourceBytes = image->bitmap().pixels.size();
    int landed = 0;
    // Three sizes one after another (a grid cell, the viewer's page, a pinch between them).
    for (double side : {100.0, 241.0, 170.0}) {
        paintAt(*image, {0, 0, side, side}, 0, [&] { ++landed; });
        settleWorkers();
        EXPECT_LE(image->displayCopies().copyCount(), static_cast<std::size_t>(DisplayCopyStore::kMaxCopies));
        EXPECT_LE(image->displayCopies().copyBytes() * 2, sourceBytes);
    }
    EXPECT_EQ(landed, 3);
    // The size drawn last is kept, and drawn from.
    const auto before = DisplayCopyStore::counts();
    paintAt(*image, {0, 0, 170, 170}, 0, [&] { ++landed; });
    EXPECT_EQ(DisplayCopyStore::counts().drawnFromCopies, before.drawnFromCopies + 1);

    // A picture dropped while its copy is asked for: nothing lands, nothing is painted again.
    auto dropped = Image::make(detailedBitmap(800, 800, 3));
    std::weak_ptr<Image> gone = dropped;
    paintAt(*dropped, {0, 0, 100, 100}, 0, [&] { ++landed; });
    dropped.reset();
    settleWorkers();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(landed, 3);
}
