/*
 * Drives windows, the screen, touches and the keyboard with simulated input, then checks what the
 * views logged and which notifications were posted. The fixture makes the clock manual, so a
 * delayed notice, such as the end of the keyboard's appearance, comes when a test advances the
 * main run loop. Two small views serve as probes: one logs touch phases, the other collects typed
 * text and gives up focus on Return.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Text/TextInput.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace kit;

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::useManual(); }
    void TearDown() override { Clock::useReal(); }
    test::TemporaryHome home;
};

// Logs the phase of a touch and nothing about its position. The log is never cleared, so an
// expected list covers the whole test up to that check.
class WindowTouchLog : public View {
public:
    using View::View;
    std::vector<std::string> log;
    void touchesBegan(const TouchSet& t, const Event&) override { log.push_back("began"); }
    void touchesMoved(const TouchSet& t, const Event&) override { log.push_back("moved"); }
    void touchesEnded(const TouchSet& t, const Event&) override { log.push_back("ended"); }
    void touchesCancelled(const TouchSet& t, const Event&) override { log.push_back("cancelled"); }
};

TEST_F(WindowTest, WindowsStackByLevelAndHiddenWindowsTakeNoTouches)
{
    auto shell = std::make_shared<Window>();
    auto shellView = std::make_shared<WindowTouchLog>(Rect {0, 0, 375, 667});
    shell->addSubview(shellView);
    shell->makeKeyAndVisible();
    auto overlay = std::make_shared<Window>();
    // Reads the level of the current key window, so the shell must have been made key before this
    // line.
    overlay->setWindowLevel(Window::keyWindow()->windowLevel() + 1);
    auto overlayView = std::make_shared<WindowTouchLog>(Rect {0, 0, 375, 667});
    overlay->addSubview(overlayView);
    auto guide = std::make_shared<Window>();
    guide->setWindowLevel(2);

    // Three windows exist by now, yet just the shell is listed: a new window stays out of the list
    // until it is shown.
    EXPECT_EQ(Window::visibleWindows(), (std::vector<WindowPtr> {shell}));
    EXPECT_TRUE(shell->isKeyWindow());
    guide->setHidden(false);
    overlay->setHidden(false); // shown after the guide but a level lower
    EXPECT_EQ(Window::visibleWindows(), (std::vector<WindowPtr> {shell, overlay, guide}));

    // The guide stands above the overlay, so it is hidden first to leave the overlay front-most
    // for the tap.
    guide->setHidden(true);
    driver::tapAt({100, 100});
    EXPECT_EQ(overlayView->log, (std::vector<std::string> {"began", "ended"}));
    EXPECT_TRUE(shellView->log.empty());
    overlay->setHidden(true);
    driver::tapAt({100, 100});
    EXPECT_EQ(shellView->log, (std::vector<std::string> {"began", "ended"}));

    // Hiding the key window hands the key to the front-most remaining window.
    overlay->makeKeyAndVisible();
    EXPECT_TRUE(overlay->isKeyWindow());
    overlay->setHidden(true);
    EXPECT_TRUE(shell->isKeyWindow());
    EXPECT_EQ(Window::mainWindow(), shell);
}

TEST_F(WindowTest, TheScreenIsADeviceProfile)
{
    EXPECT_EQ(Screen::main().bounds(), (Rect {0, 0, 375, 667}));
    EXPECT_EQ(Screen::main().scale(), 2);
    auto small = Screen::profileNamed("320x480");
    ASSERT_TRUE(small);
    Screen::main().setProfile(*small);
    EXPECT_EQ(Screen::main().bounds().size, (Size {320, 480}));
    // Bounds are in points and mode sizes in pixels: 320 x 480 at scale 2 gives 640 x 960.
    EXPECT_EQ(Screen::main().currentModeSize(), (Size {640, 960}));
    EXPECT_EQ(Screen::profileNamed("320x568")->modePixels, (Size {640, 1136}));
    EXPECT_FALSE(Screen::profileNamed("1024x768"));
    EXPECT_EQ(Screen::profileNamed("414x736")->modePixels, (Size {1242, 2208}));
    auto zoomed = Screen::profileNamed("375x667-zoomed");
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(zoomed->size, (Size {375, 667}));
    // Three pixels to a point here: 375 * 3 = 1125 and 667 * 3 = 2001, though the size in points
    // equals the one the test started with.
    EXPECT_EQ(zoomed->modePixels, (Size {1125, 2001}));
    // Made after the profile change, because a window takes its default frame from the screen as
    // it is then.
    auto window = std::make_shared<Window>();
    EXPECT_EQ(window->frame(), (Rect {0, 0, 320, 480}));
}

TEST_F(WindowTest, TouchesMoveWithTheFingerAndStayWithTheirFirstView)
{
    auto window = std::make_shared<Window>();
    auto a = std::make_shared<WindowTouchLog>(Rect {0, 0, 100, 100});
    auto b = std::make_shared<WindowTouchLog>(Rect {100, 0, 100, 100});
    window->addSubview(a);
    window->addSubview(b);
    window->makeKeyAndVisible();
    // Four steps give four moves. The finger ends at x = 150, inside b, yet a gets the whole touch
    // because it began there.
    driver::drag({50, 50}, {150, 50}, 0.2, 4);
    EXPECT_EQ(a->log, (std::vector<std::string> {"began", "moved", "moved", "moved", "moved", "ended"}));
    EXPECT_TRUE(b->log.empty());
    EXPECT_TRUE(driver::tap(*b));
    b->setHidden(true);
    EXPECT_FALSE(driver::tap(*b));
}

class Field : public View, public TextInput {
public:
    using View::View;
    std::string text;
    bool canBecomeFirstResponder() const override { return true; }
    TextInput* textInput() override { return this; }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& t) override { text += t; }
    void deleteBackward() override { text.pop_back(); }
    void setMarkedText(const std::string&) override {}
    void unmarkText() override {}
    const std::string& markedText() const override { return m_marked; }
    // Return gives up focus instead of adding a line break, which is how pressing it brings the
    // keyboard down.
    void insertNewline() override { resignFirstResponder(); }
    std::string m_marked;
};

TEST_F(WindowTest, TheKeyboardFollowsTheFirstResponderAndPostsAtOnce)
{
    std::vector<std::string> posted;
    Rect endFrame;
    double duration = 0;
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, Keyboard::willShowNotification, [&](const Notification& n) {
        posted.push_back("will-show");
        endFrame = Keyboard::frameFromUserInfo(n.userInfo);
        duration = Keyboard::durationFromUserInfo(n.userInfo);
    });
    center.addObserver(this, Keyboard::willHideNotification, [&](const Notification& n) {
        posted.push_back("will-hide");
        endFrame = Keyboard::frameFromUserInfo(n.userInfo);
    });
    center.addObserver(this, Keyboard::didShowNotification, [&](const Notification&) { posted.push_back("did-show"); });

    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto one = std::make_shared<Field>(Rect {0, 0, 100, 30});
    auto two = std::make_shared<Field>(Rect {0, 40, 100, 30});
    window->addSubview(one);
    window->addSubview(two);

    EXPECT_TRUE(one->becomeFirstResponder());
    EXPECT_EQ(posted, (std::vector<std::string> {"will-show"})); // synchronously
    // The keyboard is 216 high and ends flush with the bottom of the 667 high screen, so its top
    // is at 451.
    EXPECT_EQ(endFrame, (Rect {0, 667 - 216, 375, 216}));
    EXPECT_EQ(duration, 0.25);
    EXPECT_TRUE(driver::type("你好"));
    EXPECT_EQ(one->text, "你好");

    // Moving the focus to another field keeps the keyboard up and says so again.
    two->becomeFirstResponder();
    EXPECT_EQ(posted, (std::vector<std::string> {"will-show", "will-show"}));
    // 0.3 goes past the 0.25 the keyboard takes to appear, so the did-show notice, not posted
    // until now, becomes due.
    RunLoop::main().advance(0.3);
    EXPECT_EQ(posted.back(), "did-show");
    EXPECT_TRUE(driver::pressReturn());
    EXPECT_EQ(posted.back(), "will-hide");
    EXPECT_EQ(endFrame.y(), 667);
    EXPECT_FALSE(Keyboard::shared().isVisible());
    // No field has the focus any more, so there is nothing to take the text and typing reports
    // failure.
    EXPECT_FALSE(driver::type("x"));

    // Taking a focused field off screen resigns it.
    one->becomeFirstResponder();
    one->removeFromSuperview();
    EXPECT_EQ(Responder::firstResponder(), nullptr);
    EXPECT_EQ(posted.back(), "will-hide");
}
