/*
 * Checks an alert box and the shared overlay window that dims the screen behind it: the box's
 * size, its button reports, how each is closed, and the rendered pixels. An alert enters the
 * overlay with show() and leaves it with hidden(); its buttons only report to the delegate. The
 * overlay is one object for the whole process, so the fixture resets it before and after each test
 * to keep state from leaking. Fades run on a manual clock, so tests advance it before they look at
 * a finished state.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Widgets/CSAlertView.h"
#include "Main/Widgets/KXPopWindow.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace mirel;
using kit::driver::colorsNear;
using kit::driver::pixelAt;

namespace {

class Recorder : public CSAlertViewDelegate {
public:
    // The indexes in the order of the taps: 0 is the cancel button, 1 the OK button.
    std::vector<int> taps;
    void clickedButtonAtIndex(CSAlertView&, std::int32_t index) override { taps.push_back(index); }
};


} // namespace

class CSAlertViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::Clock::useManual();
        resetScreenConstantsForTesting();
        KXPopWindow::resetSharedWindowForTesting();
        shell = std::make_shared<kit::Window>();
        // A plain white ground makes the dimmed colour predictable for the pixel checks.
        shell->setBackgroundColor(kit::Color::white());
        shell->makeKeyAndVisible();
    }
    void TearDown() override
    {
        KXPopWindow::resetSharedWindowForTesting();
        kit::Clock::useReal();
    }
    kit::test::TemporaryHome home;
    kit::WindowPtr shell;
};

TEST_F(CSAlertViewTest, TheAlertIsAsHighAsItsMessageNeeds)
{
    // No text, a short message and a long one, so the height is checked at several message
    // lengths, the empty one included.
    for (std::string message : {"", "您正在使用移动网络", "您正在使用移动网络，继续下载将消耗流量，建议在无线网络下使用，是否继续下载？"}) {
        auto alert = std::make_shared<CSAlertView>("提示", message, std::weak_ptr<CSAlertViewDelegate> {}, "取消", "继续下载");
        // 265 is the box's width of 295 less 15 on each side; measuring at another width would
        // break the lines elsewhere.
        double messageHeight = UIUtilTool::calculationTextHeightWithFont(kit::Font::system(15), message, 265);
        // 156 is everything but the message. If a message measured 20 points, the box would be 176
        // high with its top at (667 - 176) / 2 = 245.5.
        EXPECT_NEAR(alert->height(), 156 + messageHeight, 1e-9) << message;
        EXPECT_EQ(alert->width(), 295);
        EXPECT_EQ(alert->left(), (375 - 295) / 2.0);
        EXPECT_NEAR(alert->top(), (667 - alert->height()) / 2, 1e-9);
        // The left edge is 162, which leaves 15 points to the right of the button. Its top follows
        // the message label, so it moves down as the text grows.
        EXPECT_EQ(alert->okButton()->frame(), (kit::Rect {295 - 15 - 118, alert->descLabel()->bottom() + 20, 118, 45}));
    }
}

TEST_F(CSAlertViewTest, ButtonsReportTheirIndexAndTheAlertStaysUntilHidden)
{
    auto recorder = std::make_shared<Recorder>();
    auto alert = std::make_shared<CSAlertView>("提示", "您正在使用移动网络", recorder, "取消", "继续下载");
    alert->show();
    auto window = KXPopWindow::sharedWindow();
    kit::RunLoop::main().advance(0.3);
    EXPECT_FALSE(window->isHidden());
    EXPECT_EQ(window->windowLevel(), shell->windowLevel() + 1);

    kit::driver::tap(*alert->cancelButton());
    kit::driver::tap(*alert->okButton());
    EXPECT_EQ(recorder->taps, (std::vector<int> {0, 1}));
    // Both taps were reported, yet the alert is still in the overlay: closing it is up to the
    // caller.
    EXPECT_EQ(alert->superview(), window.get());

    // A tap on the dimmed area leaves an alert open.
    kit::driver::tapAt({20, 20});
    // The point lies outside the box, whose left edge is at 40. Waiting 0.5 seconds is longer than
    // a fade, so a hide begun by the tap would have finished and shown up here.
    kit::RunLoop::main().advance(0.5);
    EXPECT_FALSE(window->isHidden());
    // So does a tap on the alert's white box away from its buttons.
    kit::driver::tapAt(kit::driver::screenCenter(*alert->titleLabel()));
    kit::RunLoop::main().advance(0.5);
    EXPECT_FALSE(window->isHidden());

    // A delegate that went away hears nothing.
    recorder.reset();
    // The alert is given only a weak pointer, so the reset above ended the recorder's life. The
    // tap must cope with the expired delegate and leave the alert up.
    kit::driver::tap(*alert->okButton());
    EXPECT_EQ(alert->superview(), window.get());

    alert->hidden();
    // The alert leaves the overlay at once, while the window itself counts as hidden only after
    // its fade.
    EXPECT_EQ(alert->superview(), nullptr);
    kit::RunLoop::main().advance(0.3);
    EXPECT_TRUE(window->isHidden());
}

TEST_F(CSAlertViewTest, AnOverlayClosesOnATapAndKeepsItsViews)
{
    auto window = KXPopWindow::sharedWindow();
    EXPECT_EQ(KXPopWindow::sharedWindow(), window);
    // With this flag false, a tap on the overlay closes it.
    window->setIsClickPartHidden(false);
    window->show();
    window->setBackgroundColor(kit::Color::clear());
    // Covers the bottom 200 points (467 + 200 = 667), so the tap at y = 100 lands on the overlay
    // and not on the sheet.
    auto sheet = std::make_shared<kit::View>(kit::Rect {0, 467, 375, 200});
    sheet->setBackgroundColor(kit::Color::white());
    window->addSubview(sheet);
    EXPECT_EQ(window->alpha(), 1); // the model value at once
    kit::RunLoop::main().advance(0.3);

    kit::driver::tapAt({100, 100});
    EXPECT_FALSE(window->isHidden()); // fading out
    kit::RunLoop::main().advance(0.3);
    EXPECT_TRUE(window->isHidden());
    // Hiding does not empty the overlay: a view added to it stays until someone removes it.
    EXPECT_EQ(sheet->superview(), window.get());

    // Showing again adds no second recogniser: one tap, one hide.
    window->show();
    window->show();
    EXPECT_EQ(window->gestureRecognizers().size(), 1u);
}

TEST_F(CSAlertViewTest, RenderedOverALabelItShowsTheGlyphsTheGreenRuleAndTheDimming)
{
    auto label = std::make_shared<kit::Label>(kit::Rect {0, 20, 375, 60});
    label->setText("斗图");
    label->setFont(kit::Font::boldSystem(40));
    label->setTextColor(kit::Color::black());
    // Goes into the window beneath the overlay, so its strokes are seen through the dimming.
    shell->addSubview(label);
    auto alert = std::make_shared<CSAlertView>("提示", "您正在使用移动网络，继续下载将消耗流量", std::weak_ptr<CSAlertViewDelegate> {}, "取消", "继续下载");
    alert->show();
    // The fade in must be over, or the dimming would not yet have its full strength.
    kit::RunLoop::main().advance(0.3);

    auto screen = kit::driver::renderScreen();
    ASSERT_TRUE(screen);
    // The picture is written only when the variable is set; the checks below do not depend on it.
    if (const char* dir = std::getenv("MIREL_SNAPSHOT_DIR"))
        kit::driver::writePng(*screen, std::string(dir) + "/alert-over-label.png");

    // White dimmed by black at 0.7 leaves 0.3.
    EXPECT_TRUE(colorsNear(pixelAt(*screen, {5, 200}), kit::Color::gray(0.3)));
    // The green rule under the title, at full strength.
    kit::Point rule = {alert->left() + 100, alert->top() + 60.5};
    EXPECT_TRUE(colorsNear(pixelAt(*screen, rule), kit::Color::rgb255(65, 190, 115)));
    // The alert's box is white, above the dimming.
    EXPECT_TRUE(colorsNear(pixelAt(*screen, {alert->left() + 3, alert->top() + 80}), kit::Color::white()));

    // The Chinese glyphs are drawn: dark pixels inside the title's and the label's areas,
    // dimmed under the overlay.
    auto countDark = [&](kit::Rect area, double below) {
        int n = 0;
        // Samples every half point, so the counts are samples: an area of 375 x 60 gives 750 x 120
        // = 90000. Reading red alone is enough to tell black strokes from a white or grey ground.
        for (double y = area.y(); y < area.maxY(); y += 0.5)
            for (double x = area.x(); x < area.maxX(); x += 0.5)
                if (pixelAt(*screen, {x, y}).r < below)
                    ++n;
        return n;
    };
    // The label's frame is in the alert's coordinates, while the pixels are looked up by screen
    // position.
    kit::Rect title = alert->convertRectTo(alert->titleLabel()->frame(), nullptr);
    EXPECT_GT(countDark(title, 0.4), 100);
    EXPECT_GT(countDark({0, 20, 375, 60}, 0.1), 200);   // the label's black strokes under the dimming
    // The strip begins 10 points below the label. Its dimmed white is about 0.3, well above the
    // limit of 0.1, so the zero shows that the count above comes from strokes and not from the
    // dimming.
    EXPECT_EQ(countDark({0, 90, 375, 100}, 0.1), 0);    // no glyphs where there are none
}
