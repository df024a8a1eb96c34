#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Testing/Driver.h"
#include "Kit/Testing/Snapshot.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Views/Screen.h"
#include "Kit/UI/Views/Window.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Widgets/LaunchLoadView.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirel;

namespace {
class Host : public LaunchLoadViewDelegate {
public:
    void showRegisterProtocolPage() override { ++opened; }
    int opened = 0;
};

class LaunchLoadViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kit::Clock::useManual();
        build();
    }
    void TearDown() override { kit::Clock::useReal(); }

    // The guide in a window of its own over a main window, as the duel square hosts it.
    void build()
    {
        const kit::Rect screen = kit::Screen::main().bounds();
        mainWindow = std::make_shared<kit::Window>(screen);
        mainWindow->makeKeyAndVisible();
        window = std::make_shared<kit::Window>(screen);
        window->setWindowLevel(mainWindow->windowLevel() + 2);
        window->setHidden(false);
        guide = LaunchLoadView::create(window->bounds());
        guide->setLaunchDelegate(host);
        window->addSubview(guide);
    }

    void goToLastPage()
    {
        guide->scrollView()->setContentOffset({kit::Screen::main().bounds().width() * 4, 0});
    }

    void advance(double seconds) { kit::RunLoop::main().advance(seconds); }

    kit::test::TemporaryHome home;
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<kit::Window> mainWindow;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<LaunchLoadView> guide;
};

// The layout follows the screen: the 640 x 960 screen has its own pictures and places.
TEST_F(LaunchLoadViewTest, PagesAndControlsAreLaidOutForEachScreen)
{
    struct Case {
        const char* profile;
        const char* firstPicture;
        kit::Rect enter;
        double rowTop;
        double pageControlTop;
    };
    const std::vector<Case> cases = {
        {"375x667", "launch_load1.png", {97.5, 423, 180, 90}, 580, 637},
        {"320x568", "launch_load1.png", {70, 568 - 90 - 568 * 154.0 / 667, 180, 90}, 481, 538},
        {"320x480", "launch_load1_iphone4.png", {83, 287, 154, 77}, 406, 453},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(c.profile));
        build();
        const kit::Size size = kit::Screen::main().bounds().size;
        EXPECT_EQ(LaunchLoadView::pictureNames().front(), c.firstPicture);
        ASSERT_EQ(guide->loadImgViews().size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(guide->loadImgViews()[i]->frame(), (kit::Rect {size.width * static_cast<double>(i), 0, size.width, size.height}));
            EXPECT_TRUE(kit::Image::named(LaunchLoadView::pictureNames()[i])) << "guide picture " << i;
        }
        EXPECT_EQ(guide->scrollView()->contentSize(), (kit::Size {size.width * 5, size.height}));
        EXPECT_TRUE(guide->scrollView()->isPagingEnabled());
        EXPECT_FALSE(guide->scrollView()->bounces());
        EXPECT_EQ(guide->enterButton()->frame(), c.enter);
        EXPECT_EQ(guide->enterButton()->superview(), guide->loadImgViews().back().get());
        EXPECT_DOUBLE_EQ(guide->selectButton()->superview()->top(), c.rowTop);
        EXPECT_EQ(guide->pageControl()->frame(), (kit::Rect {0, c.pageControlTop, size.width, 10}));
        EXPECT_EQ(guide->pageControl()->superview(), guide.get()) << "the dots stay in place while pages move";

        // The row is centred on the box and the two texts.
        auto box = guide->selectButton();
        auto link = guide->agreementLink();
        double rowWidth = box->width() + (link->left() - box->right() - 3) + link->width();
        EXPECT_NEAR(box->left(), (size.width - rowWidth) / 2, 0.01);
        EXPECT_DOUBLE_EQ(link->top(), 6.5);
    }
}

// On every phone the last page's title, enter button and agreement line stand apart, top to
// bottom, inside the page (the smallest phone once drew the title under the button).
TEST_F(LaunchLoadViewTest, LastPageTitleButtonAndAgreementLineNeverOverlap)
{
    for (const char* profile : {"320x480", "320x568", "375x667", "414x736", "375x667-zoomed"}) {
        SCOPED_TRACE(profile);
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(profile));
        build();
        const kit::Rect page = guide->loadImgViews().back()->bounds();
        auto title = guide->lastPageTitleLabel();
        ASSERT_TRUE(title);
        EXPECT_EQ(title->superview(), guide->loadImgViews().back().get());
        EXPECT_EQ(title->text(), "准备好了吗");
        const kit::Rect enter = guide->enterButton()->frame();
        const kit::Rect row = guide->selectButton()->superview()->frame();
        EXPECT_LE(title->frame().maxY(), enter.minY());
        EXPECT_LE(enter.maxY(), row.minY());
        EXPECT_LE(row.maxY(), page.maxY());
        EXPECT_GE(title->frame().minY(), 0);
        // The title's text fits its frame, so its glyphs stay inside it too.
        EXPECT_LE(title->font().lineHeight(), title->frame().height());

        // Drawn: the title's dark text shows, and the picture's green pill stays out of its band.
        goToLastPage();
        auto shot = kit::driver::render(*window);
        ASSERT_TRUE(shot);
        int dark = 0, green = 0;
        const kit::Rect band = title->frame();
        for (double y = band.minY(); y < band.maxY(); y += 1)
            for (double x = 0; x < page.width(); x += 1) {
                kit::Color c = kit::driver::pixelAt(*shot, {x, y});
                dark += kit::driver::colorsNear(c, kit::Color::rgb255(50, 50, 50), 0.1);
                green += kit::driver::colorsNear(c, kit::Color::rgb255(0x41, 0xbe, 0x73), 0.06);
            }
        EXPECT_GT(dark, 20) << "the title is drawn";
        EXPECT_EQ(green, 0) << "nothing of the enter pill inside the title's band";
    }
}

// A guide that is never shown costs no pictures; a page's picture comes when the page shows.
TEST_F(LaunchLoadViewTest, PicturesAreDrawnOnlyOncePagesShow)
{
    window->setHidden(true);
    kit::driver::renderScreen();
    for (const auto& page : guide->loadImgViews())
        EXPECT_FALSE(page->image());
    window->setHidden(false);
    kit::driver::renderScreen();
    EXPECT_TRUE(guide->loadImgViews()[0]->image());
    EXPECT_FALSE(guide->loadImgViews()[2]->image());
    goToLastPage();
    kit::driver::renderScreen();
    EXPECT_TRUE(guide->loadImgViews()[4]->image());
}

TEST_F(LaunchLoadViewTest, PageControlFollowsTheScrollAndScrollsWhenTapped)
{
    const double W = kit::Screen::main().bounds().width();
    kit::driver::swipe(*guide, kit::driver::SwipeDirection::Left);
    advance(1);
    EXPECT_DOUBLE_EQ(guide->scrollView()->contentOffset().x, W);
    EXPECT_EQ(guide->pageControl()->currentPage(), 1);
    guide->scrollView()->setContentOffset({W * 2, 0});
    EXPECT_EQ(guide->pageControl()->currentPage(), 2) << "page 3 lights the third dot";

    // A tap on the right half of the dots asks for the next page.
    kit::driver::tapAt({W * 0.75, guide->pageControl()->frame().midY()});
    EXPECT_EQ(guide->pageControl()->currentPage(), 3);
    advance(kit::ScrollView::scrollAnimationDuration / 2);
    double halfway = guide->scrollView()->contentOffset().x;
    EXPECT_GT(halfway, W * 2);
    EXPECT_LT(halfway, W * 3) << "it glides there";
    advance(1);
    EXPECT_DOUBLE_EQ(guide->scrollView()->contentOffset().x, W * 3);
    EXPECT_EQ(guide->pageControl()->currentPage(), 3);
}

// Entering with the box ticked fades the guide away, remembers it, and hides the host window.
// The dots count pages of the guide's own width, also when the guide is narrower than the screen.
TEST_F(LaunchLoadViewTest, PagesAreCountedByTheGuidesOwnWidth)
{
    const kit::Rect screen = kit::Screen::main().bounds();
    const double pageWidth = screen.width() / 2;
    auto narrow = LaunchLoadView::create({0, 0, pageWidth, screen.height()});
    window->addSubview(narrow);
    for (int page : {1, 2, 4}) {
        narrow->scrollView()->setContentOffset({pageWidth * page, 0});
        EXPECT_EQ(narrow->pageControl()->currentPage(), page);
    }
    narrow->pageControl()->setCurrentPage(3);
    narrow->pageControlAction(*narrow->pageControl());
    advance(1);
    EXPECT_DOUBLE_EQ(narrow->scrollView()->contentOffset().x, pageWidth * 3);
    EXPECT_EQ(narrow->pageControl()->currentPage(), 3);
}

TEST_F(LaunchLoadViewTest, EnteringWithTheBoxTickedFadesOutAndIsRemembered)
{
    goToLastPage();
    EXPECT_TRUE(guide->selectButton()->isSelected()) << "ticked at first";
    ASSERT_TRUE(kit::driver::tap(*guide->enterButton()));
    EXPECT_DOUBLE_EQ(guide->alpha(), 0);
    advance(0.2);
    EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::isFirstLaunch)) << "stored when the fade ends";
    EXPECT_FALSE(window->isHidden());
    advance(0.2);
    EXPECT_TRUE(AppSettings::boolValue(SettingsKeys::isFirstLaunch));
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(guide->superview(), nullptr);
    EXPECT_FALSE(guide->alertWindow()) << "no reminder";
}

// Unticked, entering brings the reminder instead; "确定" takes it away and leaves the tick as
// the user set it; the next try brings the same reminder back.
TEST_F(LaunchLoadViewTest, EnteringUntickedShowsTheReminderAgainAndAgain)
{
    goToLastPage();
    ASSERT_TRUE(kit::driver::tap(*guide->selectButton()));
    EXPECT_FALSE(guide->selectButton()->isSelected());
    EXPECT_EQ(guide->selectButton()->currentImage(), kit::Image::named("check_box.png"));

    ASSERT_TRUE(kit::driver::tap(*guide->enterButton()));
    auto reminder = guide->alertWindow();
    ASSERT_TRUE(reminder);
    EXPECT_FALSE(reminder->isHidden());
    EXPECT_DOUBLE_EQ(reminder->windowLevel(), mainWindow->windowLevel() + 3);
    advance(LaunchLoadView::reminderFadeDuration / 2);
    EXPECT_NEAR(reminder->presentation().alpha, 0.5, 0.35);
    advance(LaunchLoadView::reminderFadeDuration);
    EXPECT_DOUBLE_EQ(reminder->presentation().alpha, 1);

    ASSERT_TRUE(kit::driver::tap(*guide->alertButton()));
    EXPECT_FALSE(reminder->isHidden()) << "it fades first";
    advance(LaunchLoadView::reminderFadeDuration + 0.01);
    EXPECT_TRUE(reminder->isHidden());
    EXPECT_FALSE(guide->selectButton()->isSelected());
    EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::isFirstLaunch));
    EXPECT_FALSE(window->isHidden());

    ASSERT_TRUE(kit::driver::tap(*guide->enterButton()));
    EXPECT_EQ(guide->alertWindow(), reminder);
    EXPECT_FALSE(reminder->isHidden());

    // Shown again while the last fade-out still runs: it stays up.
    ASSERT_TRUE(kit::driver::tap(*guide->alertButton()));
    advance(0.1);
    ASSERT_TRUE(kit::driver::tap(*guide->enterButton()));
    advance(1);
    EXPECT_FALSE(reminder->isHidden());
    EXPECT_DOUBLE_EQ(reminder->presentation().alpha, 1);
}

TEST_F(LaunchLoadViewTest, AgreementLinkOpensThePageAndTheRestOfThePageDoesNothing)
{
    goToLastPage();
    ASSERT_TRUE(kit::driver::tap(*guide->agreementLink()));
    EXPECT_EQ(host->opened, 1);

    // Beside the enter area, the row and the dots: nothing happens.
    kit::driver::tapAt({20, 100});
    kit::driver::tapAt({kit::Screen::main().bounds().width() - 10, 400});
    advance(1);
    EXPECT_EQ(host->opened, 1);
    EXPECT_FALSE(guide->alertWindow());
    EXPECT_FALSE(AppSettings::boolValue(SettingsKeys::isFirstLaunch));
    EXPECT_EQ(guide->superview(), window.get());
}

} // namespace
