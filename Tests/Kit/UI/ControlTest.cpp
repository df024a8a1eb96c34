#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Canvas.h"
#include "Kit/Graphics/ImageCatalog.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Views/ViewAnimation.h"
#include "Kit/UI/Views/Window.h"
#include "Support/PictureSupport.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kit;

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::useManual();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override { Clock::useReal(); }
    test::TemporaryHome home;
    WindowPtr window;
};

namespace {
ImagePtr solid(Size size, Color color)
{
    return Canvas::makeImage(size, 2, [&](Canvas& c) { c.fill(color); });
}
} // namespace

TEST_F(ControlTest, AButtonReportsTouchUpInsideAndHighlightsWhileDown)
{
    auto button = std::make_shared<Button>(Rect {100, 100, 80, 44});
    window->addSubview(button);
    std::vector<std::string> events;
    button->addTarget(this, TouchDown, [&](Control&) { events.push_back("down"); });
    button->addTarget(this, TouchUpInside, [&](Control& c) {
        events.push_back("up-inside");
        EXPECT_FALSE(c.isHighlighted());
    });
    button->addTarget(this, TouchUpOutside, [&](Control&) { events.push_back("up-outside"); });

    EXPECT_TRUE(driver::tap(*button));
    EXPECT_EQ(events, (std::vector<std::string> {"down", "up-inside"}));

    // A finger that wanders off within 70 points still counts; further away it does not.
    events.clear();
    driver::drag({140, 122}, {140, 200});
    EXPECT_EQ(events.back(), "up-inside");
    driver::drag({140, 122}, {140, 400});
    EXPECT_EQ(events.back(), "up-outside");

    events.clear();
    button->setEnabled(false);
    driver::tap(*button);
    EXPECT_TRUE(events.empty());
    button->setEnabled(true);
    button->removeTarget(this);
    driver::tap(*button);
    EXPECT_TRUE(events.empty());
}

TEST_F(ControlTest, AButtonPicksItsStateValuesAndLaysOutImageAndTitle)
{
    auto button = std::make_shared<Button>(Rect {-2, 0, 60, 44});
    window->addSubview(button);
    auto arrow = ImageCatalog::shared().imageNamed("return.png", 2);
    ASSERT_TRUE(arrow);
    button->setImage(arrow);
    button->setImageEdgeInsets({0, -8, 0, 8});
    button->layoutIfNeeded();
    // Centred would be x 24; the insets move it 8 points left.
    EXPECT_EQ(button->imageView()->frame(), (Rect {16, 11.5, 12, 21}));

    auto titled = std::make_shared<Button>(Rect {0, 0, 200, 45});
    window->addSubview(titled);
    titled->setTitle("确定");
    titled->setTitle("选中", ControlStateSelected);
    titled->setTitleColor(Color::white());
    titled->setImage(solid({20, 20}, Color::red()));
    titled->titleLabel()->setFont(Font::system(15));
    titled->layoutIfNeeded();
    Rect image = titled->imageView()->frame(), title = titled->titleLabel()->frame();
    EXPECT_EQ(image.maxX(), title.x()); // side by side
    EXPECT_NEAR((image.x() + title.maxX()) / 2, 100, 1e-9); // centred together
    EXPECT_EQ(titled->currentTitle(), "确定");
    titled->setSelected(true);
    EXPECT_EQ(titled->currentTitle(), "选中");
    titled->setHighlighted(true); // selected and highlighted falls back to selected
    EXPECT_EQ(titled->currentTitle(), "选中");
    titled->setSelected(false);
    EXPECT_EQ(titled->currentTitle(), "确定"); // highlighted alone falls back to normal
    EXPECT_EQ(titled->currentTitleColor(), Color::white());

    // While highlighted the picture is drawn darker, unless told not to.
    EXPECT_TRUE(titled->imageView()->isDimmed());
    titled->setAdjustsImageWhenHighlighted(false);
    EXPECT_FALSE(titled->imageView()->isDimmed());
}

TEST_F(ControlTest, ALabelWrapsShrinksAndMeasures)
{
    auto label = std::make_shared<Label>(Rect {0, 0, 100, 200});
    label->setFont(Font::system(15));
    label->setText("一二三四五六七八九十一二三");
    EXPECT_FALSE(label->isUserInteractionEnabled());
    Size one = label->sizeThatFits({100, 0});
    EXPECT_NEAR(one.width, 195, 1); // one line: 13 characters of 15 points
    label->setNumberOfLines(0);
    Size wrapped = label->sizeThatFits({100, 0});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_NEAR(wrapped.height, std::ceil(3 * Font::system(15).lineHeight()), 1); // six characters a line

    auto shrinking = std::make_shared<Label>(Rect {0, 0, 100, 30});
    shrinking->setFont(Font::system(20));
    shrinking->setText("一二三四五六七八");
    shrinking->setAdjustsFontSizeToFitWidth(true);
    EXPECT_LE(shrinking->drawnFontSize(), 12.5);
    EXPECT_GE(shrinking->drawnFontSize(), 11.5);
    shrinking->setMinimumScaleFactor(0.8);
    EXPECT_NEAR(shrinking->drawnFontSize(), 16, 1e-9);
    shrinking->setText("一");
    EXPECT_EQ(shrinking->drawnFontSize(), 20);

    auto empty = std::make_shared<Label>();
    EXPECT_EQ(empty->sizeThatFits({100, 100}), (Size {0, 0}));
}

// A text of megabytes (a hostile nickname of many lines) is measured and drawn like a page of it,
// and never outside its label's frame, whatever the label is asked to show. The layout itself
// keeps most texts inside; the frame's clip is what holds a label narrower than one letter (the
// ellipsis alone is wider), a letter wider than its label, and a label of no height asked for as
// many lines as the text has.
TEST_F(ControlTest, AHugeTextStaysInsideItsLabel)
{
    std::string huge;
    for (int i = 0; i < 270000; ++i)
        huge += "名字很长\n"; // 3.5 MB
    std::string stacked = "a";
    for (int i = 0; i < 400; ++i)
        stacked += "\xCC\x81"; // combining marks piled above one letter
    std::string unbroken(300000, 'W');
    const std::string letter = "W";
    struct Case {
        const char* what;
        const std::string& text;
        int lines;
        TextAlignment alignment;
        LineBreakMode mode;
        Rect frame = {60, 80, 100, 14};
        double fontSize = 12;
    } cases[] = {
        {"one line", huge, 1, TextAlignment::Natural, LineBreakMode::TruncateTail},
        {"as many lines as it holds", huge, 0, TextAlignment::Center, LineBreakMode::TruncateTail},
        {"a right-aligned line", huge, 1, TextAlignment::Right, LineBreakMode::TruncateTail},
        {"marks piled far above the line", stacked, 1, TextAlignment::Natural, LineBreakMode::TruncateTail},
        {"a clipped line far wider than the label", unbroken, 1, TextAlignment::Natural, LineBreakMode::Clip},
        {"a label narrower than one letter", huge, 1, TextAlignment::Natural, LineBreakMode::TruncateTail, {60, 80, 6, 14}},
        {"a letter wider than its label", letter, 1, TextAlignment::Natural, LineBreakMode::TruncateTail, {60, 80, 10, 14}, 40},
        {"a label of no height showing every line", huge, 0, TextAlignment::Natural, LineBreakMode::TruncateTail, {60, 80, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = std::make_shared<View>(Rect {0, 0, 320, 200});
        host->setBackgroundColor(Color::white());
        auto label = std::make_shared<Label>(c.frame);
        label->setFont(Font::system(c.fontSize));
        label->setNumberOfLines(c.lines);
        label->setTextAlignment(c.alignment);
        label->setLineBreakMode(c.mode);
        label->setText(c.text);
        host->addSubview(label);
        window->addSubview(host);
        EXPECT_LE(label->sizeThatFits({100, 0}).height, 100000);
        auto shot = driver::render(*window);
        const Bitmap& pixels = shot->frames().front();
        const double scale = shot->scale();
        const double slack = Font::system(c.fontSize).lineHeight() / 2;
        const Rect f = c.frame;
        int outside = 0;
        for (int y = 0; y < static_cast<int>(200 * scale); ++y) {
            for (int x = 0; x < static_cast<int>(320 * scale); ++x) {
                const double px = x / scale, py = y / scale;
                const bool inLabel = px >= f.x() - 1 && px <= f.x() + f.width() + 1 && py >= f.y() - slack - 1
                    && py <= f.y() + f.height() + slack + 1;
                outside += !inLabel && test::pixelAt(pixels, x, y) != 0xFFFFFFFFu;
            }
        }
        EXPECT_EQ(outside, 0);
        host->removeFromSuperview();
    }
}

// A label counts the lines its height holds in the font its text is set in: an attributed text
// of 14 points in a label of the default 17 points, two 14-point lines high, shows both lines.
TEST_F(ControlTest, ALabelCountsTheLinesItHoldsInItsTextsOwnFont)
{
    const Font small = Font::system(14), big = Font::system(30);
    struct Case {
        Font font;
        double linesHigh;
        int shown;
    };
    for (const Case& c : {Case {small, 2.2, 2}, Case {small, 1.5, 1}, Case {big, 1.2, 1}, Case {big, 2.1, 2}}) {
        auto label = std::make_shared<Label>(Rect {0, 0, 60, c.linesHigh * c.font.lineHeight()});
        label->setNumberOfLines(0);
        TextAttributes a;
        a.font = c.font;
        label->setAttributedText(AttributedString("国田国田国田国田国田国田国田国田国田国田", a));
        // The rows with ink, drawn at one pixel a point: about a line height for each line shown.
        const Rect b = label->bounds();
        Bitmap pixels = Bitmap::make(static_cast<int>(b.width()), static_cast<int>(std::ceil(b.height())));
        {
            Canvas canvas(pixels, 1.0);
            label->draw(canvas, b);
        }
        int first = -1, last = -1;
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (pixels.row(y)[x * 4 + 3] != 0) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
        ASSERT_GE(first, 0);
        const double inkLines = (last - first + 1) / c.font.lineHeight();
        EXPECT_NEAR(inkLines, c.shown, 0.5) << c.font.pointSize() << " points, " << c.linesHigh << " lines high";
    }
}

// The line-fit rule: a label too short for the lines of its text grows (top kept) until every
// line up to its limit shows whole; one tall enough, or with nothing to show, keeps its frame.
TEST_F(ControlTest, ALabelFitsItsHeightToItsLines)
{
    const Font font = Font::system(17);
    struct Case {
        int lines;
        double height;
        int shown;
    };
    for (const Case& c : {Case {2, 30, 2}, Case {0, 30, 4}, Case {1, 10, 1}, Case {2, 200, 2}}) {
        auto label = std::make_shared<Label>(Rect {5, 7, 70, c.height});
        label->setFont(font);
        label->setNumberOfLines(c.lines);
        label->setText("一二三四五六七八九十一二三四五六"); // four lines of four at this width
        label->fitHeightToLines();
        EXPECT_EQ(label->linesNeeded(), c.shown) << c.lines;
        EXPECT_EQ(label->linesShown(), c.shown) << c.lines;
        EXPECT_EQ(label->frame().x(), 5);
        EXPECT_EQ(label->frame().y(), 7);
        EXPECT_EQ(label->frame().height(), std::max(c.height, std::ceil(c.shown * font.lineHeight()))) << c.lines;
    }
    auto empty = std::make_shared<Label>(Rect {0, 0, 70, 3});
    empty->fitHeightToLines();
    EXPECT_EQ(empty->frame().height(), 3);
}

TEST_F(ControlTest, AnImageViewPlaysAnimatedPicturesOnTheClock)
{
    std::vector<Bitmap> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(solid({4, 4}, Color::red())->bitmap());
    auto gif = Image::makeAnimated(frames, {0.1, 0.2, 0.3}, 2, 2); // twice round
    auto view = std::make_shared<ImageView>(gif);
    EXPECT_EQ(view->frame(), (Rect {0, 0, 4, 4}));
    window->addSubview(view);
    // It asks for no display-rate painting: each next frame is due at its own delay.
    EXPECT_FALSE(ViewAnimation::hasActiveAnimations());
    double t0 = Clock::now();
    EXPECT_EQ(view->displayedFrame(t0 + 0.05).second, 0u);
    EXPECT_EQ(view->displayedFrame(t0 + 0.15).second, 1u);
    EXPECT_EQ(view->displayedFrame(t0 + 0.45).second, 2u);
    EXPECT_EQ(view->displayedFrame(t0 + 0.65).second, 0u); // loops
    const std::pair<double, double> nextFrames[] = {
        {0, 0.1}, {0.05, 0.1}, {0.12, 0.3}, {0.15, 0.3}, {0.45, 0.6}, {0.65, 0.7}, {1.15, 1.2},
        {1.25, -1}, // twice round, then resting on the last frame: never
    };
    for (auto [at, next] : nextFrames) {
        if (next < 0)
            EXPECT_TRUE(std::isinf(view->nextContentChange(t0 + at))) << at;
        else
            EXPECT_NEAR(view->nextContentChange(t0 + at), t0 + next, 1e-6) << at;
    }

    auto flip = std::make_shared<ImageView>(Rect {0, 0, 10, 10});
    auto a = solid({1, 1}, Color::red()), b = solid({1, 1}, Color::blue());
    flip->setAnimationImages({a, b});
    flip->setAnimationDuration(1);
    flip->setAnimationRepeatCount(1);
    flip->setImage(solid({1, 1}, Color::green()));
    flip->startAnimating();
    double t1 = Clock::now();
    EXPECT_EQ(flip->displayedFrame(t1 + 0.6).first, b.get());
    EXPECT_NEAR(flip->nextContentChange(t1 + 0.2), t1 + 0.5, 1e-6);
    EXPECT_NEAR(flip->nextContentChange(t1 + 0.6), t1 + 1, 1e-6); // the still picture's return
    RunLoop::main().advance(1.1);
    EXPECT_FALSE(flip->isAnimating());
    EXPECT_EQ(flip->displayedFrame(Clock::now()).first, flip->image().get()); // back to the still picture
}

TEST_F(ControlTest, APageControlStepsOnePageATap)
{
    auto pages = std::make_shared<PageControl>(Rect {0, 600, 375, 37});
    window->addSubview(pages);
    pages->setNumberOfPages(3);
    int changes = 0;
    pages->addTarget(this, ValueChanged, [&](Control&) { ++changes; });
    driver::tapAt({300, 618});
    EXPECT_EQ(pages->currentPage(), 1);
    driver::tapAt({300, 618});
    driver::tapAt({300, 618}); // already on the last page: no change
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(changes, 2);
    driver::tapAt({50, 618});
    EXPECT_EQ(pages->currentPage(), 1);
    pages->setCurrentPage(9);
    EXPECT_EQ(pages->currentPage(), 2);
    pages->setNumberOfPages(0);
    EXPECT_EQ(pages->currentPage(), 0);
    EXPECT_EQ(PageControl::sizeForNumberOfPages(3), (Size {39, 37}));
}

TEST_F(ControlTest, AnActivityIndicatorSpinsOnlyWhileAnimating)
{
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicatorStyle::WhiteLarge);
    window->addSubview(spinner);
    EXPECT_EQ(spinner->frame().size, (Size {37, 37}));
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    int first = spinner->leadingSpoke(Clock::now());
    // The next spoke's turn is its next frame; it never asks to be painted at the display's rate.
    EXPECT_NEAR(spinner->nextContentChange(Clock::now()), Clock::now() + 1.0 / 12, 1e-9);
    EXPECT_FALSE(ViewAnimation::hasActiveAnimations());
    RunLoop::main().advance(0.25);
    EXPECT_EQ(spinner->leadingSpoke(Clock::now()), (first + 3) % 12);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_TRUE(std::isinf(spinner->nextContentChange(Clock::now())));
}
