/*
 * Plays made-up touches to gesture recognisers under a hand-driven clock and checks who ends up
 * with them. Two records tell the outcome: what the recognisers' handlers note in a test's local
 * variables, and the board's own log of the touch calls that reach the view. The fixture sets up
 * the clock, the window and the board; a test then adds recognisers, plays strokes through the
 * driver or the touch dispatcher, and advances the run loop where a delay has to pass. Logs keep
 * growing, so a test clears them before comparing a new stroke from its start.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/LongPressGestureRecognizer.h"
#include "Kit/UI/Controls/PanGestureRecognizer.h"
#include "Kit/UI/Controls/PinchGestureRecognizer.h"
#include "Kit/UI/Controls/ScreenEdgePanGestureRecognizer.h"
#include "Kit/UI/Controls/SwipeGestureRecognizer.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Views/TouchDispatcher.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {

// Moves are not recorded, so a drag that the view keeps reads "began", "ended", just as a tap
// does. A recogniser that takes the touch shows up as "cancelled" in place of "ended".
class GestureTouchLog : public View {
public:
    using View::View;
    std::vector<std::string> log;
    void touchesBegan(const TouchSet&, const Event&) override { log.push_back("began"); }
    void touchesEnded(const TouchSet&, const Event&) override { log.push_back("ended"); }
    void touchesCancelled(const TouchSet&, const Event&) override { log.push_back("cancelled"); }
};

const char* name(GestureState s)
{
    // With no default case, a compiler that warns about unhandled enumerators can point here when
    // a state is added.
    switch (s) {
    case GestureState::Possible: return "possible";
    case GestureState::Began: return "began";
    case GestureState::Changed: return "changed";
    case GestureState::Ended: return "ended";
    case GestureState::Cancelled: return "cancelled";
    case GestureState::Failed: return "failed";
    }
    return "";
}

// The answers are read from the public fields at each call, so a test can change them after
// handing the delegate to a recogniser. As built, it lets a gesture begin but does not let two run
// together.
class Delegate : public GestureRecognizerDelegate {
public:
    bool allowBegin = true;
    bool simultaneous = false;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return allowBegin; }
    bool shouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer&) override { return simultaneous; }
};

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is switched before the window and its views exist, so everything in the test
        // runs on the same manual time.
        Clock::useManual();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        // The board starts 100 points down the window: a touch at window point {100, 200} is at
        // {100, 100} in the board.
        board = std::make_shared<GestureTouchLog>(Rect {0, 100, 375, 400});
        window->addSubview(board);
    }
    // The clock mode is shared by the whole process, so a manual clock left on would carry over
    // into the tests that run next.
    void TearDown() override { Clock::useReal(); }
    // Makes a recogniser whose handler appends its tag and state name, so "press " and Began give
    // "press began". Several recognisers can share one log, which then shows their order too. The
    // log is captured by reference and must still exist whenever the recogniser reports; the tag
    // is copied.
    template<typename R>
    std::shared_ptr<R> add(std::vector<std::string>& log, const std::string& tag = "")
    {
        auto r = std::make_shared<R>([&log, tag](GestureRecognizer& g) { log.push_back(tag + name(g.state())); });
        board->addGestureRecognizer(r);
        return r;
    }
    // Declared first and so destroyed last, after the window and the board have let go of their
    // views.
    test::TemporaryHome home;
    WindowPtr window;
    std::shared_ptr<GestureTouchLog> board;
};

TEST_F(GestureTest, ATapRecognisesAndCancelsTheTouchForTheView)
{
    std::vector<std::string> log;
    auto tap = add<TapGestureRecognizer>(log);
    driver::tapAt({100, 200});
    // A tap reports a single state, "ended", with no "began" before it.
    EXPECT_EQ(log, (std::vector<std::string> {"ended"}));
    EXPECT_EQ(board->log, (std::vector<std::string> {"began", "cancelled"}));
    // Moving too far is no tap.
    driver::drag({100, 200}, {150, 200});
    // The 50 point drag adds nothing, so the count is still the one from the first tap.
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(board->log.back(), "ended");
    // A tap that leaves touches alone lets the view see its end.
    tap->setCancelsTouchesInView(false);
    // The board's log still holds the two earlier strokes, which would spoil the exact comparison
    // below.
    board->log.clear();
    driver::tapAt({100, 200});
    EXPECT_EQ(board->log, (std::vector<std::string> {"began", "ended"}));
}

TEST_F(GestureTest, AControlInsideKeepsItsOwnTaps)
{
    std::vector<std::string> log;
    add<TapGestureRecognizer>(log);
    // The frame is in the board's coordinates, so on the window the button covers y 120 to 164.
    // The later tap at {300, 300} falls on the board but outside the button.
    auto button = std::make_shared<Button>(Rect {20, 20, 100, 44});
    board->addSubview(button);
    int pressed = 0;
    button->addTarget(this, TouchUpInside, [&](Control&) { ++pressed; });
    driver::tap(*button);
    EXPECT_EQ(pressed, 1);
    // The tap recogniser sits on the button's superview and could have taken this touch; the empty
    // log shows that it stood back.
    EXPECT_TRUE(log.empty());
    driver::tapAt({300, 300});
    EXPECT_EQ(log, (std::vector<std::string> {"ended"}));
    // A disabled control no longer claims them.
    button->setEnabled(false);
    driver::tap(*button);
    EXPECT_EQ(pressed, 1);
    // The second entry comes from the tap on the disabled button, which now goes to the board's
    // recogniser while the press count stays at 1.
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(GestureTest, ALongPressBeginsAfterHalfASecondAndFollowsTheFinger)
{
    std::vector<std::string> log;
    auto press = add<LongPressGestureRecognizer>(log, "press ");
    auto tap = add<TapGestureRecognizer>(log, "tap ");
    driver::longPressAt({100, 200}, 1.0);
    // Both recognisers write to this log, so the comparison also proves that the held touch did
    // not count as a tap on release.
    EXPECT_EQ(log, (std::vector<std::string> {"press began", "press ended"}));
    log.clear();
    driver::tapAt({100, 200}); // too short for a press
    EXPECT_EQ(log, (std::vector<std::string> {"tap ended"}));

    log.clear();
    // The number just ties the down, move and up calls to one finger. Going through the dispatcher
    // lets the test look at the press while the finger is still down.
    int finger = 77;
    TouchDispatcher::shared().touchDown(finger, {100, 200});
    // Goes past the half second with the finger at rest, which is what starts the press.
    RunLoop::main().advance(0.6);
    EXPECT_EQ(press->state(), GestureState::Began);
    EXPECT_EQ(board->log.back(), "cancelled"); // the view hears no more of it
    TouchDispatcher::shared().touchMove(finger, {140, 230});
    // The window point {140, 230} less the board's origin {0, 100} gives {140, 130}.
    EXPECT_EQ(press->locationInView(board.get()), (Point {140, 130}));
    TouchDispatcher::shared().touchUp(finger, {140, 230});
    EXPECT_EQ(log, (std::vector<std::string> {"press began", "press changed", "press ended"}));
}

TEST_F(GestureTest, ASingleTapCanWaitForADoubleTapToFail)
{
    std::vector<std::string> log;
    auto single = add<TapGestureRecognizer>(log, "single ");
    auto twice = add<TapGestureRecognizer>(log, "double ");
    twice->setNumberOfTapsRequired(2);
    // Ties the single tap's outcome to the double tap's: it is held back until the other has
    // failed, and dropped if the other succeeds.
    single->requireToFail(twice);

    driver::tapAt({100, 200});
    EXPECT_TRUE(log.empty()); // waits for the double tap to give up
    // Long enough for the double tap to stop waiting for a second touch, which releases the single
    // tap that was held back.
    RunLoop::main().advance(0.4);
    EXPECT_EQ(log, (std::vector<std::string> {"single ended"}));

    log.clear();
    driver::tapAt({100, 200});
    // Lands 2 points right of and 1 point below the first tap, which is near enough to count as
    // its second half.
    driver::tapAt({102, 201});
    // Gives a held-back single tap the time to report, so the exact comparison shows that it was
    // dropped and not merely late.
    RunLoop::main().advance(1);
    EXPECT_EQ(log, (std::vector<std::string> {"double ended"}));
}

TEST_F(GestureTest, PansReportTranslationAndCompeteUnlessAllowedTogether)
{
    std::vector<std::string> log;
    auto pan = add<PanGestureRecognizer>(log, "pan ");
    auto press = add<LongPressGestureRecognizer>(log, "press ");
    // The strokes below travel some 50 to 100 points; a limit of 1000 keeps that movement from
    // failing the press.
    press->setAllowableMovement(1000);
    Point seen;
    // Runs beside the logging handler and overwrites the value at each report, so after the drag
    // it holds the translation of the last one: {160, 180} less {100, 200} is {60, -20}.
    pan->addTarget(this, [&](GestureRecognizer& g) { seen = static_cast<PanGestureRecognizer&>(g).translationInView(nullptr); });
    driver::drag({100, 200}, {160, 180}, 0.3, 6);
    EXPECT_EQ(log.front(), "pan began");
    EXPECT_EQ(log.back(), "pan ended");
    EXPECT_EQ(seen, (Point {60, -20}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "press began"), 0); // the pan won the touch
    EXPECT_EQ(board->log.back(), "cancelled");

    auto together = std::make_shared<Delegate>();
    together->simultaneous = true;
    // The press gets no delegate: one side's consent is enough for both to run.
    pan->setDelegate(together);
    log.clear();
    int finger = 5;
    TouchDispatcher::shared().touchDown(finger, {100, 200});
    RunLoop::main().advance(0.6);
    TouchDispatcher::shared().touchMove(finger, {150, 200});
    TouchDispatcher::shared().touchUp(finger, {150, 200});
    // The press begins during the 0.6 second hold, the pan with the move after it. On the move and
    // on the release the pan reports before the press, which is also the order in which they were
    // added.
    EXPECT_EQ(log, (std::vector<std::string> {"press began", "pan began", "press changed", "pan ended", "press ended"}));

    // A recogniser whose delegate refuses fails, and the view keeps the touch.
    together->allowBegin = false;
    // The pan holds this same delegate, so changing the fields is enough and it need not be set
    // again.
    together->simultaneous = false;
    // Takes the press out of play, so that the silence below can be put down to the pan's refusal.
    press->setEnabled(false);
    log.clear();
    board->log.clear();
    driver::drag({100, 200}, {200, 200});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(board->log, (std::vector<std::string> {"began", "ended"}));
}

TEST_F(GestureTest, AScreenEdgePanStartsOnlyAtItsEdge)
{
    std::vector<std::string> log;
    auto back = std::make_shared<ScreenEdgePanGestureRecognizer>([&](GestureRecognizer& g) { log.push_back(name(g.state())); });
    back->edges = RectEdge::Left;
    // Added to the window and not to the board, so that the window's left edge is the one that
    // counts.
    window->addGestureRecognizer(back);
    driver::drag({5, 300}, {150, 300});
    EXPECT_EQ(log.front(), "began");
    log.clear();
    // The same 150 points to the right as a stroke that may begin, but starting at x 100, away
    // from the edge.
    driver::drag({100, 300}, {250, 300});
    EXPECT_TRUE(log.empty());
    driver::drag({5, 300}, {5, 450}); // from the edge, but along it
    EXPECT_TRUE(log.empty());
}

TEST_F(GestureTest, APinchReportsItsScale)
{
    std::vector<std::string> log;
    auto pinch = add<PinchGestureRecognizer>(log);
    double last = 0;
    // Keeps the scale of the latest report, so after the gesture it holds the final one, compared
    // with a small tolerance for rounding.
    pinch->addTarget(this, [&](GestureRecognizer& g) { last = static_cast<PinchGestureRecognizer&>(g).scale(); });
    driver::pinch(*board, 2.0);
    EXPECT_EQ(log.front(), "began");
    EXPECT_EQ(log.back(), "ended");
    EXPECT_NEAR(last, 2.0, 1e-9);
    log.clear();
    driver::tapAt({100, 200}); // one finger is no pinch
    EXPECT_TRUE(log.empty());
}

// A view added after its ancestor's tap recogniser has already seen touches still gets the tap
// on it first: recognisers are asked deepest view's first on every touch, not in the order
// they were first met.
TEST_F(GestureTest, DeeperRecognizerMadeLaterStillWinsTheTap)
{
    int outer = 0, inner = 0;
    board->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++outer; }));
    // Makes the outer recogniser meet a touch before the inner one exists, which is the order this
    // test is about.
    driver::tapAt({100, 200});
    ASSERT_EQ(outer, 1);
    // In the window the child covers x 50 to 150 and y 150 to 250, so the same tap at {100, 200}
    // now lands on it.
    auto child = std::make_shared<View>(Rect {50, 50, 100, 100});
    child->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++inner; }));
    board->addSubview(child);
    driver::tapAt({100, 200});
    EXPECT_EQ(inner, 1);
    // Still the count from the first tap: the inner recogniser did not share the second one with
    // the outer.
    EXPECT_EQ(outer, 1);
}

TEST_F(GestureTest, ASwipeRecognisesOnlyAQuickStraightStrokeInItsDirections)
{
    std::vector<std::string> log;
    auto swipe = add<SwipeGestureRecognizer>(log);
    // The directions are bits and can be combined, while the recognised direction checked below is
    // a single one of them.
    swipe->setDirection(SwipeDirectionUp | SwipeDirectionLeft);
    // The direction is compared just for strokes that are recognised; the others carry 0 as a
    // filler.
    struct Case {
        Point from, to;
        double seconds;
        bool recognised;
        unsigned direction;
    };
    // The second stroke goes 80 left and 10 up, straight enough to count as left. The last goes 50
    // left and 60 up, too near the diagonal for either direction.
    const Case cases[] = {
        {{200, 300}, {200, 200}, 0.1, true, SwipeDirectionUp},
        {{200, 300}, {120, 290}, 0.1, true, SwipeDirectionLeft},
        {{200, 200}, {200, 300}, 0.1, false, 0},  // down is not asked for
        {{200, 300}, {200, 270}, 0.1, false, 0},  // too short
        {{200, 300}, {200, 200}, 1.0, false, 0},  // too slow
        {{200, 300}, {150, 240}, 0.1, false, 0},  // crooked
    };
    for (const auto& c : cases) {
        // Each stroke is judged alone; an "ended" left from the case before would fail the next
        // one.
        log.clear();
        driver::drag(c.from, c.to, c.seconds, 5);
        if (c.recognised) {
            EXPECT_EQ(log, (std::vector<std::string> {"ended"})) << c.to.x << "," << c.to.y;
            EXPECT_EQ(swipe->recognizedDirection(), c.direction);
        } else {
            EXPECT_TRUE(log.empty()) << c.to.x << "," << c.to.y << " " << c.seconds;
        }
    }
    // A tap is no swipe, and the view hears a stroke that did not become one.
    log.clear();
    board->log.clear();
    driver::tapAt({100, 200});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(board->log, (std::vector<std::string> {"began", "ended"}));
}

} // namespace
