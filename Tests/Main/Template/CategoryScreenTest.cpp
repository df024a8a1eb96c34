#include "Main/Template/CatalogueFixture.h"

#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Views/PatternView.h"
#include "Main/Catalogue/CategoryCoverCell.h"
#include "Main/Catalogue/CategoryDetailViewController.h"
#include "Main/Catalogue/CategoryViewController.h"

using namespace mirel;
using namespace mirel::test;

namespace {
constexpr const char* kCls = "/api/template/cls/";
} // namespace

class CategoryScreenTest : public CatalogueFixture {
protected:
    std::shared_ptr<CategoryViewController> open()
    {
        auto screen = openTile<CategoryViewController>(HomeCollectionView::firstTileTag);
        if (screen && !waitFor([&] { return screen->coverCollectionView()->isPullDownComplete(); })) {
            ADD_FAILURE() << "the first load of the categories never ended";
            return nullptr;
        }
        advance(0.1);
        return screen;
    }
};

// The tile opens the screen with its event; one request loads every category, each a section of
// label tiles under its own header; a pull-down before the reply, or while a refresh is out,
// sends nothing, and one after it loads again.
TEST_F(CategoryScreenTest, OpensFromTheHomeTileAndRefreshesThroughTheGate)
{
    launchAndSignIn();
    server.setMisbehaviourForTesting(kCls, {.delaySeconds = 1});
    auto screen = openTile<CategoryViewController>(HomeCollectionView::firstTileTag);
    ASSERT_TRUE(screen) << "the categories tile pushes the screen";
    EXPECT_EQ(screen->title(), "分类");
    EXPECT_EQ(sentStartingWith("combination_tab_"), (Events {{"combination_tab_classify", ""}}));
    auto grid = screen->coverCollectionView();
    EXPECT_FALSE(grid->isPullDownComplete());
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView()); // before the first reply
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    server.clearMisbehavioursForTesting();
    advance(0.1);
    EXPECT_EQ(server.requestsTo(kCls).size(), 1u);

    ASSERT_EQ(grid->numberOfSections(), 5u);
    EXPECT_EQ(screen->coverArrs().size(), 5u);
    EXPECT_EQ(grid->numberOfItemsInSection(0), 4u); // 熊猫头, 猫猫, 狗子, 大合集
    grid->layoutIfNeeded();
    auto header = grid->supplementaryViewForElementKind(kit::CollectionViewFlowLayout::elementKindSectionHeader, {0, 0});
    ASSERT_TRUE(header);
    auto name = std::dynamic_pointer_cast<kit::Label>(header->viewWithTag(CategoryCoverCollectionView::nameTag));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "热门表情");
    auto cell = std::dynamic_pointer_cast<CategoryCoverCell>(grid->cellForItemAtIndexPath(kit::IndexPath {0, 3}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel()->text(), "大合集");

    // Two pulls while one refresh is out send one request.
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    EXPECT_FALSE(grid->isPullDownComplete());
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(kCls).size() == 2; }));
    settle();
    advance(0.1);
    EXPECT_TRUE(grid->isPullDownComplete());
    EXPECT_EQ(server.requestsTo(kCls).size(), 2u);
    EXPECT_EQ(grid->numberOfSections(), 5u);
}

// A refresh that fails or brings nothing leaves the categories on screen, says why (or nothing
// for an empty list) and opens the gate again; an "rt" the app does not know is a failure too.
TEST_F(CategoryScreenTest, FailedOrEmptyRefreshKeepsTheCategories)
{
    launchAndSignIn();
    auto screen = open();
    ASSERT_TRUE(screen);
    auto grid = screen->coverCollectionView();
    ASSERT_EQ(grid->numberOfSections(), 5u);
    struct Case {
        const char* body; // nullptr: the connection drops
        const char* shown; // nullptr: no message
    } cases[] = {
        {nullptr, "获取分类数据失败：没有网络！"},
        {R"({"rt": 0, "message": "分类维护中"})", "分类维护中"},
        {R"({"rt": 0})", "抱歉，服务器出错啦！"},
        {R"({"rt": 7, "cls_list": [{"id": 9, "name": "x", "tag_list": []}]})", "抱歉，服务器出错啦！"},
        {R"({"rt": 1, "cls_list": []})", nullptr},
    };
    for (const auto& c : cases) {
        advance(2); // earlier messages gone
        misbehave(kCls, c.body);
        grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
        ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); })) << (c.shown ? c.shown : "empty");
        advance(0.1);
        EXPECT_EQ(grid->numberOfSections(), 5u) << (c.shown ? c.shown : "empty");
        EXPECT_FALSE(grid->reloading());
        if (c.shown)
            EXPECT_TRUE(shows(*screen->view(), c.shown)) << c.shown;
        else
            EXPECT_TRUE(messagesOn(*screen->view()).empty());
    }
}

// A failed first load leaves no section, but the refresh header belongs to the grid: a pull
// loads the categories.
TEST_F(CategoryScreenTest, FailedFirstLoadCanBeRefreshed)
{
    launchAndSignIn();
    misbehave(kCls, nullptr);
    auto screen = open();
    ASSERT_TRUE(screen);
    auto grid = screen->coverCollectionView();
    EXPECT_EQ(grid->numberOfSections(), 0u);
    EXPECT_TRUE(shows(*screen->view(), "获取分类数据失败：没有网络！"));
    ASSERT_TRUE(grid->refreshHeaderView());
    EXPECT_EQ(grid->refreshHeaderView()->superview(), grid.get());

    server.clearMisbehavioursForTesting();
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    advance(0.1);
    EXPECT_EQ(grid->numberOfSections(), 5u);
}

// A tap on a label tile opens that label's page with its name and id, after the event that
// names the category; back sends its event and leaves the screen.
TEST_F(CategoryScreenTest, TagTapOpensTheLabelPageAndBackLeaves)
{
    launchAndSignIn();
    auto screen = open();
    ASSERT_TRUE(screen);
    auto grid = screen->coverCollectionView();
    grid->layoutIfNeeded();
    auto cell = grid->cellForItemAtIndexPath(kit::IndexPath {1, 1}); // 日常 / 干饭
    ASSERT_TRUE(cell);
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*cell));
    advance(1);
    auto detail = std::dynamic_pointer_cast<CategoryDetailViewController>(stack()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), "干饭");
    EXPECT_EQ(detail->templateId(), 202);
    EXPECT_EQ(sentStartingWith("combination_classify_tag_"), (Events {{"combination_classify_tag_2", "202"}}));

    stack()->popViewControllerAnimated(false);
    advance(1);
    sent.clear();
    screen->backAction();
    advance(1);
    EXPECT_EQ(sentStartingWith("combination_classify_btn_back"), (Events {{"combination_classify_btn_back", ""}}));
    EXPECT_NE(stack()->topViewController(), screen);
}

// Pulled up past its end by more than 50 points, the cord's end piece follows the grid's bottom
// edge and the line fills the gap; back under 50 the pieces stay where they were.
TEST_F(CategoryScreenTest, CordStretchesPastTheEnd)
{
    launchAndSignIn();
    auto screen = open();
    ASSERT_TRUE(screen);
    auto grid = screen->coverCollectionView();
    const double end = grid->contentSize().height - grid->frame().height();
    grid->setContentOffset({0, std::max(0.0, end)});
    grid->layoutIfNeeded();
    ASSERT_TRUE(grid->lineImgView()) << "the cord hangs in the last footer";
    EXPECT_TRUE(grid->lineImgView()->pattern()) << "the line is drawn with the pattern";
    const double base = grid->contentSize().height - grid->frame().height();
    grid->setContentOffset({0, base + 120});
    EXPECT_DOUBLE_EQ(grid->endImgView()->frame().maxY(), 130);
    EXPECT_DOUBLE_EQ(grid->lineImgView()->frame().height(), 70);
    EXPECT_DOUBLE_EQ(grid->lineImgView()->frame().maxY(), grid->endImgView()->frame().minY());
    grid->setContentOffset({0, base + 30});
    EXPECT_DOUBLE_EQ(grid->lineImgView()->frame().height(), 70);
}
