/*
 * Pins down the arithmetic of view geometry and the rules of the view tree, from frame setters and
 * turned views to layout, hit testing and the responder chain. Geometry and parenting are checked
 * on loose trees, with the topmost view standing for the screen. Layout needs a visible window and
 * a turn of the main run loop, because marking a view only asks for a pass that runs later. Small
 * subclasses count the callbacks, so a test can tell one pass from two. The last test checks that
 * tree changes off the main thread stop the process.
 */
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/ViewTree.h"
#include "Kit/UI/Text/Keyboard.h"
#include "Kit/UI/Views/View.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <numbers>
#include <thread>

using namespace kit;

class ViewTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
};

TEST_F(ViewTest, GeometrySettersMoveOrResizeTheFrame)
{
    auto v = std::make_shared<View>(Rect {10, 10, 20, 30});
    struct Case {
        const char* name;
        std::function<void(View&)> change;
        Rect expect;
    };
    // Edges and centres move the view and leave its size alone: setBottom(100) gives y = 100 - 30
    // = 70, setRight(100) gives x = 100 - 20 = 80, and setCenterX(0) gives x = 0 - 20 / 2 = -10.
    const Case cases[] = {
        {"setBottom moves", [](View& x) { x.setBottom(100); }, {10, 70, 20, 30}},
        {"setRight moves", [](View& x) { x.setRight(100); }, {80, 10, 20, 30}},
        {"setLeft", [](View& x) { x.setLeft(5); }, {5, 10, 20, 30}},
        {"setTop", [](View& x) { x.setTop(5); }, {10, 5, 20, 30}},
        {"setWidth keeps origin", [](View& x) { x.setWidth(50); }, {10, 10, 50, 30}},
        {"setHeight keeps origin", [](View& x) { x.setHeight(50); }, {10, 10, 20, 50}},
        {"setOrigin", [](View& x) { x.setOrigin({1, 2}); }, {1, 2, 20, 30}},
        {"setSize", [](View& x) { x.setSize({7, 8}); }, {10, 10, 7, 8}},
        {"setCenterX", [](View& x) { x.setCenterX(0); }, {-10, 10, 20, 30}},
        {"setCenterY", [](View& x) { x.setCenterY(0); }, {10, -15, 20, 30}},
        {"moveBy moves the centre", [](View& x) { x.moveBy({5, -5}); }, {15, 5, 20, 30}},
        {"scaleBy keeps the origin", [](View& x) { x.scaleBy(2); }, {10, 10, 40, 60}},
    };
    for (auto& c : cases) {
        // Starts each row from the same frame, so no row depends on the one before it.
        v->setFrame({10, 10, 20, 30});
        c.change(*v);
        EXPECT_EQ(v->frame(), c.expect) << c.name;
    }
    v->setFrame({10, 10, 20, 30});
    EXPECT_EQ(v->right(), 30);
    EXPECT_EQ(v->bottom(), 40);
    EXPECT_EQ(v->topRight(), (Point {30, 10}));
    EXPECT_EQ(v->bottomLeft(), (Point {10, 40}));
    EXPECT_EQ(v->bottomRight(), (Point {30, 40}));
    EXPECT_EQ(v->centerX(), 20);
}

TEST_F(ViewTest, FitInSizeTestsHeightStrictlyAndWidthInclusively)
{
    auto v = std::make_shared<View>();
    struct Case {
        Rect frame;
        Size target;
        Size expect;
    };
    // Height is handled first, and the width test then sees the width that step left. For 50 x 300
    // the factor is 100 / 300, giving 16.67 x 100, and that width needs no more scaling.
    const Case cases[] = {
        {{0, 0, 200, 100}, {100, 100}, {100, 50}},          // height 100 is not above 100; width scales
        {{0, 0, 50, 300}, {100, 100}, {50.0 / 3, 100}},     // height scales, width then fits
        {{0, 0, 100, 40}, {100, 100}, {100, 40}},           // exactly as wide: factor 1
        {{5, 6, 300, 0}, {100, 100}, {100, 0}},             // height 0 skips the height step
        {{5, 6, 0, 300}, {100, 100}, {0, 100}},             // width 0 skips the width step
    };
    for (auto& c : cases) {
        v->setFrame(c.frame);
        v->fitInSize(c.target);
        EXPECT_NEAR(v->width(), c.expect.width, 1e-9);
        EXPECT_NEAR(v->height(), c.expect.height, 1e-9);
        // Fitting changes the size only; the origin stays where it was.
        EXPECT_EQ(v->origin(), c.frame.origin);
    }
}

TEST_F(ViewTest, AQuarterTurnSwapsTheFrameIntoTheBounds)
{
    // A sideways pager: a table turned by -π/2 given a portrait frame.
    auto screen = std::make_shared<View>(Rect {0, 0, 375, 667});
    auto pager = std::make_shared<View>();
    screen->addSubview(pager);
    // The turn has to come before the frame. Setting the frame of a turned view works back to the
    // bounds and centre that cover it; turning afterwards would spin a 375 x 200 view into a 200 x
    // 375 one.
    pager->setTransform(AffineTransform::rotation(-std::numbers::pi / 2));
    pager->setFrame({0, 64, 375, 200});
    EXPECT_EQ(pager->frame(), (Rect {0, 64, 375, 200}));
    // Width and height change places because the view lies on its side. The centre is that of the
    // frame: 375 / 2 = 187.5 and 64 + 200 / 2 = 164.
    EXPECT_EQ(pager->bounds().size, (Size {200, 375}));
    EXPECT_EQ(pager->center(), (Point {187.5, 164}));

    // A cell inside turned back by +π/2 shows upright.
    auto cell = std::make_shared<View>(Rect {0, 0, 200, 375});
    pager->addSubview(cell);
    auto content = std::make_shared<View>(Rect {0, 0, 375, 200});
    content->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    // Turned, the 375 x 200 content covers 200 x 375, and centred here it fills the cell exactly.
    content->setCenter({100, 187.5});
    cell->addSubview(content);
    Rect onScreen = content->convertRectTo(content->bounds(), nullptr);
    EXPECT_NEAR(onScreen.x(), 0, 1e-9);
    EXPECT_NEAR(onScreen.y(), 64, 1e-9);
    EXPECT_NEAR(onScreen.width(), 375, 1e-9);
    EXPECT_NEAR(onScreen.height(), 200, 1e-9);
    // Its own x axis runs left to right on screen again.
    Point a = content->convertPointTo({0, 0}, nullptr), b = content->convertPointTo({10, 0}, nullptr);
    // The rectangle alone could not tell upright from upside down, as a half turn covers the same
    // area. Following a step of 10 along x settles it.
    EXPECT_NEAR(b.x - a.x, 10, 1e-9);
    EXPECT_NEAR(b.y - a.y, 0, 1e-9);
}

TEST_F(ViewTest, SubviewsAreAddedInsertedMovedAndRemoved)
{
    auto root = std::make_shared<View>(Rect {0, 0, 100, 100});
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    a->setTag(1);
    b->setTag(2);
    c->setTag(3);
    root->addSubview(a);
    root->addSubview(c);
    // Goes in just behind c, giving a, b, c. Later entries lie in front.
    root->insertSubviewBelow(b, c.get());
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[1], b);
    // Already a child, so it is moved and not added twice: the order becomes b, c, a.
    root->insertSubviewAbove(a, c.get()); // reordering among siblings
    EXPECT_EQ(root->subviews().back(), a);
    root->bringSubviewToFront(b.get());
    EXPECT_EQ(root->subviews().back(), b);
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(root->subviews().front(), b);

    // Re-parenting takes the view out of its old superview.
    auto other = std::make_shared<View>();
    other->addSubview(c);
    EXPECT_EQ(c->superview(), other.get());
    // Only b and a are left in root.
    EXPECT_EQ(root->subviews().size(), 2u);

    // No cycles: a view cannot go into its own subtree.
    c->addSubview(other);
    // The other view already holds c, so the call is ignored and leaves it without a superview.
    EXPECT_EQ(other->superview(), nullptr);

    auto grandchild = std::make_shared<View>();
    grandchild->setTag(9000);
    a->addSubview(grandchild);
    EXPECT_EQ(root->viewWithTag(9000), grandchild);
    // The search starts with the view itself, and 0 is the tag of a view that was never given one.
    EXPECT_EQ(root->viewWithTag(0), root);
    EXPECT_EQ(root->viewWithTag(12345), nullptr);

    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    // The grandchild left along with a, and stays attached to it.
    EXPECT_EQ(root->viewWithTag(9000), nullptr);
    EXPECT_TRUE(grandchild->isDescendantOf(a.get()));
}

class CountingView : public View {
public:
    using View::View;
    int layouts = 0;
    int windowMoves = 0;
    void layoutSubviews() override { ++layouts; }
    // Called on leaving a window as well as on entering one, so a stay in a window counts 2.
    void didMoveToWindow() override { ++windowMoves; }
};

TEST_F(ViewTest, LayoutRunsOncePerPassAndSubviewsFollowTheirMasks)
{
    auto window = std::make_shared<Window>(Rect {0, 0, 320, 480});
    window->makeKeyAndVisible();
    auto v = std::make_shared<CountingView>(Rect {0, 0, 100, 100});
    window->addSubview(v);
    EXPECT_EQ(v->windowMoves, 1);
    EXPECT_EQ(v->window(), window.get());
    RunLoop::main().runPending();
    EXPECT_EQ(v->layouts, 1);
    v->setNeedsLayout();
    // Marking twice before the loop turns still costs one pass.
    v->setNeedsLayout();
    RunLoop::main().runPending();
    EXPECT_EQ(v->layouts, 2);
    v->setFrame({10, 0, 100, 100}); // moving does not lay out
    RunLoop::main().runPending();
    EXPECT_EQ(v->layouts, 2);

    // Takes the whole growth in both directions: 100 more in width and 50 more in height.
    auto fill = std::make_shared<View>(Rect {0, 0, 100, 100});
    fill->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    // Only the left margin may stretch, so it takes all 100: x goes from 80 to 180.
    auto pinnedRight = std::make_shared<View>(Rect {80, 10, 20, 20});
    pinnedRight->setAutoresizingMask(FlexibleLeftMargin);
    // Two flexible margins of 40 share the 100 equally, so x becomes 40 + 50 = 90.
    auto centred = std::make_shared<View>(Rect {40, 40, 20, 20});
    centred->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin);
    v->addSubview(fill);
    v->addSubview(pinnedRight);
    v->addSubview(centred);
    v->setFrame({10, 0, 200, 150}); // a new size lays out and resizes
    RunLoop::main().runPending();
    // Adding three subviews and resizing all fall into the same pass, so the count rises by one.
    EXPECT_EQ(v->layouts, 3);
    EXPECT_EQ(fill->frame(), (Rect {0, 0, 200, 150}));
    EXPECT_EQ(pinnedRight->frame(), (Rect {180, 10, 20, 20}));
    EXPECT_EQ(centred->frame(), (Rect {90, 40, 20, 20}));

    v->removeFromSuperview();
    EXPECT_EQ(v->windowMoves, 2);
    EXPECT_EQ(v->window(), nullptr);
}

TEST_F(ViewTest, HitTestingFollowsTransformsAndSkipsHiddenAndDisabledViews)
{
    auto window = std::make_shared<Window>(Rect {0, 0, 320, 480});
    window->makeKeyAndVisible();
    auto turned = std::make_shared<View>(Rect {0, 0, 200, 100});
    turned->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    turned->setCenter({100, 150}); // on screen: x 50-150, y 50-250
    window->addSubview(turned);
    auto inner = std::make_shared<View>(Rect {0, 0, 50, 100}); // the first quarter of the turned view
    turned->addSubview(inner);

    // The turned view's x axis runs down the screen. The point (100, 60) is 90 above the centre,
    // so it is x = 100 - 90 = 10 inside, within the first 50. At y = 200 it is x = 150, past the
    // inner view.
    EXPECT_EQ(window->hitTest({100, 60}, nullptr), inner.get());
    EXPECT_EQ(window->hitTest({100, 200}, nullptr), turned.get());
    EXPECT_EQ(window->hitTest({20, 60}, nullptr), window.get());
    inner->setHidden(true);
    // A hidden view lets the touch through to the one that holds it.
    EXPECT_EQ(window->hitTest({100, 60}, nullptr), turned.get());
    turned->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({100, 60}, nullptr), window.get());
    // Enabled again first, so that the zero alpha alone explains the next miss.
    turned->setUserInteractionEnabled(true);
    turned->setAlpha(0);
    EXPECT_EQ(window->hitTest({100, 60}, nullptr), window.get());
}

TEST_F(ViewTest, BoundsOriginScrollsTheSubviews)
{
    auto screen = std::make_shared<View>(Rect {0, 0, 375, 667});
    auto scroller = std::make_shared<View>(Rect {0, 0, 100, 100});
    screen->addSubview(scroller);
    auto row = std::make_shared<View>(Rect {0, 150, 100, 44});
    scroller->addSubview(row);
    // Only the origin of the bounds differs from before: content at y = 150 now shows at 150 - 120
    // = 30, while the row's own frame stays the same.
    scroller->setBounds({0, 120, 100, 100});
    scroller->setClipsToBounds(true);
    EXPECT_EQ(row->convertPointTo({0, 0}, scroller.get()), (Point {0, 150}));
    EXPECT_EQ(row->convertPointTo({0, 0}, nullptr), (Point {0, 30}));
    // Hit testing takes the scroller's bounds coordinates: the row is at 150 there.
    EXPECT_EQ(scroller->hitTest({10, 160}, nullptr), row.get());
    // The visible stretch runs from 120 to 220, so 130 is inside the scroller but above the row.
    EXPECT_EQ(scroller->hitTest({10, 130}, nullptr), scroller.get());
    // Screen y 40 becomes 40 + 120 = 160 in the scroller, and the row covers 150 to 194.
    EXPECT_EQ(screen->hitTest({10, 40}, nullptr), row.get());
}

class FakeController : public Responder, public std::enable_shared_from_this<FakeController> {
public:
    // The pointer shares ownership of this object, which therefore has to be held by a shared_ptr
    // already. The address in it is for comparing, not for calling through.
    std::shared_ptr<ViewController> asViewController() override
    {
        // Stands in for a real view controller: answers a non-null pointer without one.
        return std::shared_ptr<ViewController>(shared_from_this(), reinterpret_cast<ViewController*>(this));
    }
    Responder* nextResponder() const override { return parent; }
    // Not owned; null ends the chain here.
    Responder* parent = nullptr;
};

TEST_F(ViewTest, TheResponderChainRunsThroughTheViewController)
{
    auto root = std::make_shared<View>();
    auto child = std::make_shared<View>();
    root->addSubview(child);
    EXPECT_EQ(child->viewController(), nullptr);
    EXPECT_EQ(child->nextResponder(), root.get());

    auto controller = std::make_shared<FakeController>();
    root->setController(controller);
    EXPECT_EQ(root->nextResponder(), controller.get());
    // The child has no controller of its own: the search climbs the chain through root to find
    // one.
    EXPECT_EQ(child->viewController().get(), reinterpret_cast<ViewController*>(controller.get()));
    // The controller's own root view answers it too.
    EXPECT_EQ(root->viewController().get(), reinterpret_cast<ViewController*>(controller.get()));
    controller.reset();
    // The test held the last reference, so the view does not keep its controller alive. Root has
    // no superview either, and the chain ends.
    EXPECT_EQ(root->nextResponder(), nullptr);
}

TEST_F(ViewTest, AViewTreeDumpShowsClassesTagsFramesAndFlags)
{
    auto root = std::make_shared<View>(Rect {0, 0, 100, 50});
    auto child = std::make_shared<View>(Rect {1.5, 2, 10, 10});
    child->setTag(110);
    child->setHidden(true);
    child->setAlpha(0.5);
    root->addSubview(child);
    // Each level is indented by two spaces, and defaults are left out: root shows no tag, no flag
    // and no alpha.
    EXPECT_EQ(driver::dumpViewTree(*root), "View (0,0,100,50)\n  View #110 (1.5,2,10,10) hidden alpha=0.5\n");

    // Values that round to whole numbers print as whole numbers.
    child->removeFromSuperview();
    // Covers rounding up (1.999 to 2), rounding down (10.004 to 10), a small negative that must
    // print as 0 without a sign, and a fraction that is kept.
    root->addSubview(std::make_shared<View>(Rect {1.999, -0.001, 10.004, 2.25}));
    EXPECT_EQ(driver::dumpViewTree(*root), "View (0,0,100,50)\n  View (2,0,10,2.25)\n");
}

class RestlessView : public View {
public:
    using View::View;
    int layouts = 0;
    void layoutSubviews() override
    {
        ++layouts;
        // Adding a subview marks this view again, in every pass.
        addSubview(std::make_shared<View>());
        // Takes a subview out again in each pass, so the tree does not grow while the view keeps
        // being marked.
        subviews().front()->removeFromSuperview();
    }
};

TEST_F(ViewTest, AViewThatMarksItselfWhileLayingOutCannotKeepTheLoopBusy)
{
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto restless = std::make_shared<RestlessView>(Rect {0, 0, 10, 10});
    window->addSubview(restless);
    RunLoop::main().runPending(); // returns
    EXPECT_GT(restless->layouts, 0);
    // The number of passes in one turn is limited. The test sets a ceiling of 8 and leaves the
    // exact count open.
    EXPECT_LE(restless->layouts, 8);
}

TEST(ViewDeathTest, TheViewTreeChangesOnTheMainThreadOnly)
{
    ASSERT_TRUE(RunLoop::main().isMainThread());
    auto parent = std::make_shared<View>(Rect{0, 0, 10, 10});
    auto child = std::make_shared<View>(Rect{0, 0, 5, 5});
    // Joins before returning, so the objects captured by reference outlive the thread, and the
    // failed check strikes while the death test is still watching.
    auto offMain = [](auto work) {
        std::thread other(work);
        other.join();
    };
    // Matches the source file and line number as well as the message, so the form of the report is
    // checked too.
    EXPECT_DEATH(offMain([&] { parent->addSubview(child); }), "View\\.cpp:[0-9]+: check failed: .*main thread only");
    // Needed although the line above names the same call: a death test runs its statement in a
    // child process, so this process's tree has not changed, and the removal below needs a child
    // that is really attached.
    parent->addSubview(child);
    EXPECT_DEATH(offMain([&] { child->removeFromSuperview(); }), "main thread only");
    EXPECT_DEATH(offMain([&] { parent->setNeedsLayout(); }), "main thread only");
}
