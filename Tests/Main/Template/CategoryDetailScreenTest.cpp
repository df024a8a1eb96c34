#include "Main/Template/CatalogueFixture.h"

#include "Kit/Graphics/TextLayout.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Catalogue/CategoryDetailCell.h"
#include "Main/Catalogue/CategoryDetailViewController.h"
#include "Main/Catalogue/TopCollectionViewCell.h"
#include "Main/Make/EditViewController.h"
#include "Main/Screens/PagedListFooter.h"
#include "Main/Support/Common.h"

#include <set>

using namespace mirel;
using namespace mirel::test;

namespace {
// Label 104 of the sample catalogue has 47 templates: filter 900100 holds 24, filter 900101 23.
constexpr std::int64_t kLabel = 104;
constexpr const char* kHome = "/api/template/label/104/home";
constexpr const char* kContent = "/api/template/label/104/content";
constexpr const char* kFilter = "/api/template/label/104/home/900100";

using Query = std::map<std::string, std::string>;

Query page(int page, int seq) { return {{"page", std::to_string(page)}, {"seq", std::to_string(seq)}}; }

std::vector<std::int64_t> ids(const DataList& list)
{
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back(dataListItem<TemplateModel>(list, i)->templateId);
    return out;
}
} // namespace

class CategoryDetailScreenTest : public CatalogueFixture {
protected:
    std::shared_ptr<CategoryDetailViewController> open(std::int64_t label = kLabel)
    {
        auto screen = std::make_shared<CategoryDetailViewController>();
        screen->setTitle("大合集");
        screen->setTemplateId(label);
        push(screen);
        return screen;
    }

    // Waits for the replies out and lets the queued steps (the top bar's layout after 0.1 s) run.
    void land()
    {
        settle();
        advance(0.2);
        settle();
    }

    CategoryDetailCollectionView& grid(CategoryDetailViewController& s) { return *s.categoryDetailCollectionView(); }

    // A load-more, as a drag past the end would ask for it.
    void loadMore(CategoryDetailViewController& s)
    {
        grid(s).loadMoreAction();
        land();
    }

    void tapFilter(CategoryDetailViewController& s, std::size_t row)
    {
        s.topCollectionView()->layoutIfNeeded();
        auto cell = s.topCollectionView()->cellForItemAtIndexPath(kit::IndexPath {0, row});
        ASSERT_TRUE(cell);
        ASSERT_TRUE(kit::driver::tap(*cell));
    }

    void tapOrder(CategoryDetailViewController& s, std::int64_t tag)
    {
        auto button = s.orderButton(tag);
        ASSERT_TRUE(button);
        ASSERT_TRUE(kit::driver::tap(*button));
    }
};

// The first load asks the label's home, shows "全部" (chosen) before its filters, sizes the top
// bar to the strip, and opens load-more; pages follow by count (20, 40, then 47 with the
// no-more footer), and a full page count never asks past the short last page.
TEST_F(CategoryDetailScreenTest, FirstLoadThenPagesToTheEnd)
{
    launchAndSignIn();
    auto screen = open();
    land();
    EXPECT_EQ(server.requestsTo(kHome).size(), 1u);
    auto& g = grid(*screen);
    ASSERT_EQ(g.dataList()->size(), 20u);
    ASSERT_EQ(screen->topArrs().size(), 3u);
    EXPECT_EQ(screen->topArrs()[0]->name, "全部");
    EXPECT_TRUE(screen->topArrs()[0]->isSelected);
    EXPECT_EQ(screen->topArrs()[1]->filterId, 900100);
    EXPECT_TRUE(screen->isHot());
    EXPECT_FALSE(screen->topCollectionView()->isHidden());
    const double strip = screen->topCollectionView()->frame().height();
    EXPECT_GT(strip, 0);
    EXPECT_DOUBLE_EQ(screen->topBgView()->frame().height(), strip + 46.5);
    EXPECT_DOUBLE_EQ(g.topHeight(), strip + 46.5);
    EXPECT_DOUBLE_EQ(screen->segmentBgView()->frame().minY(), screen->lineView()->frame().maxY());
    EXPECT_TRUE(g.isPullUpComplete());
    EXPECT_TRUE(g.isMore());

    loadMore(*screen);
    loadMore(*screen);
    EXPECT_EQ(g.dataList()->size(), 47u);
    auto all = ids(*g.dataList());
    EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), 47u) << "no template twice";
    loadMore(*screen); // 47 is not a whole number of pages: nothing more is asked
    EXPECT_EQ(PagedListFooter::text(*g.moreButton()), "没有更多内容了");
    EXPECT_EQ(asked(kContent), (std::vector<Query> {page(1, 0), page(2, 0)}));
    EXPECT_TRUE(g.isPullUpComplete());
    EXPECT_FALSE(g.isMore());

    // The top bar scrolls away with the first rows and stays at the top when pulled down.
    g.setContentOffset({0, 30});
    EXPECT_DOUBLE_EQ(screen->topBgView()->frame().minY(), -30);
    g.setContentOffset({0, -40});
    EXPECT_DOUBLE_EQ(screen->topBgView()->frame().minY(), 0);
}

// A short first page shows the no-more footer and a drag past the end asks nothing.
TEST_F(CategoryDetailScreenTest, ShortFirstPageAsksNoMore)
{
    launchAndSignIn();
    auto screen = open(202); // 10 templates
    land();
    auto& g = grid(*screen);
    ASSERT_EQ(g.dataList()->size(), 10u);
    EXPECT_EQ(PagedListFooter::text(*g.moreButton()), "没有更多内容了");
    loadMore(*screen);
    loadMore(*screen);
    EXPECT_TRUE(server.requestsTo("/api/template/label/202/content").empty());
    EXPECT_EQ(server.requestsTo("/api/template/label/202/home").size(), 1u);
}

// Choosing a filter asks its first page in the chosen order and replaces the list; switching the
// order keeps the filter, switching the filter keeps the order, and a tap on the chosen button
// asks its first page again. Load-more follows the choice.
TEST_F(CategoryDetailScreenTest, FilterAndOrderChoicesAskTheirFirstPages)
{
    launchAndSignIn();
    auto screen = open();
    land();
    auto& g = grid(*screen);
    loadMore(*screen);
    ASSERT_EQ(g.dataList()->size(), 40u);

    tapFilter(*screen, 1);
    land();
    EXPECT_EQ(asked(kFilter), (std::vector<Query> {page(0, 0)}));
    EXPECT_EQ(g.dataList()->size(), 20u);
    EXPECT_EQ(screen->getSelectedIndexFromTopCollectionView(), 1u);
    auto chosen = std::dynamic_pointer_cast<TopCollectionViewCell>(screen->topCollectionView()->cellForItemAtIndexPath(kit::IndexPath {0, 1}));
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(chosen->showImgView()->isHidden());
    EXPECT_EQ(chosen->titleLabel()->textColor(), kit::Color::white());

    tapOrder(*screen, CategoryDetailViewController::newestButtonTag);
    land();
    EXPECT_FALSE(screen->isHot());
    EXPECT_EQ(screen->orderButton(CategoryDetailViewController::newestButtonTag)->backgroundColor(), kit::Color::hex(0x41BE73));
    EXPECT_EQ(screen->orderButton(CategoryDetailViewController::hotButtonTag)->titleColorForState(kit::ControlStateNormal), kit::Color::hex(0x999999));
    tapOrder(*screen, CategoryDetailViewController::newestButtonTag); // the chosen one again
    land();
    loadMore(*screen);
    EXPECT_EQ(asked(kFilter), (std::vector<Query> {page(0, 0), page(0, 1), page(0, 1), page(1, 1)}));
    EXPECT_EQ(g.dataList()->size(), 24u);

    tapFilter(*screen, 0); // "全部" in the newest order
    land();
    EXPECT_EQ(asked(kContent).back(), page(0, 1));
    EXPECT_EQ(g.dataList()->size(), 20u);
    EXPECT_TRUE(g.isPullUpComplete());
}

// A choice made while replies are out wins: a load-more of the earlier choice that lands later
// is not appended, the slow first page of the earlier filter does not replace the list, and
// load-more works on for the new choice.
TEST_F(CategoryDetailScreenTest, ChoiceDuringALoadDropsTheEarlierReplies)
{
    launchAndSignIn();
    auto screen = open();
    land();
    auto& g = grid(*screen);

    server.setMisbehaviourForTesting(kContent, {.delaySeconds = 1.5});
    g.loadMoreAction(); // page 1 of "全部", slow
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(kContent).size() == 1; }));
    server.clearMisbehavioursForTesting();
    tapFilter(*screen, 1);
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(kFilter).size() == 1; }));
    settle(2); // both replies are in
    advance(0.2);
    EXPECT_EQ(g.dataList()->size(), 20u) << "the earlier choice's page is not appended";
    auto filtered = ids(*g.dataList());
    ASSERT_TRUE(g.isPullUpComplete()) << "the dropped load-more does not leave the gate shut";
    loadMore(*screen);
    EXPECT_EQ(asked(kFilter).back(), page(1, 0));
    EXPECT_EQ(g.dataList()->size(), 24u);

    // The earlier filter's first page answers after the later choice's: it changes nothing.
    server.setMisbehaviourForTesting(kFilter, {.delaySeconds = 1.5});
    tapOrder(*screen, CategoryDetailViewController::newestButtonTag); // filter 1, slow
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(kFilter).size() == 3; }));
    server.clearMisbehavioursForTesting();
    tapFilter(*screen, 2); // filter 900101, newest first
    settle(2);
    advance(0.2);
    auto shown = ids(*g.dataList());
    ASSERT_EQ(shown.size(), 20u);
    EXPECT_EQ(shown.front(), 3046) << "filter 900101's newest template leads";
}

// Failures: the first load's failure shows its text with no strip ("全部" is added only to a
// list that arrived) and a drag past the end tries the first load again; a later page's failure
// keeps the list; every failure shows the no-more footer and opens the gate. An empty first page
// after a choice empties the grid rather than keep another choice's templates.
TEST_F(CategoryDetailScreenTest, FailuresKeepTheListAndOpenTheGate)
{
    launchAndSignIn();
    misbehave(kHome, nullptr);
    auto screen = open();
    land();
    auto& g = grid(*screen);
    EXPECT_TRUE(shows(*screen->view(), "获取指定分类数据失败：没有网络！"));
    EXPECT_TRUE(screen->topArrs().empty());
    EXPECT_TRUE(g.dataList()->empty());
    EXPECT_TRUE(g.isPullUpComplete());
    server.clearMisbehavioursForTesting();
    loadMore(*screen);
    EXPECT_EQ(server.requestsTo(kHome).size(), 2u) << "the first load is tried again";
    ASSERT_EQ(g.dataList()->size(), 20u);
    EXPECT_EQ(screen->topArrs().size(), 3u);

    struct Case {
        const char* body;
        const char* shown;
    } cases[] = {
        {nullptr, "获取指定分类数据失败：没有网络！"},
        {R"({"rt": 0, "message": "稍后再试"})", "稍后再试"},
        {R"({"rt": 0})", "抱歉，服务器出错啦！"},
        {R"({"rt": "x", "templates": [{"id": 1}]})", "抱歉，服务器出错啦！"},
    };
    for (const auto& c : cases) {
        advance(2);
        misbehave(kContent, c.body);
        loadMore(*screen);
        EXPECT_EQ(g.dataList()->size(), 20u) << c.shown;
        EXPECT_TRUE(shows(*screen->view(), c.shown)) << c.shown;
        EXPECT_EQ(PagedListFooter::text(*g.moreButton()), "没有更多内容了") << c.shown;
        EXPECT_TRUE(g.isPullUpComplete()) << c.shown;
        g.setIsMore(true);
    }

    misbehave(kFilter, R"({"rt": 1, "templates": []})");
    advance(2); // the last message is gone
    tapFilter(*screen, 1);
    land();
    EXPECT_TRUE(g.dataList()->empty());
    EXPECT_FALSE(g.isMore());
    EXPECT_TRUE(g.isPullUpComplete());
}

// A template tap reports the click with the template's id and pushes the maker with its inputs.
TEST_F(CategoryDetailScreenTest, TemplateTapReportsTheClickAndOpensTheMaker)
{
    launchAndSignIn();
    auto screen = open();
    land();
    auto& g = grid(*screen);
    g.layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<CategoryDetailCell>(g.cellForItemAtIndexPath(kit::IndexPath {0, 2}));
    ASSERT_TRUE(cell);
    auto model = cell->templateModel();
    EXPECT_EQ(cell->titleLabel()->text(), std::to_string(model->num) + "次使用");
    ASSERT_TRUE(kit::driver::tap(*cell));
    advance(1);
    auto maker = std::dynamic_pointer_cast<EditViewController>(stack()->topViewController());
    ASSERT_TRUE(maker);
    EXPECT_EQ(maker->templateId, model->templateId);
    EXPECT_EQ(maker->imageUrlStr, model->pic);
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/api/template/click").size() == 1; }));
    EXPECT_EQ(asked("/api/template/click").front().at("template_id"), std::to_string(model->templateId));
}

// A filter pill is its name's width plus 22 points, 24 tall, and never wider than the screen.
TEST(TopCollectionViewSizes, PillFollowsTheNameUpToTheScreenWidth)
{
    auto strip = std::make_shared<TopCollectionView>(kit::Rect {0, 0, screenWidth(), 0}, std::make_shared<kit::CollectionViewFlowLayout>());
    for (const char* name : {"经典", "一个非常非常非常非常非常非常非常非常非常非常非常非常非常非常长的名字"}) {
        auto item = std::make_shared<CategoryTopModel>();
        item->name = name;
        strip->dataList().push_back(item);
    }
    auto& layout = *strip->collectionViewLayout();
    auto shortPill = strip->sizeForItemAtIndexPath(*strip, layout, kit::IndexPath {0, 0});
    auto longPill = strip->sizeForItemAtIndexPath(*strip, layout, kit::IndexPath {0, 1});
    ASSERT_TRUE(shortPill && longPill);
    EXPECT_DOUBLE_EQ(shortPill->width, kit::TextLayout::singleLineSize("经典", kit::Font::system(12)).width + 22);
    EXPECT_DOUBLE_EQ(shortPill->height, 24);
    EXPECT_DOUBLE_EQ(longPill->width, screenWidth());
}
