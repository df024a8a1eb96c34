/*
 * Tests the popup that asks which kind of post to make, and what it hands to the new post screen.
 * openHost() builds a navigation stack with one root screen, and showChooser() opens the popup on
 * that root, so it must come second. A NewPostContext goes in; choosing a kind closes the popup
 * and puts a FatieViewController carrying the kind and the context's theme on top of the stack.
 * The open popup is shared state reached through NewPostChooser::current(), so it has to be gone
 * before the next test starts.
 */
#include "PostFixture.h"

#include "Kit/Testing/Driver.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Openings/NewPostOpening.h"
#include "Main/Post/NewPostChooser.h"
#include "Main/Post/SelectTableViewCell.h"
#include "Main/Support/Common.h"

using namespace mirel;

namespace {

class KindChooserTest : public test::PostFixture {
protected:
    // Closes a popup that a test left open, for example when an assertion ended it early. This
    // runs before the base teardown, while the screens under the popup still exist.
    void TearDown() override
    {
        if (auto shown = NewPostChooser::current())
            shown->selectPlaceWindowTapClick();
        PostFixture::TearDown();
    }

    // A screen with a new-post button, alone on its stack.
    void openHost()
    {
        root = std::make_shared<BaseViewController>();
        nav = std::make_shared<BaseNavViewController>(root);
        window = std::make_shared<kit::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        kit::Window::layoutAllWindows();
    }

    std::shared_ptr<NewPostChooser> showChooser(const NewPostContext& context)
    {
        openNewPostChooser(*root, context);
        // The popup is picked up from current(), which may be null, so layout is skipped in that
        // case and the caller asserts the result.
        auto chooser = NewPostChooser::current();
        if (chooser)
            kit::Window::layoutAllWindows();
        return chooser;
    }

    std::shared_ptr<SelectTableViewCell> row(NewPostChooser& chooser, std::size_t index)
    {
        // Laid out from the outside in: the table needs its size from the window before it can
        // make its rows.
        chooser.window()->layoutIfNeeded();
        chooser.window()->selectTableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<SelectTableViewCell>(chooser.window()->selectTableView()->cellForRowAtIndexPath(kit::IndexPath {0, index}));
    }
};

TEST_F(KindChooserTest, EachKindOpensTheNewPostScreenWithThatKindOnTheSquare)
{
    openHost();
    // The kind is not the row index: rows 0, 1 and 2 give kinds 2, 1 and 3. Only the last row goes
    // without a line below it.
    struct Case {
        std::size_t row;
        const char* title;
        const char* slogan;
        int kind;
        bool bottomLine;
    } cases[] = {
        {0, "求图", "请停止装逼，先帮我找张图！", 2, true},
        {1, "Mirel", "在寡人面前，尔等都是渣渣！", 1, true},
        {2, "发帖", "都腾点地方，让我来发个精！", 3, false},
    };
    int posted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Left without a theme, so the new post screen must fall back to board 1 and the square's
        // title.
        NewPostContext context;
        context.onPosted = [&] { ++posted; };
        auto chooser = showChooser(context);
        ASSERT_TRUE(chooser);
        EXPECT_FALSE(chooser->window()->isHidden());
        EXPECT_EQ(chooser->window()->windowLevel(), 1003);
        auto cell = row(*chooser, c.row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->sendThemeLabel()->text(), std::string(c.title) + "\n" + c.slogan);
        EXPECT_EQ(cell->bottomLineView()->isHidden(), !c.bottomLine);
        // Each kind shows its icon and its picture: no blank corners in the row.
        EXPECT_TRUE(cell->sendThemeImageView()->image());
        EXPECT_TRUE(cell->themeHeadImage()->image());

        ASSERT_TRUE(kit::driver::tap(*cell));
        // The local pointer keeps the popup alive, so its window can still be checked after
        // current() has let go of it.
        EXPECT_TRUE(chooser->window()->isHidden());
        EXPECT_FALSE(NewPostChooser::current());
        // The screen is pushed with a transition; the top of the stack is read only once that has
        // ended.
        ASSERT_TRUE(waitFor([&] { return !nav->isTransitioning(); }, 5));
        auto post = std::dynamic_pointer_cast<FatieViewController>(nav->topViewController());
        ASSERT_TRUE(post);
        EXPECT_EQ(post->bbsType, c.kind);
        EXPECT_EQ(post->themeId, 1);
        EXPECT_EQ(post->isFromWhere, 0);
        EXPECT_EQ(post->selectTitle, "大杂烩");
        ASSERT_TRUE(post->finishBlock);
        // Called by hand in place of a real post. It must lead to the context's onPosted, which is
        // why posted reaches 3 after the three kinds.
        post->finishBlock();
        nav->popToRootViewControllerAnimated(false);
        // The next kind needs the root on top again, since the popup is opened from it.
        ASSERT_TRUE(waitFor([&] { return !nav->isTransitioning() && nav->topViewController() == root; }, 5));
    }
    EXPECT_EQ(posted, 3);
}

// Each row shows its title and its whole slogan, one line each, on the smallest screen as on the
// large ones: a slogan too wide for a narrow row is drawn smaller, never wrapped onto a third line
// the row cannot show or cut; where it fits it keeps its size.
TEST_F(KindChooserTest, EveryRowShowsItsWholeSloganOnEveryScreen)
{
    // The screen profile is global, so it is put back by a destructor: that also runs when an
    // ASSERT leaves the test early, and later tests keep the default screen.
    struct ProfileGuard {
        ~ProfileGuard()
        {
            kit::Screen::main().setProfile(kit::Screen::defaultProfile());
            resetScreenConstantsForTesting();
        }
    } guard;
    struct Case {
        const char* profile;
        bool shrunk;
    } cases[] = {{"320x480", true}, {"375x667", false}, {"414x736", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        kit::Screen::main().setProfile(*kit::Screen::profileNamed(c.profile));
        // Follows each change of profile, so that sizes worked out from the previous screen are
        // not used for the new one. The host is built after it for the same reason.
        resetScreenConstantsForTesting();
        openHost();
        auto chooser = showChooser({});
        ASSERT_TRUE(chooser);
        bool anyShrunk = false;
        for (std::size_t index = 0; index < 3; ++index) {
            auto cell = row(*chooser, index);
            ASSERT_TRUE(cell);
            const auto& label = *cell->sendThemeLabel();
            ASSERT_TRUE(label.attributedText());
            // Laid out at the label's width with no line limit: two lines, within its height.
            kit::TextLayout::Options unlimited;
            unlimited.width = label.bounds().width();
            const kit::TextLayout whole(*label.attributedText(), unlimited);
            // The text is the title, a line break and the slogan, which makes two lines. A slogan
            // that wraps would make three.
            EXPECT_EQ(whole.lineCount(), 2) << label.text();
            EXPECT_LE(whole.size().height, label.bounds().height()) << label.text();
            EXPECT_LE(label.frame().maxX(), cell->themeHeadImage()->frame().x()) << "the text stays clear of the picture";
            // The slogan's size: its own where it fits, never below the smallest.
            const auto& runs = label.attributedText()->runs();
            ASSERT_FALSE(runs.empty());
            // The slogan comes after the title, so the last run of the text carries its font.
            const double sloganSize = runs.back().attributes.font->pointSize();
            EXPECT_GE(sloganSize, SelectTableViewCell::smallestSloganFontSize);
            // Gathered over the three rows: on the narrow screen one smaller slogan is enough,
            // while on the wider ones every slogan must keep its full size.
            anyShrunk |= sloganSize < SelectTableViewCell::sloganFontSize;
        }
        EXPECT_EQ(anyShrunk, c.shrunk);
        chooser->selectPlaceWindowTapClick();
        kit::RunLoop::main().advance(1);
    }
}

TEST_F(KindChooserTest, FromAThemePageTheNewPostScreenStartsOnThatTheme)
{
    openHost();
    NewPostContext context;
    context.themeId = 5;
    context.themeTitle = "游戏开黑群";
    context.fromThemePage = true;
    context.isFollow = true;
    auto chooser = showChooser(context);
    ASSERT_TRUE(chooser);
    // The argument is the kind, not a row: 3 is the kind that the last row, index 2, stands for.
    // Calling the chooser directly leaves out the tap and the table.
    chooser->selectTableViewCell(3);
    auto post = std::dynamic_pointer_cast<FatieViewController>(nav->topViewController());
    ASSERT_TRUE(post);
    EXPECT_EQ(post->bbsType, 3);
    EXPECT_EQ(post->themeId, 5);
    // 1 marks a screen opened from a theme page; without fromThemePage it is 0, as the test of the
    // three kinds expects.
    EXPECT_EQ(post->isFromWhere, 1);
    EXPECT_TRUE(post->isFollow);
    EXPECT_EQ(post->selectTitle, "游戏开黑群");
}

TEST_F(KindChooserTest, OnlyTheDimmedAreaClosesTheChooserAndNothingElseHappens)
{
    openHost();
    auto chooser = showChooser({});
    ASSERT_TRUE(chooser);
    auto& window = *chooser->window();
    const double w = widthScale(), h = heightScale();
    const kit::Rect panel = window.panelView()->frame();
    EXPECT_DOUBLE_EQ(panel.x(), (screenWidth() - 313 * w) / 2);
    // The top offset is worked out from the width scale, like the left one, while the height uses
    // the height scale.
    EXPECT_DOUBLE_EQ(panel.y(), (screenHeight() - 313 * w) / 2);
    EXPECT_DOUBLE_EQ(panel.height(), 310 * h);
    EXPECT_FALSE(window.selectTableView()->isScrollEnabled());

    // The panel's header is no way out.
    kit::driver::tapAt(kit::driver::screenCenter(*window.headerLabel()));
    EXPECT_FALSE(window.isHidden());
    EXPECT_EQ(nav->topViewController(), root);

    // Without an owner, neither the mask nor a row does anything.
    auto owner = window.selectDelegate;
    window.selectDelegate.reset();
    // A point near the top left corner, on the dimmed area and outside the panel.
    kit::driver::tapAt({4, 4});
    window.didSelectRowAtIndexPath(*window.selectTableView(), {0, 1});
    EXPECT_FALSE(window.isHidden());
    EXPECT_EQ(nav->topViewController(), root);

    window.selectDelegate = owner;
    // The same tap as before, now with an owner, closes the popup. That shows the earlier tap did
    // land on the dimmed area and had no effect only because nobody was there to act on it.
    kit::driver::tapAt({4, 4});
    EXPECT_TRUE(window.isHidden());
    EXPECT_FALSE(NewPostChooser::current());
    EXPECT_EQ(nav->topViewController(), root);
}

} // namespace
