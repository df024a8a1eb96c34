/*
 * Checks a pull-to-refresh header against a scroll view: when a drag triggers a refresh, how the
 * header's state follows the pull, and how loading ends. One List object is delegate to both
 * sides, passing scroll events on to the header and answering the header's questions. Tests either
 * set the offset and call the header directly or send touches through the dispatcher, and step a
 * manual clock for whatever takes time.
 */
#include "Kit/Core/Clock.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/RefreshHeaderView.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Views/TouchDispatcher.h"
#include "Kit/UI/Views/Window.h"
#include "Support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kit;

namespace {

class List : public ScrollViewDelegate, public RefreshHeaderViewDelegate {
public:
    std::shared_ptr<RefreshHeaderView> header;
    bool loading = false;
    int refreshes = 0;
    // Runs inside the header's trigger call, so a test can act on the header before that call
    // returns.
    std::function<void()> onRefresh;
    void scrollViewDidScroll(ScrollView& sv) override { header->refreshScrollViewDidScroll(sv); }
    void scrollViewDidEndDragging(ScrollView& sv, bool) override { header->refreshScrollViewDidEndDragging(sv); }
    void refreshHeaderDidTriggerRefresh(RefreshHeaderView&) override
    {
        ++refreshes;
        if (onRefresh)
            onRefresh();
    }
    bool refreshHeaderDataSourceIsLoading(RefreshHeaderView&) override { return loading; }
    double refreshHeaderDataSourceLastUpdated(RefreshHeaderView&) override { return 1234; }
};

class RefreshHeaderViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::useManual();
        window = std::make_shared<Window>();
        scroll = std::make_shared<ScrollView>(Rect {0, 0, 320, 480});
        scroll->setContentSize({320, 2000});
        // As tall as the scroll view and placed right above its content, the header comes into
        // sight when the offset turns negative. It is assigned before the list becomes the scroll
        // view's delegate, because the relays use it without a null check.
        list->header = std::make_shared<RefreshHeaderView>(Rect {0, -480, 320, 480});
        list->header->setDelegate(list);
        scroll->addSubview(list->header);
        scroll->setDelegate(list);
        window->addSubview(scroll);
        window->makeKeyAndVisible();
    }
    void TearDown() override { Clock::useReal(); }

    test::TemporaryHome home;
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<List> list = std::make_shared<List>();
};

TEST_F(RefreshHeaderViewTest, ADragLetGoSixtyFivePointsDownOrMoreRefreshesOnce)
{
    struct Case {
        double pull; // points the content is pulled down when the finger lifts
        bool loading;
        int refreshes;
    };
    const Case cases[] = {{64.5, false, 0}, {65, false, 1}, {90, false, 1}, {90, true, 0}};
    for (auto& c : cases) {
        list->refreshes = 0;
        list->loading = c.loading;
        // Each case has to undo the one before. The state goes first: a header still loading
        // changes the inset when the offset moves.
        list->header->setState(RefreshHeaderView::State::Normal);
        scroll->setContentInset({});
        scroll->setContentOffset({0, -c.pull});
        list->header->refreshScrollViewDidEndDragging(*scroll);
        EXPECT_EQ(list->refreshes, c.refreshes) << c.pull;
        EXPECT_EQ(list->header->state() == RefreshHeaderView::State::Loading, c.refreshes == 1) << c.pull;
        RunLoop::main().advance(0.2);
        EXPECT_EQ(scroll->contentInset().top, c.refreshes ? 60 : 0) << c.pull;
    }
}

TEST_F(RefreshHeaderViewTest, WhileDraggingTheArrowTurnsAtTheTriggerDistanceAndLoadingSpins)
{
    EXPECT_EQ(list->header->state(), RefreshHeaderView::State::Normal);
    list->header->refreshLastUpdatedDate();
    EXPECT_EQ(list->header->lastUpdated(), 1234);
    // Pull 200 points of finger (100 of content) and hold: pulling.
    auto& d = TouchDispatcher::shared();
    d.touchDown(1, {160, 100});
    for (int y = 120; y <= 300; y += 20) {
        RunLoop::main().advance(0.05);
        d.touchMove(1, {160, double(y)});
    }
    // Half of the finger's 200 points reach the content, and 100 is beyond the 65-point trigger.
    EXPECT_EQ(list->header->state(), RefreshHeaderView::State::Pulling);
    // Back up to 40 points: normal again.
    for (int y = 280; y >= 180; y -= 20) {
        RunLoop::main().advance(0.05);
        d.touchMove(1, {160, double(y)});
    }
    // The finger is 180 - 100 = 80 points down, so the content is 40 down; letting go here must
    // not refresh.
    EXPECT_EQ(scroll->contentOffset().y, -40);
    EXPECT_EQ(list->header->state(), RefreshHeaderView::State::Normal);
    d.touchUp(1, {160, 180});
    RunLoop::main().advance(2);
    EXPECT_EQ(list->refreshes, 0);

    list->header->setState(RefreshHeaderView::State::Loading);
    EXPECT_TRUE(list->header->arrowView()->isHidden());
    EXPECT_FALSE(list->header->spinnerView()->isHidden());
    // For a rotation, b is the sine of the angle: 0 at the start and 1 after 90 degrees, so a full
    // turn takes half a second.
    double a = list->header->spinnerView()->presentation().transform.b;
    RunLoop::main().advance(0.125);
    double b = list->header->spinnerView()->presentation().transform.b;
    EXPECT_NEAR(a, 0, 1e-9);
    EXPECT_NEAR(b, 1, 1e-6) << "a quarter turn in an eighth of a second";
    // While loading, the room at the top follows the pull up to 60 points.
    scroll->setContentOffset({0, -30});
    // The offset reaches the header through the list's relay; a pull of 30 is under the cap and is
    // matched exactly, while 90 is cut to 60.
    EXPECT_EQ(scroll->contentInset().top, 30);
    scroll->setContentOffset({0, -90});
    EXPECT_EQ(scroll->contentInset().top, 60);
    list->header->refreshScrollViewDataSourceDidFinishedLoading(*scroll);
    EXPECT_EQ(list->header->state(), RefreshHeaderView::State::Normal);
    EXPECT_FALSE(list->header->spinnerView()->animationForKey("refreshSpin"));
}

TEST_F(RefreshHeaderViewTest, ARefreshThatFinishesBeforeTheTriggerReturnsLeavesTheHeaderIdle)
{
    // Data at hand (a cache, say): the list says loading finished while still being told to start.
    list->onRefresh = [this] { list->header->refreshScrollViewDataSourceDidFinishedLoading(*scroll); };
    scroll->setContentOffset({0, -90});
    list->header->refreshScrollViewDidEndDragging(*scroll);
    EXPECT_EQ(list->refreshes, 1);
    RunLoop::main().advance(0.5);
    // If the header went into loading after the callback returned, the finish would already be
    // spent, and it would stay there with 60 points of inset and the spinner turning.
    EXPECT_EQ(list->header->state(), RefreshHeaderView::State::Normal);
    EXPECT_EQ(scroll->contentInset().top, 0);
    EXPECT_FALSE(list->header->spinnerView()->animationForKey("refreshSpin"));
}

} // namespace
