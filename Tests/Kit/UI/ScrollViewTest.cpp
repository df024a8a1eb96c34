/*
 * Drives a scroll view with synthetic touches on a manual clock and checks where its content goes
 * and what its delegate hears. The fixture puts one 320 by 480 view with 2000 points of content
 * into a window and keeps a delegate that logs its callbacks. A typical test drags, reads the
 * offset straight away to see what the finger alone did, then advances the run loop so that
 * deceleration, spring or animation can finish, and reads the offset again. Some tests change the
 * content size, replace the view or skip it and sample the motion curve directly.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Hosts/HostInput.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Views/TouchDispatcher.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kit;

namespace {

// gcc 12 at -O2 takes the short strings' moves into the vector, inlined from libstdc++'s
// basic_string, for copies past the string's end (-Warray-bounds, and -Wstringop-overread once
// that one is quiet); they copy within its in-place buffer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
class ScrollLog : public ScrollViewDelegate {
public:
    // Start and end callbacks are logged in order, so a test can compare the whole sequence.
    // Scrolling and zooming callbacks are just counted, because their number depends on how many
    // steps a movement takes.
    std::vector<std::string> events;
    int scrolls = 0;
    std::shared_ptr<View> zoomView;
    int zooms = 0;
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        events.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView&) override { events.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("didEndScrollingAnimation"); }
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomView; }
    void scrollViewDidZoom(ScrollView&) override { ++zooms; }
    void scrollViewDidEndZooming(ScrollView&, View*, double) override { events.push_back("didEndZooming"); }
    void scrollViewDidScrollToTop(ScrollView&) override { events.push_back("didScrollToTop"); }
};
#pragma GCC diagnostic pop

class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the window and views exist, so nothing in the test starts on real time. The
        // clock is global state, which is why TearDown puts the real one back.
        Clock::useManual();
        window = std::make_shared<Window>();
        scroll = std::make_shared<ScrollView>(Rect {0, 0, 320, 480});
        scroll->setContentSize({320, 2000});
        scroll->setDelegate(log);
        window->addSubview(scroll);
        window->makeKeyAndVisible();
    }
    void TearDown() override { Clock::useReal(); }
    // Five seconds of manual time outlast the movements tested here, so afterwards the offset is
    // at rest and the end callbacks have arrived.
    void settle() { RunLoop::main().advance(5); }

    // Declared first, so it is constructed before the window and views and destroyed after them.
    test::TemporaryHome home;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<ScrollLog> log = std::make_shared<ScrollLog>();
};

TEST_F(ScrollViewTest, ContentFollowsTheFingerAndAFlickDeceleratesOnTheClock)
{
    // A drag that stops before lifting moves the content exactly with the finger and does not
    // decelerate.
    auto& d = TouchDispatcher::shared();
    // Five moves of 10 points take the finger from 400 to 350, and the offset grows by the same 50
    // points.
    d.touchDown(50, {160, 400});
    for (int y = 390; y >= 350; y -= 10) {
        RunLoop::main().advance(0.05);
        d.touchMove(50, {160, double(y)});
    }
    // The moves ran at 10 points per 0.05 s, or 200 points per second. Without this pause the
    // release would carry that speed and could count as a flick.
    RunLoop::main().advance(0.5); // hold still
    d.touchUp(50, {160, 350});
    EXPECT_EQ(log->events, (std::vector<std::string> {"willBeginDragging", "didEndDragging"}));
    EXPECT_EQ(scroll->contentOffset().y, 50);
    EXPECT_FALSE(scroll->isDecelerating());
    RunLoop::main().advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 50);

    // A flick keeps going after the finger lifts, slows down and reports its end.
    log->events.clear();
    // Starts from the offset of 50 left by the first drag, so 100 more points of finger travel
    // give 150 at the moment of lifting.
    driver::drag({160, 400}, {160, 300}, 0.1, 5); // 1000 points per second
    EXPECT_EQ(scroll->contentOffset().y, 150);
    EXPECT_TRUE(scroll->isDecelerating());
    EXPECT_EQ(log->events, (std::vector<std::string> {"willBeginDragging", "didEndDragging(decelerate)", "willBeginDecelerating"}));
    RunLoop::main().advance(0.5);
    double midway = scroll->contentOffset().y;
    EXPECT_GT(midway, 150);
    settle();
    EXPECT_EQ(log->events.back(), "didEndDecelerating");
    double rest = scroll->contentOffset().y;
    EXPECT_GT(rest, midway);
    // The expected rest is computed from the release speed and the same rate constant. The half
    // point of tolerance leaves room for the rounding that the next check demands: rest * 2 must
    // be whole, so the offset lies on a half-point step.
    EXPECT_NEAR(rest, 150 + ScrollMotion::restingDistance(1000, ScrollView::decelerationRateNormal), 0.5);
    EXPECT_EQ(std::round(rest * 2), rest * 2) << "rests on a pixel";
}

TEST_F(ScrollViewTest, WhereADecelerationRestsDoesNotDependOnTheFrameRate)
{
    // Works on the motion curve alone, with no view or run loop. If the position at the end of the
    // duration, and at any later time, equals the final position exactly, frames of any spacing
    // land on the same spot.
    ScrollMotion m = ScrollMotion::decelerate(100, 1800, 0, 5000, ScrollView::decelerationRateNormal, true, 2);
    EXPECT_DOUBLE_EQ(m.positionAt(m.duration()), m.finalPosition());
    EXPECT_DOUBLE_EQ(m.positionAt(m.duration() + 10), m.finalPosition());
    // Monotonic on the way.
    double last = 100;
    for (double t = 0; t < m.duration(); t += 0.01) {
        // The 1e-9 allows for floating-point rounding between two samples and nothing larger.
        EXPECT_GE(m.positionAt(t), last - 1e-9);
        last = m.positionAt(t);
    }
    // Into an end: overshoots with bouncing and settles back on it, stops there without.
    ScrollMotion bounce = ScrollMotion::decelerate(900, 3000, 0, 1000, ScrollView::decelerationRateNormal, true, 2);
    double peak = 0;
    for (double t = 0; t < bounce.duration(); t += 0.005)
        peak = std::max(peak, bounce.positionAt(t));
    EXPECT_GT(peak, 1000);
    EXPECT_EQ(bounce.finalPosition(), 1000);
    ScrollMotion hard = ScrollMotion::decelerate(900, 3000, 0, 1000, ScrollView::decelerationRateNormal, false, 2);
    for (double t = 0; t < hard.duration(); t += 0.005)
        EXPECT_LE(hard.positionAt(t), 1000 + 1e-9);
    EXPECT_EQ(hard.finalPosition(), 1000);
    // Released past an end, the spring brings it back.
    EXPECT_EQ(ScrollMotion::decelerate(-80, 0, 0, 1000, 0.998, true, 2).finalPosition(), 0);
}

TEST_F(ScrollViewTest, PastTheEndsTheContentFollowsAtHalfSpeedAndSpringsBack)
{
    driver::drag({160, 100}, {160, 300}, 1.0, 10); // pull down 200 points from the top
    // The finger travels 200 points past the top end and the content follows by half, hence -100.
    // It is read before settle(), while the spring has not yet moved it.
    EXPECT_EQ(scroll->contentOffset().y, -100);
    EXPECT_TRUE(scroll->isDecelerating()) << "released out of range, it bounces back";
    EXPECT_EQ(log->events, (std::vector<std::string> {"willBeginDragging", "didEndDragging(decelerate)", "willBeginDecelerating"}));
    settle();
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(log->events.back(), "didEndDecelerating");

    scroll->setBounces(false);
    driver::drag({160, 100}, {160, 300}, 1.0, 10);
    EXPECT_EQ(scroll->contentOffset().y, 0);

    // A short content does not scroll unless it always bounces.
    scroll->setBounces(true);
    // Content of 300 points in a 480-point view leaves no range to scroll, so the first drag moves
    // nothing. With vertical bouncing forced on, the same drag is entirely out of range and moves
    // the content by half.
    scroll->setContentSize({320, 300});
    driver::drag({160, 300}, {160, 100}, 1.0, 10);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    scroll->setAlwaysBounceVertical(true);
    driver::drag({160, 300}, {160, 100}, 1.0, 10);
    EXPECT_EQ(scroll->contentOffset().y, 100) << "half of the 200 points";
    settle();
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, PagingSettlesOnWholePagesAtMostOnePageFromTheStart)
{
    scroll->setContentSize({320 * 4, 480});
    scroll->setPagingEnabled(true);
    struct Case {
        const char* name;
        double from, to, seconds;
        double expect;
    };
    // The cases run in sequence on one view and each starts on the page where the last one rested:
    // 0, 0, 320, 640, 960, then back to 640. Reordering them changes the expected offsets. Half a
    // page is 160 points, so a slow drag of 100 falls back and one of 200 goes on. The third case
    // moves 30 points in 0.05 s, where speed decides instead of distance.
    const Case cases[] = {
        {"slow, less than half a page: back", 300, 200, 1.0, 0},
        {"slow, more than half a page: next", 300, 100, 1.0, 320},
        {"quick flick of a few points: next", 300, 270, 0.05, 640},
        {"long fast flick: still only one page", 310, 10, 0.05, 960},
        {"backwards", 100, 300, 0.05, 640},
    };
    for (auto& c : cases) {
        driver::drag({c.from, 240}, {c.to, 240}, c.seconds, 5);
        settle();
        EXPECT_EQ(scroll->contentOffset().x, c.expect) << c.name;
    }
}

// Content that is not a whole number of pages wide: its last page ends at the content's end.
TEST_F(ScrollViewTest, PagingReachesAShorterLastPage)
{
    // The content is 581 points wide, so the largest offset is 581 - 320 = 261. That is less than
    // a full page step of 320, and the second page has to rest there.
    scroll->setContentSize({2 * 320 - 59, 480});
    scroll->setPagingEnabled(true);
    driver::drag({300, 240}, {100, 240}, 1.0, 5);
    settle();
    EXPECT_EQ(scroll->contentOffset().x, 320 - 59);
    driver::drag({100, 240}, {300, 240}, 1.0, 5);
    settle();
    EXPECT_EQ(scroll->contentOffset().x, 0);
}

TEST_F(ScrollViewTest, AnimatedOffsetsReportEveryStepAndTheirEnd)
{
    scroll->setContentOffset({0, 600}, true);
    EXPECT_EQ(scroll->contentOffset().y, 0) << "the offset moves on the clock";
    RunLoop::main().advance(ScrollView::scrollAnimationDuration / 2);
    double midway = scroll->contentOffset().y;
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, 600);
    // Added to the first half, this makes one and a half durations, so the animation is certainly
    // over.
    RunLoop::main().advance(ScrollView::scrollAnimationDuration);
    EXPECT_EQ(scroll->contentOffset().y, 600);
    EXPECT_GE(log->scrolls, 10);
    EXPECT_EQ(log->events, (std::vector<std::string> {"didEndScrollingAnimation"}));

    // A finger on moving content stops it where it is.
    scroll->setContentOffset({0, 0}, true);
    // Stops part of the way back to the top, and the offset read next is what the finger must
    // freeze.
    RunLoop::main().advance(0.1);
    double shown = scroll->contentOffset().y;
    TouchDispatcher::shared().touchDown(7, {160, 240});
    EXPECT_TRUE(scroll->touchStoppedScrolling());
    TouchDispatcher::shared().touchUp(7, {160, 240});
    settle();
    EXPECT_EQ(scroll->contentOffset().y, shown);
    // The single entry is the end of the first animation, logged before the finger came down.
    EXPECT_EQ(log->events.size(), 1u) << "a stopped animation does not report an end";
}

TEST_F(ScrollViewTest, InsetsAddRoomAndAChangeWhileIdleBringsTheOffsetIntoRange)
{
    scroll->setContentInset({60, 0, 0, 0});
    EXPECT_EQ(scroll->minimumContentOffset(), (Point {0, -60}));
    scroll->setContentOffset({0, -60});
    // Without the inset the range begins at 0 again, so the offset of -60 is out of range and is
    // moved to 0. Setting an offset directly, as below, is not clamped like this.
    scroll->setContentInset({});
    EXPECT_EQ(scroll->contentOffset().y, 0);
    // Code may put the offset anywhere.
    scroll->setContentOffset({0, -80});
    EXPECT_EQ(scroll->contentOffset().y, -80);
    scroll->setContentOffset({0, 5000});
    EXPECT_EQ(scroll->contentOffset().y, 5000);
    // 2000 - 480 = 1520, whatever the current offset of 5000 says.
    EXPECT_EQ(scroll->maximumContentOffset(), (Point {0, 1520}));
}

TEST_F(ScrollViewTest, ADragAcrossANestedScrollViewGoesToTheOneThatCanMoveThatWay)
{
    auto outer = std::make_shared<ScrollView>(Rect {0, 0, 320, 480});
    // The outer view has room sideways only and the inner one vertically only, so the direction of
    // a drag decides which of them takes it.
    outer->setContentSize({640, 480});
    outer->setPagingEnabled(true);
    auto inner = std::make_shared<ScrollView>(Rect {0, 0, 320, 480});
    inner->setContentSize({320, 1000});
    outer->addSubview(inner);
    // Takes the fixture's view out of the window, since it covers the same area as the nested
    // pair.
    scroll->removeFromSuperview();
    window->addSubview(outer);

    driver::drag({160, 400}, {160, 300}, 1.0, 10);
    EXPECT_EQ(inner->contentOffset().y, 100);
    EXPECT_EQ(outer->contentOffset().x, 0);
    // Goes 200 points sideways and 10 down. The outer view pages to 320, and the inner offset must
    // stay at 100 in spite of the vertical drift.
    driver::drag({300, 240}, {100, 250}, 0.1, 5);
    settle();
    EXPECT_EQ(outer->contentOffset().x, 320);
    EXPECT_EQ(inner->contentOffset().y, 100);
}

TEST_F(ScrollViewTest, PinchingScalesTheZoomViewWithinItsLimits)
{
    auto picture = std::make_shared<View>(Rect {0, 0, 320, 480});
    scroll->setContentSize({320, 480});
    scroll->addSubview(picture);
    log->zoomView = picture;
    // Without limits apart, a pinch does nothing.
    driver::pinch(*scroll, 2);
    EXPECT_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(log->zooms, 0);

    scroll->setMaximumZoomScale(3);
    driver::pinch(*scroll, 2);
    EXPECT_GT(scroll->zoomScale(), 1.5);
    EXPECT_LE(scroll->zoomScale(), 3);
    EXPECT_GT(log->zooms, 0);
    EXPECT_EQ(log->events.back(), "didEndZooming");
    // The content size and the zoomed view's frame grow with the scale: at a scale of 2 both would
    // be 640 wide.
    EXPECT_NEAR(scroll->contentSize().width, 320 * scroll->zoomScale(), 1e-6);
    EXPECT_NEAR(picture->frame().width(), 320 * scroll->zoomScale(), 1e-6);

    // Pinching past the maximum springs back to it.
    driver::pinch(*scroll, 4);
    RunLoop::main().advance(1);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);

    scroll->setZoomScale(10);
    EXPECT_EQ(scroll->zoomScale(), 3);
    scroll->setZoomScale(1);
    EXPECT_EQ(scroll->contentSize(), (Size {320, 480}));
    // The rectangle is half the view's size in both directions, so filling the view with it takes
    // a scale of 2, and its corner at the origin keeps the offset at zero.
    scroll->zoomToRect({0, 0, 160, 240}, false);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(scroll->contentOffset(), (Point {0, 0}));
}

TEST_F(ScrollViewTest, TheStatusBarTapScrollsTheOnlyScrollViewThatAsks)
{
    scroll->setContentOffset({0, 500});
    auto other = std::make_shared<ScrollView>(Rect {0, 0, 100, 100});
    other->setContentSize({100, 500});
    window->addSubview(other);
    EXPECT_FALSE(ScrollView::scrollToTopInWindow(*window)) << "two candidates: neither";
    other->setScrollsToTop(false);
    EXPECT_TRUE(ScrollView::scrollToTopInWindow(*window));
    settle();
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(log->events.back(), "didScrollToTop");

    // From the desktop host: a click on the status bar strip reaches no view and scrolls.
    scroll->setContentOffset({0, 500});
    // Drops the entries of the first scroll, so that the comparison below covers the click alone,
    // including the order of its two callbacks.
    log->events.clear();
    HostInput input;
    input.pointerDown({100, 10});
    input.pointerUp({100, 10});
    settle();
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(log->events, (std::vector<std::string> {"didEndScrollingAnimation", "didScrollToTop"}));
}

TEST_F(ScrollViewTest, IndicatorsOfAShortViewStayInsideIt)
{
    // Thirty points leave a track shorter than an indicator's usual minimum length.
    auto strip = std::make_shared<ScrollView>(Rect {0, 560, 320, 30});
    strip->setBackgroundColor(Color::white());
    strip->setContentSize({320, 2000});
    window->addSubview(strip);
    // The strip ends at x = 320, so this column lies 4.25 points inside its right edge.
    const double column = 315.75; // the middle of the vertical indicator
    struct Case {
        double offset;
        double inside, outside; // rows (window points) the indicator covers and leaves alone
    } cases[] = {{0, 575, 589}, {1970, 575, 561}};
    // The strip covers rows 560 to 590. At offset 0 the indicator reaches the middle row, 575, but
    // not 589 near the bottom. At 1970, the largest offset (2000 - 30), it covers 575 again and
    // leaves 561 near the top white.
    for (auto c : cases) {
        strip->setContentOffset({0, c.offset});
        // Brings the indicators up without a drag, so that the rendered image contains them.
        strip->flashScrollIndicators();
        auto image = driver::render(*window);
        ASSERT_TRUE(image);
        EXPECT_FALSE(driver::colorsNear(driver::pixelAt(*image, {column, c.inside}), Color::white())) << c.offset;
        EXPECT_TRUE(driver::colorsNear(driver::pixelAt(*image, {column, c.outside}), Color::white())) << c.offset;
    }
}

} // namespace
