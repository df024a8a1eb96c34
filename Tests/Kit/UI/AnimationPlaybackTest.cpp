#include "Kit/Core/Clock.h"
#include "Kit/Core/Files.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/AnimationPlayback.h"
#include "Kit/Graphics/GifDecoder.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/PixelBudget.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Views/Renderer.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace kit;

namespace {

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

Bitmap flat(int side, std::uint32_t colour)
{
    Bitmap b = Bitmap::make(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            reinterpret_cast<std::uint32_t*>(b.row(y))[x] = colour;
    return b;
}

std::uint32_t centre(const ImagePtr& image)
{
    if (!image)
        return 0;
    const Bitmap& b = image->bitmap();
    return reinterpret_cast<const std::uint32_t*>(b.row(b.height / 2))[b.width / 2];
}

// Four flat 40-pixel frames: red 0.1 s, green 0.2 s, blue 0.3 s, white 0.1 s.
std::string fourFrames(int loopCount)
{
    std::vector<Bitmap> frames;
    for (std::uint32_t c : {kRed, kGreen, kBlue, kWhite})
        frames.push_back(flat(40, c));
    auto gif = GifEncoder::encode(frames, {0.1, 0.2, 0.3, 0.1}, loopCount);
    EXPECT_TRUE(gif);
    return gif.value_or(std::string());
}

void write(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Until the decode under way (if any) has landed.
void settle(AnimationPlayback& playback)
{
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !playback.isDecoding(); }, 10));
}

} // namespace

class AnimationPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useManual(); }
    void TearDown() override
    {
        waitForGlobalQueueIdle();
        RunLoop::main().runPending();
    }
    std::unique_ptr<AnimationPlayback> open(std::string_view bytes, std::size_t keepBudget = 0)
    {
        write(file, bytes);
        auto opened = AnimationPlayback::open(file, {10, 10}, {.scale = 2, .keepBudgetBytes = keepBudget});
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        return opened ? std::move(*opened) : nullptr;
    }
    test::TemporaryHome home;
    std::filesystem::path file = home.path() / "played.gif";
};

// Played twice through as its loop count says, each frame at its own delay counted from the
// first frame (a frame looked at late does not push the next ones later), made smaller to the
// shown size, decoded only once the frame before it shows, never more than two held; then it
// rests on the last frame and asks for nothing.
TEST_F(AnimationPlaybackTest, PlaysFrameByFrameInOrderWithItsDelaysAndLoops)
{
    auto playback = open(fourFrames(2));
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->framesDecoded(), 0u) << "nothing before it is asked";
    EXPECT_FALSE(playback->frame(Clock::now()));
    settle(*playback);
    EXPECT_EQ(playback->frameCount(), 4u);
    EXPECT_EQ(playback->loopCount(), 2);
    EXPECT_EQ(playback->delays(), (std::vector<double> {0.1, 0.2, 0.3, 0.1}));
    EXPECT_EQ(playback->pixelWidth(), 10);
    EXPECT_EQ(playback->pixelHeight(), 10);

    const double start = Clock::now();
    const std::uint32_t colours[] = {kRed, kGreen, kBlue, kWhite};
    const double delays[] = {0.1, 0.2, 0.3, 0.1};
    double due = start;
    for (int position = 0; position < 8; ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        const ImagePtr frame = playback->frame(Clock::now());
        ASSERT_TRUE(frame);
        EXPECT_EQ(centre(frame), colours[position % 4]);
        EXPECT_EQ(frame->pixelWidth(), 10);
        EXPECT_NEAR(frame->size().width, 20, 1e-9) << "the file's size in points";
        settle(*playback);
        EXPECT_EQ(playback->framesDecoded(), static_cast<std::size_t>(std::min(position + 2, 8))) << "one frame ahead";
        EXPECT_LE(playback->framesHeld(), 2u);
        if (position == 7)
            break;
        due += delays[position % 4];
        EXPECT_NEAR(playback->nextChange(Clock::now()), due, 1e-9);
        // Just before its time nothing moves; a little after it the next frame shows, and the
        // one after keeps its own time.
        Clock::advanceManual(due - Clock::now() - 0.01);
        EXPECT_EQ(centre(playback->frame(Clock::now())), colours[position % 4]);
        Clock::advanceManual(0.03);
    }
    EXPECT_TRUE(std::isinf(playback->nextChange(Clock::now())));
    Clock::advanceManual(5);
    EXPECT_EQ(centre(playback->frame(Clock::now())), kWhite);
    EXPECT_EQ(playback->framesDecoded(), 8u);
    EXPECT_FALSE(playback->isDecoding());
}

// A frame due before its decode has landed shows when it lands (the owner is told to paint);
// one shown long after its time (nobody asked meanwhile) starts the timing afresh from then.
TEST_F(AnimationPlaybackTest, ALateFrameShowsWhenItLandsAndTheTimingPicksUpFromThere)
{
    auto playback = open(fourFrames(0));
    int changes = 0;
    playback->setChanged([&] { ++changes; });
    playback->frame(Clock::now());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return changes == 1; }, 10)) << "the first frame landed";
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return playback->framesDecoded() == 2; }, 10));
    EXPECT_EQ(changes, 1) << "the second frame landed early: no paint for it";

    Clock::advanceManual(0.1);
    EXPECT_EQ(centre(playback->frame(Clock::now())), kGreen);
    EXPECT_TRUE(playback->isDecoding());
    Clock::advanceManual(0.3); // blue is due while it may still be decoding
    settle(*playback);
    EXPECT_EQ(changes, 2) << "landed late: a paint asked for";
    EXPECT_EQ(centre(playback->frame(Clock::now())), kBlue);

    // Off for ten seconds: white shows at once when looked at again, and its 0.1 s count from then.
    settle(*playback);
    Clock::advanceManual(10);
    const double back = Clock::now();
    EXPECT_EQ(centre(playback->frame(back)), kWhite);
    settle(*playback);
    EXPECT_NEAR(playback->nextChange(back), back + 0.1, 1e-9);
}

// The descriptor is kept: the file unlinked, or another put in its place, the animation plays
// on from the file it opened, its next loop read again from the start.
TEST_F(AnimationPlaybackTest, PlaysOnAfterItsFileIsUnlinkedOrReplaced)
{
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "unlinked");
        auto playback = open(fourFrames(0));
        playback->frame(Clock::now());
        settle(*playback);
        if (replaced) {
            const auto other = home.path() / "other.gif";
            write(other, GifEncoder::encode({flat(40, 0xFF123456), flat(40, 0xFF654321)}, {0.1, 0.1}, 0).value());
            std::filesystem::rename(other, file);
        } else {
            std::filesystem::remove(file);
        }
        std::vector<std::uint32_t> seen;
        for (int step = 0; step < 9; ++step) {
            seen.push_back(centre(playback->frame(Clock::now())));
            settle(*playback);
            Clock::advanceManual(0.31);
        }
        EXPECT_EQ(seen, (std::vector<std::uint32_t> {kRed, kGreen, kBlue, kWhite, kRed, kGreen, kBlue, kWhite, kRed}));
        EXPECT_EQ(playback->framesDecoded(), 10u) << "the second loop decoded again";
        EXPECT_FALSE(playback->isDamaged());
    }
}

// An animation whose shown frames fit the budget keeps them after its first loop and decodes
// no more.
TEST_F(AnimationPlaybackTest, ASmallAnimationKeepsItsFramesAfterTheFirstLoop)
{
    auto playback = open(fourFrames(0), 4 * 10 * 10 * 4);
    playback->frame(Clock::now());
    settle(*playback);
    std::vector<std::uint32_t> seen;
    for (int step = 0; step < 10; ++step) {
        seen.push_back(centre(playback->frame(Clock::now())));
        settle(*playback);
        Clock::advanceManual(0.31);
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t> {kRed, kGreen, kBlue, kWhite, kRed, kGreen, kBlue, kWhite, kRed, kGreen}));
    EXPECT_EQ(playback->framesDecoded(), 4u);
    EXPECT_EQ(playback->framesHeld(), 4u);
}

// What a playback keeps is held in the pixel budget before it is made: its canvas, composed at
// twice the shown size, and its two frames; the loop in their place once kept. Refused, it shows
// nothing of its own and decodes nothing until a hold is given back; a file of one frame whose
// still the owner shows is never decoded.
TEST_F(AnimationPlaybackTest, WhatItKeepsIsHeldInThePixelBudgetBeforeItIsMade)
{
    PixelBudget& budget = PixelBudget::shared();
    const std::size_t capacity = budget.capacity();
    const std::string bytes = fourFrames(0);
    ASSERT_FALSE(GifFrameReader::layoutOf(bytes).needsSavedCopy());
    const std::size_t playing = 20 * 20 * 4 + 2 * 10 * 10 * 4; // 40-pixel frames shown at 10
    budget.setCapacity(3 * playing); // the held half: one playback, not two
    auto first = open(bytes), second = open(bytes);
    ASSERT_TRUE(first && second);
    const GifFrameReader::Work before = GifFrameReader::work();
    first->frame(Clock::now());
    settle(*first);
    EXPECT_TRUE(first->frame(Clock::now()));
    EXPECT_EQ(GifFrameReader::work().canvasPixels - before.canvasPixels, 20 * 20);
    EXPECT_EQ(budget.held(), playing);
    second->frame(Clock::now());
    settle(*second);
    EXPECT_TRUE(second->isWaitingForRoom());
    EXPECT_FALSE(second->frame(Clock::now()));
    EXPECT_EQ(second->framesDecoded(), 0u);

    first.reset();
    waitForGlobalQueueIdle(); // a decode under way holds the source until it ends
    RunLoop::main().runPending(); // the budget's call back
    EXPECT_TRUE(second->isWaitingForRoom()) << "not looked at, it takes no room";
    second->frame(Clock::now());
    EXPECT_FALSE(second->isWaitingForRoom());
    settle(*second);
    EXPECT_EQ(centre(second->frame(Clock::now())), kRed);
    EXPECT_EQ(budget.held(), playing);
    second.reset();
    waitForGlobalQueueIdle(); // a decode under way holds the source until it ends
    EXPECT_EQ(budget.held(), 0u);

    // A loop that fits the keep budget is held in place of the canvas once whole.
    budget.setCapacity(capacity);
    auto keeping = open(bytes, 4 * 10 * 10 * 4);
    keeping->frame(Clock::now());
    settle(*keeping);
    for (int step = 0; step < 4; ++step) {
        Clock::advanceManual(0.31);
        keeping->frame(Clock::now());
        settle(*keeping);
    }
    EXPECT_EQ(keeping->framesHeld(), 4u);
    waitForGlobalQueueIdle();
    EXPECT_EQ(budget.held(), 4u * 10 * 10 * 4);
    keeping.reset();

    // Over the held half whatever is given back: it stays on the owner's picture.
    budget.setCapacity(playing);
    auto over = open(bytes);
    over->frame(Clock::now());
    settle(*over);
    EXPECT_TRUE(over->isWaitingForRoom());
    EXPECT_EQ(over->framesDecoded(), 0u);
    budget.setCapacity(capacity);

    // One frame, the owner's still: laid out, never decoded.
    write(file, *GifEncoder::encode({flat(40, kBlue)}, {0.1}, 0));
    auto still = AnimationPlayback::open(file, {10, 10}, {.scale = 2, .stillShownByOwner = true});
    ASSERT_TRUE(still);
    const GifFrameReader::Work beforeStill = GifFrameReader::work();
    (*still)->frame(Clock::now());
    settle(**still);
    EXPECT_FALSE((*still)->frame(Clock::now()));
    EXPECT_EQ(GifFrameReader::work().frames, beforeStill.frames);
    EXPECT_EQ(budget.held(), 0u);
}

// Bytes in memory play as their file does, shared rather than copied; a loop count given in the
// options stands in for the file's; damaged bytes play what they hold.
TEST_F(AnimationPlaybackTest, SharedBytesPlayAsTheirFile)
{
    const std::string gif = fourFrames(2);
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(gif.begin(), gif.end());
    // The colours shown at ten steps, each a frame's delay after the one before.
    auto playedColours = [](AnimationPlayback& playback) {
        std::vector<std::uint32_t> seen;
        playback.frame(Clock::now());
        settle(playback);
        const double delays[] = {0.1, 0.2, 0.3, 0.1};
        for (int step = 0; step < 10; ++step) {
            seen.push_back(centre(playback.frame(Clock::now())));
            settle(playback);
            EXPECT_LE(playback.framesHeld(), 2u);
            Clock::advanceManual(delays[step % 4] + 0.001);
        }
        return seen;
    };
    auto fromFile = open(gif);
    ASSERT_TRUE(fromFile);
    const auto fileColours = playedColours(*fromFile);
    EXPECT_EQ(fileColours, (std::vector<std::uint32_t> {kRed, kGreen, kBlue, kWhite, kRed, kGreen, kBlue, kWhite, kWhite, kWhite}));

    auto fromBytes = AnimationPlayback::open(shared, {10, 10}, {.scale = 2, .keepBudgetBytes = 0});
    ASSERT_TRUE(fromBytes) << fromBytes.error();
    EXPECT_EQ(shared.use_count(), 2) << "held, not copied";
    EXPECT_EQ(playedColours(**fromBytes), fileColours);
    EXPECT_EQ((*fromBytes)->loopCount(), 2);
    EXPECT_EQ((*fromBytes)->pixelWidth(), 10);

    auto forever = AnimationPlayback::open(shared, {10, 10}, {.scale = 2, .keepBudgetBytes = 0, .loopCount = 0});
    ASSERT_TRUE(forever);
    EXPECT_EQ(playedColours(**forever), (std::vector<std::uint32_t> {kRed, kGreen, kBlue, kWhite, kRed, kGreen, kBlue, kWhite, kRed, kGreen}));
    EXPECT_EQ((*forever)->loopCount(), 0);

    testing::internal::CaptureStderr();
    auto cut = AnimationPlayback::open(std::make_shared<const std::vector<std::uint8_t>>(gif.begin(), gif.begin() + 40), {10, 10}, {});
    ASSERT_TRUE(cut);
    (*cut)->frame(Clock::now());
    settle(**cut);
    EXPECT_FALSE((*cut)->frame(Clock::now()));
    EXPECT_TRUE((*cut)->isDamaged());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("plays only in part"), std::string::npos);
    EXPECT_FALSE(AnimationPlayback::open(SharedBytes(), {10, 10}, {})) << "no bytes";
}

// A damaged file plays what could be read before the damage, or shows nothing (the owner's
// picture stays); it never stops the program, and says so once.
TEST_F(AnimationPlaybackTest, ADamagedFilePlaysWhatItHas)
{
    const std::string whole = fourFrames(0);
    // The longest start of the file that holds only its first two frames.
    auto framesIn = [](std::string_view bytes) {
        auto reader = GifFrameReader::open(bytes);
        int n = 0;
        while (reader) {
            auto read = (*reader)->next();
            if (!read || !*read)
                break;
            ++n;
        }
        return n;
    };
    std::size_t cut = whole.size();
    while (cut > 0 && framesIn(std::string_view(whole).substr(0, cut)) > 2)
        --cut;
    ASSERT_EQ(framesIn(std::string_view(whole).substr(0, cut)), 2);

    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::uint32_t> shown;
    } cases[] = {
        {"cut in its third frame", whole.substr(0, cut), {kRed, kGreen, kRed, kGreen, kRed}},
        {"cut in its first frame", whole.substr(0, 40), {}},
        {"not a GIF", "GIF? no", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        auto playback = open(c.bytes);
        playback->frame(Clock::now());
        settle(*playback);
        std::vector<std::uint32_t> seen;
        for (int step = 0; step < 5; ++step) {
            if (const ImagePtr& frame = playback->frame(Clock::now()))
                seen.push_back(centre(frame));
            settle(*playback);
            Clock::advanceManual(0.31);
        }
        if (c.shown.empty()) {
            EXPECT_TRUE(std::isinf(playback->nextChange(Clock::now())));
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(seen, c.shown);
        EXPECT_TRUE(playback->isDamaged());
        EXPECT_NE(printed.find("played.gif"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("played.gif"), printed.rfind("played.gif")) << "once: " << printed;
    }
}

// In an image view, driven as a host drives it (a paint only when a view changed or the
// renderer's next frame is due): the still shows until the first frame lands, then each frame at
// its time; hidden, the view asks for nothing and nothing is decoded, and shown again it picks
// up where it was; the view gone with a decode under way, what lands is dropped.
TEST_F(AnimationPlaybackTest, AnImageViewPlaysItOnlyOnScreen)
{
    auto window = std::make_shared<Window>();
    auto view = std::make_shared<ImageView>(Rect {0, 0, 5, 5});
    window->addSubview(view);
    window->makeKeyAndVisible();
    view->setImage(Image::make(flat(10, 0xFF808080), 2));
    write(file, fourFrames(0));
    view->setPlayback(AnimationPlayback::open(file, {10, 10}, {.scale = 2, .keepBudgetBytes = 0}).value());
    AnimationPlayback& playback = *view->playback();
    Renderer renderer;
    auto shownColour = [&] {
        const Bitmap& screen = renderer.renderScreen();
        const double scale = static_cast<double>(screen.width) / window->bounds().width();
        const int at = static_cast<int>(2.5 * scale);
        return reinterpret_cast<const std::uint32_t*>(screen.row(at))[at] | 0xFF000000u;
    };
    EXPECT_EQ(shownColour(), 0xFF808080) << "the still, until the first frame lands";

    std::vector<std::uint32_t> painted;
    std::uint64_t seen = Renderer::displayGeneration();
    auto host = [&](double seconds) {
        for (int tick = 0; tick < static_cast<int>(std::lround(seconds * 60)); ++tick) {
            waitForGlobalQueueIdle(); // a decode under way lands within the tick
            RunLoop::main().advance(1.0 / 60);
            if (Renderer::displayGeneration() == seen && Clock::now() < renderer.nextFrameTime())
                continue;
            seen = Renderer::displayGeneration();
            const std::uint32_t colour = shownColour();
            if (painted.empty() || painted.back() != colour)
                painted.push_back(colour);
        }
    };
    host(0.95);
    EXPECT_EQ(painted, (std::vector<std::uint32_t> {kRed, kGreen, kBlue, kWhite, kRed, kGreen}));

    view->setHidden(true);
    renderer.renderScreen();
    EXPECT_TRUE(std::isinf(renderer.nextFrameTime()));
    const std::size_t decoded = playback.framesDecoded();
    host(2);
    EXPECT_EQ(playback.framesDecoded(), decoded) << "nothing decoded off screen";
    painted.clear();

    view->setHidden(false);
    host(0.1);
    EXPECT_EQ(painted, (std::vector<std::uint32_t> {kBlue})) << "it picks up where it was";
    EXPECT_TRUE(playback.isDecoding() || playback.framesDecoded() == decoded + 1);
    view->removeFromSuperview();
    view.reset();
    waitForGlobalQueueIdle();
    RunLoop::main().runPending(); // the landing finds no playback, and no view
}
