/*
 * Passes a host's raw input (pointer, wheel, keys, input method) to HostInput and checks what
 * comes out at the other end: touches on a view, reports from a pan recogniser, or text in a
 * focused field. The wheel acts as a finger that lifts after a rest, so the tests move the manual
 * clock forward to see it lift. Text goes to the first responder, and while the keyboard panel is
 * visible it keeps the presses that start on it.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/UI/Controls/PanGestureRecognizer.h"
#include "Kit/UI/Hosts/HostInput.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Text/TextField.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;

namespace {
// Moves are not recorded. Each entry ends in a space, and the expected strings carry it too.
class HostTouchLog : public View {
public:
    using View::View;
    std::string log;
    void touchesBegan(const TouchSet&, const Event&) override { log += "began "; }
    void touchesEnded(const TouchSet&, const Event&) override { log += "ended "; }
    void touchesCancelled(const TouchSet&, const Event&) override { log += "cancelled "; }
};

class HostInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::useManual();
        window = std::make_shared<Window>();
        // Fills the window, so a touch reaches this view unless a subview or the keyboard panel
        // lies over it.
        content = std::make_shared<HostTouchLog>(window->bounds());
        window->addSubview(content);
        window->makeKeyAndVisible();
    }
    // The manual clock is process-wide and would otherwise stay on for later tests.
    void TearDown() override { Clock::useReal(); }
    test::TemporaryHome home;
    std::shared_ptr<Window> window;
    std::shared_ptr<HostTouchLog> content;
    HostInput input;
};

TEST_F(HostInputTest, WheelDragsWhereThePointerStandsAndStopsWhereItLeftTheContent)
{
    auto pan = std::make_shared<PanGestureRecognizer>();
    std::vector<std::pair<GestureState, Point>> seen;
    // Notes the state together with the translation at that moment, so the end of the pan can be
    // compared with its last move.
    pan->addTarget(this, [&](GestureRecognizer& g) { seen.push_back({g.state(), pan->translationInView(nullptr)}); });
    content->addGestureRecognizer(pan);

    // Two notches away from the user, then one to the right, in quick turns.
    input.wheel({100, 300}, 0, 1);
    // Short enough for the finger to stay down between turns, so all three notches make one pan.
    RunLoop::main().advance(0.03);
    input.wheel({100, 300}, 0, 1);
    RunLoop::main().advance(0.03);
    input.wheel({100, 300}, 1, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().first, GestureState::Began);
    EXPECT_EQ(seen.back().first, GestureState::Changed);
    Point moved = seen.back().second;
    // The extra 0.01 seconds puts the clock just past the rest after which the finger lifts.
    RunLoop::main().advance(HostInput::wheelLiftSeconds + 0.01);
    EXPECT_EQ(seen.back().first, GestureState::Ended) << "the finger lifts once the wheel rests";
    // Lifting adds no travel of its own: the pan ends where the last notch left it.
    EXPECT_EQ(seen.back().second, moved);
    // The content is pulled down by two notches and to the left by one, from wherever the pan
    // counted its start.
    EXPECT_LT(moved.x, 0);
    // Two notches were turned but the bound is one, which leaves room for travel used up before
    // the pan began.
    EXPECT_GT(moved.y, HostInput::pointsPerWheelNotch);
    EXPECT_EQ(pan->velocityInView(nullptr), (Point {0, 0})) << "a rested wheel does not fling";

    // A pointer drag under way owns the content: the wheel waits.
    seen.clear();
    input.pointerDown({50, 50});
    input.wheel({50, 50}, 0, 3);
    input.pointerUp({50, 50});
    // Time passes after the release to show that the wheel's turn was dropped and not kept for
    // later.
    RunLoop::main().advance(1);
    EXPECT_TRUE(seen.empty());
}

TEST_F(HostInputTest, PointerIsOneFingerAndTheKeyboardPanelKeepsItsPresses)
{
    input.pointerDown({100, 100});
    input.pointerUp({100, 100});
    EXPECT_EQ(content->log, "began ended ");

    auto field = std::make_shared<TextField>(Rect {10, 80, 200, 30});
    content->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    ASSERT_TRUE(Keyboard::shared().isVisible());
    content->log.clear();
    // Read once the panel is visible, so that the point lies in the middle of where it is shown.
    Point onPanel {100, Keyboard::shared().shownFrame().midY()};
    input.pointerDown(onPanel);
    // The press leaves the panel and ends over the content, yet the content hears nothing: a press
    // belongs to where it started.
    input.pointerMove({100, 100});
    input.pointerUp({100, 100});
    input.wheel(onPanel, 0, 1);
    RunLoop::main().advance(1);
    EXPECT_EQ(content->log, "") << "the panel covers the views beneath it";

    // Losing the window's focus cancels the finger that is down.
    input.pointerDown({100, 300});
    input.cancelTouches();
    // The finger is already gone, so this release must not add an "ended" after "cancelled".
    input.pointerUp({100, 300});
    EXPECT_EQ(content->log, "began cancelled ");
}

TEST_F(HostInputTest, KeysAndTheInputMethodEditTheFocusedTextInput)
{
    auto field = std::make_shared<TextField>(Rect {10, 80, 200, 30});
    content->addSubview(field);
    // No text input has the focus yet, so the text is dropped; it does not turn up in the field
    // later.
    input.text("ignored");
    EXPECT_FALSE(HostInput::wantsText());
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(HostInput::wantsText());

    input.text("ab");
    input.key(HostInput::Key::Backspace);
    EXPECT_EQ(field->text(), "a");
    // Composing: the pre-edit text shows, the keys belong to the input method, and the
    // committed text replaces the pre-edit text.
    input.composition("ni");
    EXPECT_EQ(field->text(), "ani");
    // Neither this key nor the paste after it changes the field during a composition, so it stays
    // "ani".
    input.key(HostInput::Key::Backspace);
    input.paste("zz");
    EXPECT_EQ(field->text(), "ani");
    // Committing replaces just the pre-edit "ni"; the "a" typed before it stays.
    input.text("你");
    EXPECT_EQ(field->text(), "a你");
    input.composition("h");
    input.composition("");
    EXPECT_EQ(field->text(), "a你") << "an abandoned composition leaves nothing";
    // The paste works again, which shows that the empty composition really ended the composing
    // state.
    input.paste("好");
    EXPECT_EQ(field->text(), "a你好");

    // Escape gives up the focus, which also hides the keyboard panel, and text sent afterwards no
    // longer reaches the field.
    input.key(HostInput::Key::Escape);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    input.text("x");
    EXPECT_EQ(field->text(), "a你好");
}

} // namespace
