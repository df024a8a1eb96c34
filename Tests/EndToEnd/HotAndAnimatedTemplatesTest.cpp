#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Catalogue/DynamicCollectionViewCell.h"
#include "Main/Catalogue/DynamicTemplateViewController.h"
#include "Main/Catalogue/HotViewController.h"
#include "Main/Home/HomeViewController.h"
#include "Main/Make/EditViewController.h"
#include "Main/Screens/PagedListFooter.h"
#include "Main/Template/CatalogueFixture.h"
#include "Main/Widgets/CSSegment.h"

#include <cmath>
#include <set>

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kHotList = "/api/template/hot/list/";
constexpr const char* kLatest = "/api/template/animation/latest";
constexpr const char* kPopular = "/api/template/animation/popular";

std::vector<std::int64_t> rowIds(const DataList& list)
{
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (auto t = dataListItem<CategoryHotModel>(list, i))
            out.push_back(t->templateId);
    return out;
}

// Every text shown in heads-up messages under `root`.
std::vector<std::string> shownHuds(kit::View& root)
{
    std::vector<std::string> out;
    std::function<void(kit::View&)> walk = [&](kit::View& v) {
        if (auto* hud = dynamic_cast<kit::ProgressHud*>(&v))
            out.push_back(hud->labelText());
        for (auto& s : v.subviews())
            walk(*s);
    };
    walk(root);
    return out;
}

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

server::Misbehaviour replyWith(const std::string& json)
{
    return {.status = 200, .contentType = "application/json", .body = json};
}

} // namespace

class HotAndAnimatedTemplatesTest : public CatalogueFixture {
protected:
    // The template home's tile with `tag`, tapped as a user would; returns the screen pushed.
    template <class Screen>
    std::shared_ptr<Screen> openFromTile(std::int64_t tag)
    {
        shell()->setSelectedIndex(2);
        advance(1);
        auto stack = shell()->navigationControllerAt(2);
        auto home = std::dynamic_pointer_cast<HomeViewController>(stack->viewControllers().front());
        if (!home || !waitFor([&] { return home->homeCollectionView()->headView() != nullptr; }))
            return nullptr;
        settle();
        auto tile = home->homeCollectionView()->headView()->viewWithTag(tag);
        if (!tile || !kit::driver::tap(*tile))
            return nullptr;
        advance(1);
        return std::dynamic_pointer_cast<Screen>(stack->topViewController());
    }

    void tapSegment(CSSegment& segment, int index)
    {
        kit::driver::tapAt(kit::driver::screenCenter(*segment.viewWithTag(100 + index)));
        advance(0.1);
    }

    // Lets a heads-up message run its course so the next one is seen alone.
    void clearHuds() { advance(3); }
};

// The "热门" tile opens the hot screen, which asks for both lists ("cls" 0 and 1) before any
// segment is touched; each grid shows its list in server order with rank badges that follow the
// rows; switching segments only swaps the grids; a pull-down while its load is out sends nothing.
TEST_F(HotAndAnimatedTemplatesTest, HotScreenLoadsBothListsAndSwitchesWithoutRequests)
{
    launchAndSignIn();
    sent.clear();
    auto hot = openFromTile<HotViewController>(HomeViewController::hotTileTag);
    ASSERT_TRUE(hot) << "the hot screen is pushed";
    EXPECT_EQ(hot->title(), "热门模板");
    EXPECT_EQ(sentStartingWith("combination_tab_"), (Events {{"combination_tab_hot", ""}}));
    auto now = hot->curHotTempView();
    auto most = hot->mostUsedTempView();
    ASSERT_TRUE(waitFor([&] { return !hot->hotArrs().empty() && !hot->mostUsedArrs().empty() && now->isPullDownComplete()
                                      && most->isPullDownComplete(); }));
    auto cls = asked(kHotList, "cls");
    EXPECT_EQ(std::multiset<std::string>(cls.begin(), cls.end()), (std::multiset<std::string> {"0", "1"}));
    EXPECT_FALSE(now->isHidden());
    EXPECT_TRUE(most->isHidden());
    for (auto* pair : {&hot->hotArrs(), &hot->mostUsedArrs()}) {
        auto& grid = pair == &hot->hotArrs() ? static_cast<HotTemplateView&>(*now) : *most;
        std::vector<std::int64_t> expected;
        for (auto& m : *pair)
            expected.push_back(m->templateId);
        EXPECT_EQ(rowIds(*grid.dataList()), expected);
    }
    ASSERT_GE(hot->mostUsedArrs().size(), 4u);

    // Badges: red and bold 12 for ranks 1-3, grey from rank 4 in the grid's own font.
    tapSegment(*hot->mySegment(), 1);
    EXPECT_TRUE(now->isHidden());
    EXPECT_FALSE(most->isHidden());
    advance(0.5);
    settle();
    for (auto* grid : {static_cast<HotTemplateView*>(now.get()), static_cast<HotTemplateView*>(most.get())}) {
        grid->setHidden(false);
        grid->layoutIfNeeded();
        for (std::size_t row : {0, 2, 3}) {
            auto cell = std::dynamic_pointer_cast<HotTemplateViewCell>(grid->cellForItemAtIndexPath(kit::IndexPath {0, row}));
            ASSERT_TRUE(cell) << row;
            cell->layoutIfNeeded();
            EXPECT_EQ(cell->indexLabel()->text(), std::to_string(row + 1));
            EXPECT_EQ(cell->hotImgView()->image(), kit::Image::named(row < 3 ? "hot_red_bg.png" : "hot_gray.png"));
            const bool bold = row < 3 || grid->kind() == HotListKind::CurrentHot;
            EXPECT_EQ(cell->indexLabel()->font().isBold(), bold) << row;
            EXPECT_EQ(cell->indexLabel()->font().pointSize(), row < 3 ? 12 : 10);
        }
    }
    now->setHidden(true);
    tapSegment(*hot->mySegment(), 0);
    EXPECT_FALSE(now->isHidden());
    EXPECT_TRUE(most->isHidden());
    EXPECT_EQ(server.requestsTo(kHotList).size(), 2u) << "switching sends nothing";

    // A pull-down while the same grid's load is out does nothing.
    most->refreshHeaderDidTriggerRefresh(*most->refreshHeaderView());
    most->refreshHeaderDidTriggerRefresh(*most->refreshHeaderView());
    EXPECT_FALSE(most->isPullDownComplete());
    ASSERT_TRUE(waitFor([&] { return most->isPullDownComplete(); }));
    EXPECT_EQ(asked(kHotList, "cls").back(), "1");
    EXPECT_EQ(server.requestsTo(kHotList).size(), 3u);
}

// Failures of a refresh keep the rows, say why, and re-arm pulling: no network, a refusal with
// and without its message, a reply of unknown "rt", and an empty list (no message).
TEST_F(HotAndAnimatedTemplatesTest, HotRefreshFailuresKeepTheRowsAndRearmPulling)
{
    launchAndSignIn();
    auto hot = openFromTile<HotViewController>(HomeViewController::hotTileTag);
    ASSERT_TRUE(hot);
    auto grid = hot->mostUsedTempView();
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete() && hot->curHotTempView()->isPullDownComplete(); }));
    settle();
    const auto rows = rowIds(*grid->dataList());
    ASSERT_FALSE(rows.empty());

    struct Case {
        server::Misbehaviour misbehaviour;
        std::string hud; // empty: none
    } cases[] = {
        {{.dropConnection = true}, HotViewController::mostUsedFailureText},
        {replyWith(R"({"rt":0,"message":"模板库维护中"})"), "模板库维护中"},
        {replyWith(R"({"rt":0})"), HotViewController::serverErrorText},
        {replyWith(R"({"rt":7,"templates":[{"id":1}]})"), HotViewController::serverErrorText},
        {replyWith(R"({"rt":1,"templates":[]})"), ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.hud.empty() ? "empty list" : c.hud);
        server.setMisbehaviourForTesting(kHotList, c.misbehaviour);
        grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
        EXPECT_FALSE(grid->isPullDownComplete());
        ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
        EXPECT_EQ(rowIds(*grid->dataList()), rows);
        EXPECT_FALSE(grid->reloading());
        auto huds = shownHuds(*hot->view());
        if (c.hud.empty())
            EXPECT_TRUE(huds.empty());
        else
            EXPECT_EQ(huds, (std::vector<std::string> {c.hud}));
        clearHuds();
    }
}

// A failed first load leaves both grids empty with each segment's own message; pulling the
// most-used grid down asks again and fills it.
TEST_F(HotAndAnimatedTemplatesTest, HotFailedFirstLoadIsRetriedByPullDown)
{
    server.setMisbehaviourForTesting(kHotList, {.dropConnection = true});
    launchAndSignIn();
    auto hot = openFromTile<HotViewController>(HomeViewController::hotTileTag);
    ASSERT_TRUE(hot);
    auto grid = hot->mostUsedTempView();
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete() && hot->curHotTempView()->isPullDownComplete(); }));
    auto huds = shownHuds(*hot->view());
    EXPECT_TRUE(contains(huds, HotViewController::hotFailureText));
    EXPECT_TRUE(contains(huds, HotViewController::mostUsedFailureText));
    EXPECT_TRUE(grid->dataList()->empty());

    server.clearMisbehavioursForTesting();
    tapSegment(*hot->mySegment(), 1);
    grid->layoutIfNeeded();
    ASSERT_TRUE(grid->refreshHeaderView()) << "an empty grid can still be pulled down";
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    ASSERT_TRUE(waitFor([&] { return !grid->dataList()->empty() && grid->isPullDownComplete(); }));
    EXPECT_TRUE(hot->curHotTempView()->dataList()->empty()) << "the other segment is left alone";
}

// The "动态模板" tile opens the animated screen: one first-page request to each path without a
// cursor; pulling up pages by the reply's "last_id" to the server's end marker, which shows the
// no-more footer and keeps rows and cursor (a further pull-up repeats it); a pull-down starts
// again without a cursor and replaces the rows, the footer staying at "没有更多内容了".
TEST_F(HotAndAnimatedTemplatesTest, AnimatedPagesByCursorToTheEndMarker)
{
    launchAndSignIn();
    sent.clear();
    auto screen = openFromTile<DynamicTemplateViewController>(HomeViewController::animatedTileTag);
    ASSERT_TRUE(screen) << "the animated screen is pushed";
    EXPECT_EQ(screen->title(), "动态模板");
    EXPECT_EQ(sentStartingWith("combination_tab_"), (Events {{"combination_tab_latest", ""}}));
    auto grid = screen->curHotTempView();
    ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete() && screen->mostUsedTempView()->isPullUpComplete(); }));
    EXPECT_EQ(asked(kLatest, "last_id"), (std::vector<std::string> {"-"}));
    EXPECT_EQ(asked(kPopular, "last_id"), (std::vector<std::string> {"-"}));
    grid->layoutIfNeeded();
    ASSERT_TRUE(grid->moreButton());
    EXPECT_EQ(PagedListFooter::text(*grid->moreButton()), "正在加载");

    const auto first = rowIds(*grid->dataList());
    ASSERT_FALSE(first.empty());
    std::vector<std::string> cursors {"-"};
    for (int page = 0; page < 10 && screen->lastId1() > 0; ++page) {
        const std::int64_t cursor = screen->lastId1();
        const std::size_t before = grid->dataList()->size();
        grid->loadMoreAction();
        EXPECT_FALSE(grid->isPullUpComplete());
        grid->loadMoreAction(); // a second trigger meanwhile sends nothing
        ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete(); }));
        cursors.push_back(std::to_string(cursor));
        EXPECT_GT(grid->dataList()->size(), before) << "appended";
        EXPECT_EQ(rowIds(*grid->dataList())[before - 1], cursor) << "the cursor is the last row before the page";
    }
    const auto all = rowIds(*grid->dataList());
    EXPECT_GT(all.size(), first.size());
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), all.size()) << "no template twice";
    EXPECT_TRUE(std::equal(first.begin(), first.end(), all.begin()));
    const std::int64_t endCursor = screen->lastId1();
    EXPECT_LT(endCursor, 0) << "the server's end marker";

    for (int again = 0; again < 2; ++again) {
        grid->loadMoreAction();
        ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete(); }));
        cursors.push_back(std::to_string(endCursor));
        EXPECT_EQ(rowIds(*grid->dataList()), all);
        EXPECT_EQ(screen->lastId1(), endCursor);
        EXPECT_EQ(PagedListFooter::text(*grid->moreButton()), "没有更多内容了");
        EXPECT_TRUE(grid->isPullDownComplete());
    }
    EXPECT_EQ(asked(kLatest, "last_id"), cursors);

    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    EXPECT_EQ(asked(kLatest, "last_id").back(), "-");
    EXPECT_EQ(rowIds(*grid->dataList()), first);
    EXPECT_EQ(PagedListFooter::text(*grid->moreButton()), "没有更多内容了");
    EXPECT_EQ(asked(kPopular, "last_id").size(), 1u) << "the other segment sent nothing more";
}

// A pull-down while a pull-up is out: the late page is dropped (not appended to the fresh first
// page, cursor untouched), and a pull-up while the first page is out waits; afterwards the pages
// follow on from the fresh list's cursor.
// Every row of the animated and hot grids stands in the same three columns, the last row too
// (it kept the layout's minimum gaps and stood askew under the rows above).
TEST_F(HotAndAnimatedTemplatesTest, TheLastRowKeepsTheColumnsOfTheRowsAbove)
{
    launchAndSignIn();
    auto screen = openFromTile<DynamicTemplateViewController>(HomeViewController::animatedTileTag);
    ASSERT_TRUE(screen);
    for (auto grid : {screen->curHotTempView(), screen->mostUsedTempView()}) {
        ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete(); }));
        grid->layoutIfNeeded();
        const std::size_t count = grid->numberOfItemsInSection(0);
        ASSERT_GE(count, 6u);
        std::set<long> columns;
        for (std::size_t i = 0; i < count; ++i)
            columns.insert(std::lround(grid->layoutAttributesForItemAtIndexPath(kit::IndexPath::forItem(i, 0))->frame.x() * 100));
        EXPECT_EQ(columns.size(), 3u) << count << " templates";
    }
}

TEST_F(HotAndAnimatedTemplatesTest, AnimatedPullDownDuringAPullUpDropsTheLatePage)
{
    launchAndSignIn();
    auto screen = openFromTile<DynamicTemplateViewController>(HomeViewController::animatedTileTag);
    ASSERT_TRUE(screen);
    auto grid = screen->curHotTempView();
    ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete(); }));
    const auto first = rowIds(*grid->dataList());
    const std::int64_t cursor = screen->lastId1();

    server.setMisbehaviourForTesting(kLatest, {.delaySeconds = 1.5});
    grid->loadMoreAction(); // slow
    // Not settle(): that would wait for the slow page itself.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(kLatest).size() == 2; }));
    kit::RunLoop::main().runUntil([] { return false; }, 0.1);
    server.clearMisbehavioursForTesting();
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    grid->setIsPullUpComplete(true); // even an armed pull-up waits for the first page
    grid->loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    settle(2); // the slow page lands now
    EXPECT_EQ(rowIds(*grid->dataList()), first);
    EXPECT_EQ(screen->lastId1(), cursor);

    grid->loadMoreAction();
    ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete() && grid->dataList()->size() > first.size(); }));
    const auto all = rowIds(*grid->dataList());
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), all.size());
    const std::string c = std::to_string(cursor);
    EXPECT_EQ(asked(kLatest, "last_id"), (std::vector<std::string> {"-", c, "-", c}));
}

// Switching segments while a segment's first page is out: the page lands in its own grid, list
// and cursor, whichever grid is shown, and the switches send nothing.
TEST_F(HotAndAnimatedTemplatesTest, AnimatedSwitchDuringALoadKeepsEachSegmentsOwnList)
{
    server.setMisbehaviourForTesting(kPopular, {.delaySeconds = 1.5});
    launchAndSignIn();
    auto screen = openFromTile<DynamicTemplateViewController>(HomeViewController::animatedTileTag);
    ASSERT_TRUE(screen);
    auto newest = screen->curHotTempView();
    auto hottest = screen->mostUsedTempView();
    ASSERT_TRUE(waitFor([&] { return newest->isPullUpComplete(); }));
    const auto newestRows = rowIds(*newest->dataList());
    EXPECT_TRUE(hottest->dataList()->empty()) << "still out";
    tapSegment(*screen->mySegment(), 1);
    EXPECT_TRUE(newest->isHidden());
    tapSegment(*screen->mySegment(), 0);
    tapSegment(*screen->mySegment(), 1);
    ASSERT_TRUE(waitFor([&] { return hottest->isPullUpComplete(); }));
    EXPECT_EQ(rowIds(*newest->dataList()), newestRows);
    EXPECT_FALSE(hottest->dataList()->empty());
    EXPECT_NE(rowIds(*hottest->dataList()), newestRows) << "the hottest order is its own";
    EXPECT_EQ(screen->lastId0(), rowIds(*hottest->dataList()).back());
    EXPECT_EQ(server.requestsTo(kLatest).size() + server.requestsTo(kPopular).size(), 2u);
}

// A failed or refused page keeps rows and cursor, shows the no-more footer, re-arms both
// gestures and says why; a reply of unknown "rt" does the same with the generic text.
TEST_F(HotAndAnimatedTemplatesTest, AnimatedFailuresKeepRowsAndCursorAndRearmBothGestures)
{
    launchAndSignIn();
    auto screen = openFromTile<DynamicTemplateViewController>(HomeViewController::animatedTileTag);
    ASSERT_TRUE(screen);
    auto grid = screen->curHotTempView();
    ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete() && screen->mostUsedTempView()->isPullUpComplete(); }));
    settle();
    const auto rows = rowIds(*grid->dataList());
    const std::int64_t cursor = screen->lastId1();

    struct Case {
        server::Misbehaviour misbehaviour;
        std::string hud;
    } cases[] = {
        {{.dropConnection = true}, DynamicTemplateViewController::newestFailureText},
        {replyWith(R"({"rt":0,"message":"请稍后再试"})"), "请稍后再试"},
        {replyWith(R"({"rt":2,"templates":[{"id":5}],"last_id":9})"), DynamicTemplateViewController::serverErrorText},
        {{.status = 200, .contentType = "application/json", .body = "{\"rt\":1,"}, DynamicTemplateViewController::newestFailureText},
    };
    for (bool pullUp : {true, false}) {
        for (auto& c : cases) {
            SCOPED_TRACE(c.hud + (pullUp ? " (pull-up)" : " (pull-down)"));
            server.setMisbehaviourForTesting(kLatest, c.misbehaviour);
            if (pullUp)
                grid->loadMoreAction();
            else
                grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
            ASSERT_TRUE(waitFor([&] { return grid->isPullUpComplete() && grid->isPullDownComplete(); }));
            EXPECT_EQ(rowIds(*grid->dataList()), rows);
            EXPECT_EQ(screen->lastId1(), cursor);
            EXPECT_EQ(PagedListFooter::text(*grid->moreButton()), "没有更多内容了");
            EXPECT_EQ(shownHuds(*screen->view()), (std::vector<std::string> {c.hud}));
            clearHuds();
        }
    }
}

// A tap on a hot template and on a playing animated template opens the caption maker with the
// template's inputs and the tile's still picture, and sends the two usage events; the animated
// template stops.
TEST_F(HotAndAnimatedTemplatesTest, TemplateTapsOpenTheMaker)
{
    launchAndSignIn();
    auto hot = openFromTile<HotViewController>(HomeViewController::hotTileTag);
    ASSERT_TRUE(hot);
    auto grid = hot->curHotTempView();
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete() && hot->mostUsedTempView()->isPullDownComplete(); }));
    advance(0.5);
    settle(0.5);
    auto stack = shell()->navigationControllerAt(2);

    auto expectMaker = [&](std::int64_t templateId, const CategoryHotModel& model, const kit::ImagePtr& shown) {
        auto maker = std::dynamic_pointer_cast<EditViewController>(stack->topViewController());
        ASSERT_TRUE(maker) << "the maker is pushed";
        EXPECT_EQ(maker->templateId, templateId);
        EXPECT_EQ(maker->imageUrlStr, model.pic);
        EXPECT_EQ(maker->text, model.text);
        EXPECT_EQ(maker->duelingImageTitle, model.title);
        EXPECT_EQ(maker->is_gif, model.is_gif);
        EXPECT_EQ(maker->style, model.style);
        EXPECT_EQ(maker->duelingImage, shown);
        const std::string id = std::to_string(templateId);
        EXPECT_EQ(sentStartingWith("template_click_icon"), (Events {{"template_click_icon", id}}));
        EXPECT_EQ(sentStartingWith("combination_home_template"), (Events {{"combination_home_template", id}}));
    };

    auto cell = std::dynamic_pointer_cast<HotTemplateViewCell>(grid->cellForItemAtIndexPath(kit::IndexPath {0, 1}));
    ASSERT_TRUE(cell);
    auto model = cell->templateModel();
    auto shown = cell->showImgView()->image();
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*cell));
    advance(1);
    expectMaker(model->templateId, *model, shown);

    // Back to the home page, then the animated screen.
    stack->popToRootViewControllerAnimated(false);
    advance(1);
    auto screen = openFromTile<DynamicTemplateViewController>(HomeViewController::animatedTileTag);
    ASSERT_TRUE(screen);
    auto animated = screen->curHotTempView();
    ASSERT_TRUE(waitFor([&] { return animated->isPullUpComplete(); }));
    advance(0.5);
    settle(0.5);
    auto gifCell = std::dynamic_pointer_cast<DynamicCollectionViewCell>(animated->cellForItemAtIndexPath(kit::IndexPath {0, 0}));
    ASSERT_TRUE(gifCell);
    auto gifModel = gifCell->templateModel();
    ASSERT_TRUE(kit::driver::tap(*gifCell->playButton()));
    ASSERT_TRUE(waitFor([&] { return gifModel->isPlay && gifCell->isShowingAnimation(); }));
    // The first frame stands in; the view plays the file's frames at its own size.
    EXPECT_NE(gifCell->showGifImgView()->playback(), nullptr);
    auto still = gifCell->showImgView()->image();
    ASSERT_TRUE(still);
    EXPECT_NE(still, gifCell->frames());
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*gifCell)); // away from the button
    advance(1);
    expectMaker(gifModel->templateId, *gifModel, still);
    EXPECT_FALSE(gifModel->isPlay);
    EXPECT_FALSE(gifCell->isShowingAnimation());
    EXPECT_FALSE(gifCell->playButton()->isSelected());
}
