/*
 * Checks view animations on a hand-driven clock, so that each expected value is an exact point on
 * a curve rather than a matter of real time. Block animations set the model value at once and let
 * the presentation value travel towards it, while layer animations move the presentation alone.
 * Each test starts an animation, steps time with advance(), then compares the model with what is
 * shown. Steps add up within a test, so an expected value depends on the advances before it.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Views/LayerAnimation.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/ViewAnimation.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace kit;

// The clock is process-wide, so it is made manual before each test and real again after it;
// otherwise later tests would inherit a stopped clock.
class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useManual(); }
    void TearDown() override { Clock::useReal(); }
    void advance(double s) { RunLoop::main().advance(s); }
    test::TemporaryHome home;
};

TEST_F(AnimationTest, ModelValuesChangeAtOnceAndTheScreenCatchesUp)
{
    auto v = std::make_shared<View>(Rect {0, 0, 100, 100});
    // A count rather than a flag, so that a completion run early or twice would show.
    int completions = 0;
    View::animate(
        1.0, [&] {
            v->setFrame({100, 0, 100, 100});
            v->setAlpha(0);
        },
        [&](bool finished) {
            EXPECT_TRUE(finished);
            ++completions;
        });
    EXPECT_EQ(v->frame(), (Rect {100, 0, 100, 100})); // read right after the block: the final value
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_EQ(v->presentation().center, (Point {50, 50}));
    EXPECT_TRUE(ViewAnimation::hasActiveAnimations());
    advance(0.5);
    EXPECT_NEAR(v->presentation().center.x, 100, 1e-9); // half way on an ease-in-out curve
    EXPECT_NEAR(v->presentation().alpha, 0.5, 1e-9);
    EXPECT_EQ(completions, 0);
    advance(0.5);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(v->presentation().center, (Point {150, 50}));
    EXPECT_FALSE(ViewAnimation::hasActiveAnimations());
}

TEST_F(AnimationTest, TheCompletionRunsLaterEvenForZeroSecondsAndAfterTheDelay)
{
    auto v = std::make_shared<View>();
    std::vector<std::string> order;
    View::animate(0, [&] { v->setAlpha(0.5); }, [&](bool) { order.push_back("completion"); });
    order.push_back("after the block");
    EXPECT_EQ(v->presentation().alpha, 0.5); // nothing to show in between
    // No time passes, but the run loop must still turn once for the completion to be delivered.
    advance(0);
    EXPECT_EQ(order, (std::vector<std::string> {"after the block", "completion"}));

    View::AnimationOptions delayed;
    delayed.delay = 0.5;
    delayed.curve = AnimationCurve::Linear;
    bool done = false;
    // Alpha starts at the 0.5 left by the first animation. With a 0.5 s delay and a 0.5 s duration
    // the whole takes 1 s, the sum of the three advances below.
    View::animate(0.5, delayed, [&] { v->setAlpha(1); }, [&](bool) { done = true; });
    advance(0.25);
    EXPECT_EQ(v->presentation().alpha, 0.5); // still waiting for its delay
    advance(0.5);
    // 0.75 s in, less the 0.5 s delay, is half of the duration: 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_NEAR(v->presentation().alpha, 0.75, 1e-9);
    EXPECT_FALSE(done);
    advance(0.25);
    EXPECT_TRUE(done);
}

TEST_F(AnimationTest, ANewAnimationStartsFromWhatIsShown)
{
    auto v = std::make_shared<View>(Rect {0, 0, 10, 10});
    View::AnimationOptions linear;
    linear.curve = AnimationCurve::Linear;
    View::animate(1, linear, [&] { v->setCenter({100, 0}); });
    advance(0.5);
    // Started half way through the first one, whose model value is already 100; starting from the
    // model would make the view jump from 52.5 to 100.
    View::animate(1, linear, [&] { v->setCenter({0, 0}); });
    EXPECT_NEAR(v->presentation().center.x, 52.5, 1e-9); // half way from 5 to 100
    advance(0.5);
    EXPECT_NEAR(v->presentation().center.x, 26.25, 1e-9); // half way from there to 0
    // A change outside any block jumps there and stops the animation.
    v->setCenter({7, 7});
    EXPECT_EQ(v->presentation().center, (Point {7, 7}));
}

TEST_F(AnimationTest, LayerAnimationsChangeWhatIsShownNotTheModel)
{
    auto v = std::make_shared<View>(Rect {0, 0, 10, 10});

    // Opacity 1 → 0.4, autoreversing, twice, ease-in; kept at its end.
    auto blink = LayerAnimation::basic("opacity");
    blink->fromValue = {1.0};
    blink->toValue = {0.4};
    blink->duration = 1;
    // Each repeat goes there and back, so two repeats of 1 s take 2 * 2 * 1 = 4 s. The checks at
    // 1, 2 and 4 s fall on the ends of a leg.
    blink->repeatCount = 2;
    blink->autoreverses = true;
    blink->removedOnCompletion = false;
    blink->fillMode = LayerAnimation::FillMode::Forwards;
    bool stopped = false;
    // Takes the finished flag itself, so stopped turns true only if the animation ran to its end.
    blink->onStop = [&](bool finished) { stopped = finished; };
    v->addAnimation(blink, "blink");
    EXPECT_EQ(v->alpha(), 1);
    advance(1);
    EXPECT_NEAR(v->presentation().alpha, 0.4, 1e-9);
    advance(1);
    EXPECT_NEAR(v->presentation().alpha, 1.0, 1e-9);
    advance(2);
    EXPECT_TRUE(stopped);
    EXPECT_NEAR(v->presentation().alpha, 1.0, 1e-9); // autoreversed: ends where it began
    // Still attached after it stopped because removedOnCompletion is false; the spin below leaves
    // that setting alone and is gone once done.
    EXPECT_TRUE(v->animationForKey("blink"));

    // A cumulative rotation keeps turning on each repeat.
    auto spin = LayerAnimation::basic("transform.rotation");
    spin->toValue = {std::numbers::pi};
    spin->duration = 1;
    spin->cumulative = true;
    spin->repeatCount = 3;
    v->addAnimation(spin, "spin");
    advance(1.5);
    // One and a half turns of π make 1.5 π, which reads back from the matrix as the equal angle
    // -π/2. Without cumulative the second repeat would start from 0 again and give π/2.
    EXPECT_NEAR(TransformComponents::of(v->presentation().transform).rotation, -std::numbers::pi / 2, 1e-9); // 1.5 π
    EXPECT_TRUE(v->transform().isIdentity());
    // 3.5 s in all, past the three repeats of 1 s.
    advance(2);
    EXPECT_FALSE(v->animationForKey("spin")); // removed on completion
    EXPECT_TRUE(v->presentation().transform.isIdentity());

    // A key-frame animation along a path moves the centre.
    Path line;
    line.moveTo({0, 0});
    line.lineTo({100, 0});
    auto along = LayerAnimation::keyframe("position");
    along->path = line;
    along->duration = 2;
    v->addAnimation(along, "path");
    advance(1);
    EXPECT_NEAR(v->presentation().center.x, 50, 1e-6);
    EXPECT_EQ(v->center(), (Point {5, 5}));

    // Groups run their members on one clock; forever never stops.
    auto grow = LayerAnimation::basic("transform.scale");
    grow->fromValue = {1.0};
    grow->toValue = {2.0};
    auto slide = LayerAnimation::basic("transform.translation.x");
    slide->toValue = {30.0};
    auto both = LayerAnimation::group({grow, slide});
    // The duration and repeat count are set on the group alone, and both members follow them.
    both->duration = 1;
    both->repeatCount = LayerAnimation::forever;
    v->addAnimation(both, "both");
    // Ten whole runs and half of the eleventh: scale 1 + 0.5 * 1 = 1.5 and shift 0.5 * 30 = 15.
    advance(10.5);
    auto comps = TransformComponents::of(v->presentation().transform);
    EXPECT_NEAR(comps.sx, 1.5, 1e-9);
    EXPECT_NEAR(comps.tx, 15, 1e-9);
    EXPECT_TRUE(v->hasRunningAnimations());
    v->removeAllAnimations();
    EXPECT_FALSE(v->hasRunningAnimations());
}
