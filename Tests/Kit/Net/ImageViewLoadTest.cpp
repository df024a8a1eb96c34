#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/ImageCatalog.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/Graphics/PngCodec.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/CollectionView.h"
#include "Kit/UI/Lists/CollectionViewCell.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Views/Window.h"
#include "Server/SampleServer.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>

using namespace kit;
using mirel::server::Misbehaviour;
using mirel::server::SampleServer;
using mirel::server::StoredPicture;

namespace {

std::uint32_t colourOf(int row)
{
    return 0xFF000000u | static_cast<std::uint32_t>((row * 2654435761u) >> 8 & 0xFFFFFFu);
}

std::string viewPng(int width, int height, std::uint32_t colour)
{
    return *PngCodec::encode(test::makeBitmap(width, height, [&](int, int) { return colour; }));
}

ImagePtr placeholder()
{
    return Image::make(test::makeBitmap(2, 2, [](int, int) { return 0xFF808080u; }));
}

class ImageViewLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.recordRequests(); // the tests count what reached the server
        ASSERT_GT(server.start(0), 0);
    }
    std::string url(const std::string& picturePath) { return server.pictureBase() + picturePath; }
    void serve(const std::string& picturePath, std::string bytes)
    {
        server.community().storePicture(picturePath, StoredPicture {std::move(bytes), "image/png"});
    }
    void settle(double seconds = 0.1)
    {
        RunLoop::main().runUntil([] { return false; }, seconds);
    }
    // Runs the loop until every load has ended and said so: nothing on the network or waiting
    // for a transfer, the worker pool (decoding, the disk store) idle and nothing left to run,
    // twice in a row a loop turn apart (a transfer posts its completion just after it stops
    // counting as active). Whatever a dropped load would have reported has come by then.
    void settleLoads()
    {
        for (int round = 0; round < 2; ++round) {
            int quietChecks = 0;
            ASSERT_TRUE(RunLoop::main().runUntil([&] {
                const bool quiet = ImageDownloader::shared().activeCount() == 0 && ImageDownloader::shared().queuedCount() == 0
                    && !RunLoop::main().runPending();
                quietChecks = quiet ? quietChecks + 1 : 0;
                return quietChecks >= 2;
            }, 10));
            waitForGlobalQueueIdle();
        }
    }

    // Loads the picture at `picturePath` into `view` and waits for its completion's result.
    ImageDownloadResult loadInto(ImageView& view, const std::string& picturePath)
    {
        std::optional<ImageDownloadResult> result;
        view.setImageWithUrl(url(picturePath), holder, [&](const ImageDownloadResult& r) { result = r; });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 20));
        return result.value_or(ImageDownloadResult {});
    }

    test::TemporaryHome home;
    SampleServer server;
    ImagePtr holder = placeholder();
};

TEST_F(ImageViewLoadTest, ALaterLoadWinsAndTheEarlierResultIsDropped)
{
    serve("v/slow.png", viewPng(10, 10, 0xFFFF0000u));
    serve("v/fast.png", viewPng(12, 12, 0xFF00FF00u));
    server.setMisbehaviourForTesting("/pic/v/slow.png", Misbehaviour {.delaySeconds = 0.3});
    auto view = std::make_shared<ImageView>(Rect {0, 0, 50, 50});
    int slowCalls = 0;
    std::vector<ImageDownloadResult> fast;
    view->setImageWithUrl(url("v/slow.png"), holder, [&](const ImageDownloadResult&) { ++slowCalls; });
    EXPECT_EQ(view->image(), holder);
    view->setImageWithUrl(url("v/fast.png"), holder, [&](const ImageDownloadResult& r) { fast.push_back(r); });
    EXPECT_EQ(view->imageUrl(), url("v/fast.png"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !fast.empty(); }, 5));
    settleLoads(); // the slow load has ended too
    EXPECT_EQ(slowCalls, 0);
    ASSERT_EQ(fast.size(), 1u);
    ASSERT_TRUE(fast[0].succeeded()) << fast[0].error;
    EXPECT_EQ(view->image(), fast[0].image);
    EXPECT_EQ(test::pixelAt(view->image()->bitmap(), 0, 0), 0xFF00FF00u);

    // A failed load keeps the placeholder and reports once.
    std::vector<ImageDownloadResult> missing;
    view->setImageWithUrl(url("v/none.png"), holder, [&](const ImageDownloadResult& r) { missing.push_back(r); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !missing.empty(); }, 5));
    settleLoads();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_FALSE(missing[0].succeeded());
    EXPECT_EQ(missing[0].url, url("v/none.png"));
    EXPECT_EQ(view->image(), holder);

    // A view that goes while its load is under way hears nothing more, and nothing breaks.
    int goneCalls = 0;
    view->setImageWithUrl(url("v/slow.png"), holder, [&](const ImageDownloadResult&) { ++goneCalls; });
    view.reset();
    settleLoads();
    EXPECT_EQ(goneCalls, 0);
}

// Cells ask for their picture at every layout pass: asking again for the address already on its
// way neither restarts nor repeats the transfer.
TEST_F(ImageViewLoadTest, AskingAgainForTheSameAddressKeepsTheLoadUnderWay)
{
    serve("v/once.png", test::plainPng(10, 10, 0xFF00FFFFu));
    server.setMisbehaviourForTesting("/pic/v/once.png", Misbehaviour {.delaySeconds = 0.2});
    auto view = std::make_shared<ImageView>(Rect {0, 0, 50, 50});
    std::vector<int> calls;
    for (int pass = 0; pass < 5; ++pass) {
        view->setImageWithUrl(url("v/once.png"), holder, [&calls, pass](const ImageDownloadResult& r) {
            EXPECT_TRUE(r.succeeded()) << r.error;
            calls.push_back(pass);
        });
        // The first ask is on the server (which holds its reply back) before the next ones.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !server.requestsTo("/pic/v/once.png").empty(); }, 5));
        RunLoop::main().runPending();
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !calls.empty(); }, 5));
    settleLoads();
    EXPECT_EQ(calls, std::vector<int> {4});
    EXPECT_EQ(server.requestsTo("/pic/v/once.png").size(), 1u);
    EXPECT_EQ(test::pixelAt(view->image()->bitmap(), 0, 0), 0xFF00FFFFu);
}

TEST_F(ImageViewLoadTest, CachedPicturesShowAtOnceWithoutTheNetwork)
{
    serve("v/a.png", viewPng(20, 20, 0xFF0000FFu));
    auto first = std::make_shared<ImageView>(Rect {0, 0, 50, 50});
    bool loaded = false;
    first->setImageWithUrl(url("v/a.png"), holder, [&](const ImageDownloadResult& r) { loaded = r.succeeded(); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return loaded; }, 5));
    ImageCache::shared().waitForDiskWritesForTesting();
    server.clearRequests();

    // From memory at once, with the completion run before the call returns; then, after the
    // memory entry is dropped (as the viewer does), from the disk copy a moment later.
    for (bool dropMemory : {false, true}) {
        if (dropMemory)
            ImageCache::shared().removeImageFromMemory(ImageCache::keyForUrl(url("v/a.png")));
        auto second = std::make_shared<ImageView>(Rect {0, 0, 50, 50});
        int calls = 0;
        second->setImageWithUrl(url("v/a.png"), holder, [&](const ImageDownloadResult& r) {
            ++calls;
            EXPECT_TRUE(r.fromCache);
        });
        EXPECT_EQ(calls, dropMemory ? 0 : 1);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return calls > 0; }, 5)) << dropMemory;
        settleLoads();
        EXPECT_EQ(calls, 1) << dropMemory;
        ASSERT_NE(second->image(), holder) << dropMemory;
        EXPECT_EQ(test::pixelAt(second->image()->bitmap(), 0, 0), 0xFF0000FFu);
    }
    // The disk hit went back into memory.
    EXPECT_NE(ImageCache::shared().imageFromMemory(url("v/a.png")), nullptr);
    EXPECT_TRUE(server.requests().empty());

    // A made picture's key is served by the cache.
    const std::string madeKey = "FEDCBA9876543210FEDCBA9876543210.png";
    auto made = Image::make(test::makeBitmap(6, 6, [](int, int) { return 0xFFFFFF00u; }), 2);
    auto bytes = viewPng(6, 6, 0xFFFFFF00u);
    ImageCache::shared().storeImage(made, {bytes.begin(), bytes.end()}, madeKey);
    auto view = std::make_shared<ImageView>(Rect {0, 0, 50, 50});
    view->setImageWithUrl(madeKey, holder);
    EXPECT_EQ(view->image(), made);
}

TEST_F(ImageViewLoadTest, KeysThatAreNotAddressesAreNeverOpenedOrFetched)
{
    // A real picture file under the very name a caller passes: it must not be read from there.
    auto file = home.path() / "lure.png";
    {
        std::ofstream out(file, std::ios::binary);
        out << viewPng(4, 4, 0xFFFF00FFu);
    }
    const std::vector<std::string> keys = {
        file.string(),
        "file://" + file.string(),
        "ftp://127.0.0.1:" + std::to_string(server.port()) + "/pic/v/a.png",
        "NOTSTORED.png",
        "",
    };
    for (const auto& key : keys) {
        auto view = std::make_shared<ImageView>(Rect {0, 0, 50, 50});
        std::vector<ImageDownloadResult> results;
        view->setImageWithUrl(key, holder, [&](const ImageDownloadResult& r) { results.push_back(r); });
        EXPECT_TRUE(results.empty()) << key; // errors come later, never inside the call
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !results.empty(); }, 5)) << key;
        settleLoads();
        ASSERT_EQ(results.size(), 1u) << key;
        EXPECT_FALSE(results[0].succeeded()) << key;
        EXPECT_FALSE(results[0].error.empty()) << key;
        EXPECT_EQ(view->image(), holder) << key;
    }
    EXPECT_TRUE(server.requests().empty());
}

// The cell of a picture grid: one image view that loads its row's address whenever the grid
// hands the cell a row, as the app's grids do.
class PictureCell : public CollectionViewCell {
public:
    explicit PictureCell(const Rect& frame)
        : CollectionViewCell(frame)
    {
        imageView = std::make_shared<ImageView>(Rect {0, 0, 80, 80});
        contentView()->addSubview(imageView);
    }
    int row = -1;
    std::shared_ptr<ImageView> imageView;
};

class PictureGrid : public CollectionViewDataSource {
public:
    std::function<std::string(int)> urlOf;
    ImagePtr holder;
    std::size_t numberOfSectionsInCollectionView(CollectionView&) override { return 1; }
    std::size_t numberOfItemsInSection(CollectionView&, std::size_t) override { return 200; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override
    {
        auto cell = std::static_pointer_cast<PictureCell>(cv.dequeueReusableCell("cell", ip));
        cell->row = static_cast<int>(ip.row);
        cell->imageView->setImageWithUrl(urlOf(cell->row), holder);
        return cell;
    }
};

TEST_F(ImageViewLoadTest, AGridScrolledFastLoadsEachVisibleAddressOnceAndShowsNoStalePicture)
{
    for (int row = 0; row < 200; ++row) {
        std::string path = "grid/" + std::to_string(row) + ".png";
        serve(path, viewPng(40, 40, colourOf(row)));
        // Slow enough that loads are still under way when their cells are reused.
        server.setMisbehaviourForTesting("/pic/" + path, Misbehaviour {.delaySeconds = 0.05});
    }
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto flow = std::make_shared<CollectionViewFlowLayout>();
    flow->itemSize = {80, 80};
    auto grid = std::make_shared<CollectionView>(Rect {0, 0, 375, 667}, flow);
    grid->registerClass<PictureCell>("cell");
    auto source = std::make_shared<PictureGrid>();
    source->holder = holder;
    source->urlOf = [this](int row) { return url("grid/" + std::to_string(row) + ".png"); };
    grid->setDataSource(source);
    window->addSubview(grid);
    grid->layoutIfNeeded();

    // A fling down the grid, a step per turn of the loop, without waiting for the network.
    for (double y = 0; y <= 3600; y += 240) {
        grid->setContentOffset({0, y});
        grid->layoutIfNeeded();
        RunLoop::main().runPending();
    }

    auto visible = [&] {
        std::vector<std::shared_ptr<PictureCell>> cells;
        for (auto& cell : grid->visibleCells())
            cells.push_back(std::static_pointer_cast<PictureCell>(cell));
        return cells;
    };
    auto showsOwnRow = [&](const std::shared_ptr<PictureCell>& cell) {
        auto image = cell->imageView->image();
        return image && image != holder && test::pixelAt(image->bitmap(), 0, 0) == colourOf(cell->row);
    };
    ASSERT_FALSE(visible().empty());
    ASSERT_TRUE(RunLoop::main().runUntil([&] {
        auto cells = visible();
        return std::all_of(cells.begin(), cells.end(), showsOwnRow);
    }, 10));
    // Whatever was still on its way when its cell moved on arrives meanwhile; none of it shows.
    settleLoads();

    std::map<std::string, int> fetched;
    for (const auto& request : server.requests())
        ++fetched[request.path];
    for (const auto& [path, times] : fetched)
        EXPECT_EQ(times, 1) << path;
    for (const auto& cell : visible()) {
        EXPECT_TRUE(showsOwnRow(cell)) << "row " << cell->row;
        EXPECT_EQ(cell->imageView->imageUrl(), url("grid/" + std::to_string(cell->row) + ".png"));
        EXPECT_EQ(fetched["/pic/grid/" + std::to_string(cell->row) + ".png"], 1) << "row " << cell->row;
    }
}

} // namespace

namespace {

// A GIF of a few bytes whose frames each cost its whole (large) screen once decoded.
std::string screenFilling(int side, int frames)
{
    auto le = [](int v) { return std::string {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    std::string gif = "GIF89a" + le(side) + le(side) + std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    for (int i = 0; i < frames; ++i)
        gif += std::string("\x2C", 1) + le(0) + le(0) + le(1) + le(1) + std::string("\x00\x02\x02\x44\x01\x00", 6);
    return gif + ";";
}

// A cell pays for what it can show: a picture far larger than it arrives at a reduced size (a
// JPEG or a PNG read row by row at 1/8, an animation as its first frame fitted to it), while
// the viewer still gets every picture whole, and the cell's reduced copy never stands in for
// the whole one.
TEST_F(ImageViewLoadTest, ACellDecodesWithinABudgetFittedToItsSize)
{
    serve("big/bomb.gif", screenFilling(1800, 6));   // 6 frames of 1800 x 1800 in 100 bytes
    serve("big/wide.png", viewPng(2400, 1800, 0xFF2040A0u));
    serve("big/photo.jpg", *JpegCodec::encode(test::makeBitmap(2400, 1800, [](int x, int) { return x < 1200 ? 0xFFFF0000u : 0xFF0000FFu; }), 90));
    serve("big/small.gif", screenFilling(120, 3));
    auto load = [&](const std::string& path, bool cell) {
        auto view = std::make_shared<ImageView>(Rect {0, 0, 100, 100});
        if (!cell)
            view->setDecodesForItsSize(false); // a view is fitted to its size unless told
        std::optional<ImageDownloadResult> result;
        view->setImageWithUrl(url(path), holder, [&](const ImageDownloadResult& r) { result = r; });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 20)) << path;
        return std::make_pair(view, result.value_or(ImageDownloadResult {}));
    };
    struct Case {
        const char* path;
        bool cellGetsIt;
        int cellLongestSide; // 0: the whole picture
    } cases[] = {
        {"big/bomb.gif", true, 200}, // 100 points at 2x
        // Read at 1/8 (300 x 225), then made the least that covers the cell's 200-pixel square.
        {"big/wide.png", true, 267},
        {"big/photo.jpg", true, 267},
        {"big/small.gif", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto [cell, inCell] = load(c.path, true);
        EXPECT_EQ(inCell.succeeded(), c.cellGetsIt) << inCell.error;
        if (!c.cellGetsIt) {
            EXPECT_EQ(cell->image(), holder);
        } else if (c.cellLongestSide) {
            EXPECT_EQ(std::max(inCell.image->pixelWidth(), inCell.image->pixelHeight()), c.cellLongestSide);
            EXPECT_EQ(ImageCache::shared().imageFromMemory(ImageCache::keyForUrl(url(c.path))), nullptr);
        }
        // The viewer's load of the same address, now on disk: the whole picture.
        auto [viewer, whole] = load(c.path, false);
        ASSERT_TRUE(whole.succeeded()) << whole.error;
        auto declared = ImageDecoder::declaredPixelSize(server.community().picture(c.path)->bytes);
        EXPECT_EQ(whole.image->pixelWidth(), static_cast<int>(declared->width));
        ImageCache::shared().clearMemory();
    }
}

// A progressive JPEG and an interlaced PNG larger than a cell's frame limit show in the cell,
// read reduced; a file that cannot be shown ends the load with its error and the placeholder
// stays. Shown again (the cell's memory entry dropped, as cells drop theirs), each is decoded
// from the disk store: a file the cache holds is fetched once, whatever its decode gave.
TEST_F(ImageViewLoadTest, ACellShowsProgressiveAndInterlacedPicturesAndFetchesEachFileOnce)
{
    const Bitmap photo = test::photoLikeFrame(2400, 1800, 4);
    struct Case {
        const char* path;
        std::string bytes;
        bool shows;
    } cases[] = {
        {"p/progressive.jpg", test::progressiveJpeg(photo), true},
        {"p/interlaced.png", test::interlacedPng(photo), true},
        {"p/liar.png", test::pictureDeclaring(viewPng(8, 8, 0xFF2040A0u), 6000, 6000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        serve(c.path, c.bytes);
        for (int shown = 0; shown < 3; ++shown) {
            auto cell = std::make_shared<ImageView>(Rect {0, 0, 100, 100});
            std::optional<ImageDownloadResult> result;
            cell->setImageWithUrl(url(c.path), holder, [&](const ImageDownloadResult& r) { result = r; });
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 20));
            EXPECT_EQ(result->fromCache, shown > 0);
            EXPECT_EQ(result->succeeded(), c.shows) << result->error;
            if (c.shows) {
                EXPECT_EQ(result->file().data(), c.bytes);
                EXPECT_TRUE(result->reduced);
                EXPECT_EQ(cell->image(), result->image);
                // Its 1/8 step, 300 x 225, made the least that covers the cell's 200-pixel square.
                EXPECT_EQ(std::max(result->image->pixelWidth(), result->image->pixelHeight()), 267);
                EXPECT_EQ(std::min(result->image->pixelWidth(), result->image->pixelHeight()), 200);
            } else {
                EXPECT_FALSE(result->error.empty());
                EXPECT_TRUE(result->file().empty()) << "nothing to act on";
                EXPECT_EQ(cell->image(), holder);
            }
            ImageCache::shared().waitForDiskWritesForTesting();
            ImageCache::shared().removeImageFromMemory(ImageCache::keyForUrl(url(c.path)));
        }
        settleLoads();
        EXPECT_EQ(server.requestsTo("/pic/" + std::string(c.path)).size(), 1u);
    }
}

// A cell scrolled back is shown its reduced picture from memory at once. Only a view whose owner
// acts on the file (the send panel's preview) is handed the file's bytes with it, a moment later;
// a plain cell's completion runs at once with none. A view forgetting what its load kept in
// memory (the viewer's page, the panel's preview) leaves the pictures kept for other sizes.
TEST_F(ImageViewLoadTest, AReducedPictureFromMemoryHandsTheFileOnlyToAViewThatActsOnIt)
{
    const std::string bytes = test::progressiveJpeg(test::photoLikeFrame(2400, 1800, 4));
    serve("m/photo.jpg", bytes);
    const std::string key = ImageCache::keyForUrl(url("m/photo.jpg"));
    auto load = [&](ImageView& view) { return loadInto(view, "m/photo.jpg"); };
    auto first = std::make_shared<ImageView>(Rect {0, 0, 100, 100});
    const ImageDownloadResult shown = load(*first);
    ASSERT_TRUE(shown.succeeded()) << shown.error;
    ASSERT_TRUE(shown.reduced);
    ImageCache::shared().waitForDiskWritesForTesting();

    for (bool handsFile : {false, true}) {
        SCOPED_TRACE(handsFile ? "a view that hands the file on" : "a plain cell");
        auto cell = std::make_shared<ImageView>(Rect {0, 0, 100, 100});
        cell->setHandsFileBytes(handsFile);
        std::optional<ImageDownloadResult> result;
        cell->setImageWithUrl(url("m/photo.jpg"), holder, [&](const ImageDownloadResult& r) { result = r; });
        EXPECT_EQ(cell->image(), shown.image) << "shown at once, from memory";
        EXPECT_EQ(result.has_value(), !handsFile);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 20));
        settleLoads();
        EXPECT_TRUE(result->reduced);
        EXPECT_EQ(result->image, shown.image) << "nothing decoded again";
        EXPECT_EQ(result->file().data(), handsFile ? bytes : std::string()) << "the file only when it is acted on";
        EXPECT_EQ(cell->image(), shown.image);
    }

    // A larger view's load, then forgotten: the cells' picture stays, the larger one goes.
    auto page = std::make_shared<ImageView>(Rect {0, 0, 300, 300});
    const ImageDownloadResult large = load(*page);
    ASSERT_TRUE(large.succeeded()) << large.error;
    ASSERT_NE(large.image, shown.image);
    const double scale = ImageCatalog::shared().defaultScale();
    const Size cellPixels {100 * scale, 100 * scale};
    const Size pagePixels {300 * scale, 300 * scale};
    EXPECT_EQ(ImageCache::shared().pictureFromMemory(key, pagePixels).image, large.image);
    page->forgetLoadFromMemory();
    EXPECT_EQ(ImageCache::shared().pictureFromMemory(key, pagePixels).image, nullptr);
    EXPECT_EQ(ImageCache::shared().pictureFromMemory(key, cellPixels).image, shown.image);
    settleLoads();
    EXPECT_EQ(server.requestsTo("/pic/m/photo.jpg").size(), 1u) << "fetched once";
}

// A picture small enough to be read whole for a cell is kept in memory under its address; a
// larger view shown that same picture from memory (the viewer's page over the grid) kept nothing
// there, so forgetting its load leaves the cells' picture where they find it again.
TEST_F(ImageViewLoadTest, ForgettingALoadShownFromMemoryLeavesTheCellsPicture)
{
    serve("m/small.jpg", test::plainJpeg(300, 300, 0x3366AA));
    const std::string key = ImageCache::keyForUrl(url("m/small.jpg"));
    auto load = [&](ImageView& view) { return loadInto(view, "m/small.jpg"); };
    auto cell = std::make_shared<ImageView>(Rect {0, 0, 100, 100});
    const ImageDownloadResult shown = load(*cell);
    ASSERT_TRUE(shown.succeeded()) << shown.error;
    ASSERT_FALSE(shown.reduced) << "read whole";
    ASSERT_EQ(ImageCache::shared().imageFromMemory(key), shown.image);

    auto page = std::make_shared<ImageView>(Rect {0, 0, 300, 300});
    const ImageDownloadResult large = load(*page);
    ASSERT_TRUE(large.succeeded()) << large.error;
    EXPECT_EQ(large.image, shown.image) << "from memory";
    page->forgetLoadFromMemory();
    EXPECT_EQ(ImageCache::shared().imageFromMemory(key), shown.image) << "the cells' picture stays";

    // A load that did keep its picture (read from the disk store) is forgotten.
    ImageCache::shared().waitForDiskWritesForTesting();
    ImageCache::shared().clearMemory();
    auto other = std::make_shared<ImageView>(Rect {0, 0, 300, 300});
    const ImageDownloadResult read = load(*other);
    ASSERT_TRUE(read.succeeded()) << read.error;
    ASSERT_EQ(ImageCache::shared().imageFromMemory(key), read.image);
    other->forgetLoadFromMemory();
    EXPECT_FALSE(ImageCache::shared().imageFromMemory(key));
    settleLoads();
}

// A GIF a view's budget cannot hold whole arrives as its first frame, then plays from the file's
// bytes a frame at a time at the view's pixels, only while it is looked at; the result hands on
// the whole file, never the stand-in. Another picture or load ends the playback; a small GIF
// plays from its file as well, and a JPEG read smaller plays nothing.
TEST_F(ImageViewLoadTest, AGifOverAViewsBudgetPlaysFromItsFileAFrameAtATime)
{
    const std::string clip = test::ordinaryGif(480, 480, 0xFF0000, 0x0000FF, 200);
    serve("p/clip.gif", clip);
    serve("p/small.gif", screenFilling(120, 3));
    serve("p/photo.jpg", *JpegCodec::encode(test::makeBitmap(2400, 1800, [](int, int) { return 0xFF336699u; }), 90));
    auto load = [&](ImageView& view, const std::string& path) {
        std::optional<ImageDownloadResult> result;
        view.setImageWithUrl(url(path), holder, [&](const ImageDownloadResult& r) { result = r; });
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return result.has_value(); }, 20)) << path;
        return result.value_or(ImageDownloadResult {});
    };
    for (bool fromDisk : {false, true}) {
        SCOPED_TRACE(fromDisk ? "from the disk store" : "from the network");
        ImageView cell(Rect {0, 0, 100, 100});
        const ImageDownloadResult r = load(cell, "p/clip.gif");
        ASSERT_TRUE(r.image) << r.error;
        EXPECT_TRUE(r.reduced);
        EXPECT_EQ(r.file().data(), clip) << "the whole file, not the stand-in";
        AnimationPlayback* playback = cell.playback();
        ASSERT_NE(playback, nullptr);
        settleLoads();
        EXPECT_EQ(playback->framesDecoded(), 0u) << "nothing decoded before the view is looked at";
        Clock::useManual();
        std::set<long long> positions;
        // Past the frames a one-frame budget would let a reader compose (a 480 x 480 canvas
        // fits 104 times in it): the whole animation plays, not its first hundred frames.
        for (int step = 0; step < 130; ++step) {
            cell.displayedFrame(Clock::now());
            ASSERT_TRUE(RunLoop::main().runUntil([&] { return !playback->isDecoding(); }, 10));
            positions.insert(playback->position());
            Clock::advanceManual(0.1);
        }
        Clock::useReal();
        EXPECT_GE(*positions.rbegin(), 120) << "it plays";
        EXPECT_FALSE(playback->isDamaged());
        EXPECT_EQ(playback->frameCount(), 200u);
        EXPECT_LE(playback->framesHeld(), 2u);
        // At the cell's pixels (100 points at the screen's scale), not the file's 480.
        EXPECT_LE(std::max(playback->pixelWidth(), playback->pixelHeight()), static_cast<int>(std::ceil(100 * ImageCatalog::shared().defaultScale())));
        cell.setImage(holder);
        EXPECT_EQ(cell.playback(), nullptr) << "another picture ends it";
        // What plays is told by what it read: the clip's 200 frames, then the small GIF's 3 (a
        // playback's address says nothing, as a new one may take the freed one's place).
        auto look = [&] {
            cell.displayedFrame(Clock::now());
            EXPECT_TRUE(RunLoop::main().runUntil([&] { return !cell.playback()->isDecoding(); }, 10));
        };
        load(cell, "p/clip.gif");
        ASSERT_NE(cell.playback(), nullptr);
        look();
        ASSERT_EQ(cell.playback()->frameCount(), 200u);
        load(cell, "p/small.gif");
        ASSERT_NE(cell.playback(), nullptr) << "a GIF the view could hold whole plays from its file too";
        EXPECT_EQ(cell.playback()->framesDecoded(), 0u) << "another load ends the one before: a new playback";
        look();
        EXPECT_EQ(cell.playback()->frameCount(), 3u) << "it plays the small GIF";
        EXPECT_FALSE(cell.image()->isAnimated()) << "its first frame stands in";
        const ImageDownloadResult photo = load(cell, "p/photo.jpg");
        EXPECT_TRUE(photo.reduced);
        EXPECT_EQ(cell.playback(), nullptr);
        ImageCache::shared().clearMemory();
    }
}

// Promise: the app's decoded pixels stay within one budget whatever a page holds; a view over it
// waits or shows less, never more. A page of large GIFs (the budget made small, so the files can
// be): every cell shows its first frame, the cells with room play, the others keep their first
// frame until a cell that played goes and gives its room back.
TEST_F(ImageViewLoadTest, APageOfLargeGifsIsHeldToThePixelBudget)
{
    constexpr int kCells = 24, kSide = 640;
    const std::string clip = test::ordinaryGif(kSide, kSide, 0xFF0000, 0x0000FF, 7);
    PixelBudget& budget = PixelBudget::shared();
    const std::size_t capacity = budget.capacity();
    // A cell of 100 points composes at twice its pixels: about a megabyte a playing cell with
    // its two frames, so four or five fit in the held half.
    const std::size_t small = std::size_t {10} << 20;
    budget.setCapacity(small);
    budget.resetPeak();
    std::vector<std::unique_ptr<ImageView>> cells;
    std::vector<std::optional<ImageDownloadResult>> results(kCells);
    for (int i = 0; i < kCells; ++i) {
        const std::string path = "page/clip" + std::to_string(i) + ".gif";
        serve(path, clip);
        cells.push_back(std::make_unique<ImageView>(Rect {0, 0, 100, 100}));
        cells.back()->setImageWithUrl(url(path), holder, [&results, i](const ImageDownloadResult& r) { results[static_cast<size_t>(i)] = r; });
    }
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return std::ranges::all_of(results, [](auto& r) { return r.has_value(); }); }, 60));
    for (int i = 0; i < kCells; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        const ImageDownloadResult& r = *results[static_cast<size_t>(i)];
        ASSERT_TRUE(r.image) << r.error;
        EXPECT_TRUE(r.reduced) << "its first frame alone";
        EXPECT_EQ(cells[static_cast<size_t>(i)]->image(), r.image);
        const Bitmap& first = r.image->bitmap();
        EXPECT_LE(std::max(first.width, first.height), 100 * ImageCatalog::shared().defaultScale());
        EXPECT_EQ(test::pixelAt(first, first.width / 4, first.height / 2), 0xFFFF0000u);
        EXPECT_EQ(test::pixelAt(first, first.width * 3 / 4, first.height / 2), 0xFF0000FFu);
        ASSERT_NE(cells[static_cast<size_t>(i)]->playback(), nullptr);
    }

    // The page looked at for a while, as the screen paints it.
    Clock::useManual();
    auto look = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            for (auto& cell : cells)
                cell->displayedFrame(Clock::now());
            do
                waitForGlobalQueueIdle();
            while (RunLoop::main().runPending());
            Clock::advanceManual(0.05);
        }
    };
    auto count = [&](auto&& test) { return std::ranges::count_if(cells, [&](auto& cell) { return test(*cell->playback()); }); };
    look(1.5);
    const auto waiting = count([](AnimationPlayback& p) { return p.isWaitingForRoom(); });
    EXPECT_GT(waiting, 0) << "the page is over the budget";
    EXPECT_LT(waiting, kCells) << "some have room";
    EXPECT_EQ(count([](AnimationPlayback& p) { return !p.isWaitingForRoom() && p.framesDecoded() == 0; }), 0) << "the ones with room play";
    EXPECT_GT(count([](AnimationPlayback& p) { return p.position() > 0; }), 0);
    for (auto& cell : cells) {
        if (cell->playback()->isWaitingForRoom()) {
            EXPECT_EQ(cell->displayedFrame(Clock::now()).first, cell->image().get()) << "its first frame stays";
        }
    }
    EXPECT_LE(budget.held(), small / 2);
    EXPECT_LE(budget.peak(), small);

    // The cells that played scroll away: the waiting ones get their room and play.
    std::erase_if(cells, [](auto& cell) { return !cell->playback()->isWaitingForRoom(); });
    look(1.5);
    EXPECT_GT(count([](AnimationPlayback& p) { return p.position() > 0; }), 0);
    EXPECT_LE(budget.peak(), small);
    cells.clear();
    Clock::useReal();
    waitForGlobalQueueIdle(); // a decode under way keeps its canvas until it ends
    EXPECT_EQ(budget.held(), 0u) << "every hold is given back with its view";
    budget.setCapacity(capacity);
}

} // namespace
