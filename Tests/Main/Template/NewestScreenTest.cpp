#include "Main/Template/CatalogueFixture.h"

#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Views/PatternView.h"
#include "Main/Catalogue/NewCategoryViewController.h"
#include "Main/Catalogue/NewCollectionViewCell.h"
#include "Main/Make/EditViewController.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

using namespace mirel;
using namespace mirel::test;

namespace {
constexpr const char* kNews = "/api/template/news/list/";
const std::string kHeaderKind = kit::CollectionViewFlowLayout::elementKindSectionHeader;

// The texts of the labels under `view`, in tree order.
std::vector<std::string> texts(kit::View& view)
{
    std::vector<std::string> out;
    std::function<void(kit::View&)> walk = [&](kit::View& v) {
        if (auto* label = dynamic_cast<kit::Label*>(&v))
            out.push_back(label->text());
        for (auto& s : v.subviews())
            walk(*s);
    };
    walk(view);
    return out;
}
} // namespace

class NewestScreenTest : public CatalogueFixture {
protected:
    std::shared_ptr<NewCategoryViewController> open()
    {
        auto screen = openTile<NewCategoryViewController>(HomeViewController::newestTileTag);
        if (screen) {
            if (!waitFor([&] { return screen->newTemplateCollectionView()->isPullDownComplete(); })) {
                ADD_FAILURE() << "the first load of the newest templates never ended";
                return nullptr;
            }
            advance(0.1);
            screen->newTemplateCollectionView()->layoutIfNeeded();
        }
        return screen;
    }
};

// The tile opens the screen; one request brings the updates, one section each, headed by the
// count and date of the update; the first header carries the announcement and is as tall as its
// wrapped text plus 89 points.
TEST_F(NewestScreenTest, OpensFromTheTileWithTheUpdatesAndTheAnnouncement)
{
    launchAndSignIn();
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "最新模板");
    EXPECT_EQ(sentStartingWith("combination_tab_"), (Events {{"combination_tab_latest", ""}}));
    EXPECT_EQ(server.requestsTo(kNews).size(), 1u);
    auto grid = screen->newTemplateCollectionView();
    ASSERT_EQ(grid->numberOfSections(), screen->templateArrs().size());
    ASSERT_GE(grid->numberOfSections(), 3u);
    EXPECT_EQ(grid->numberOfItemsInSection(0), 6u);

    auto first = grid->supplementaryViewForElementKind(kHeaderKind, {0, 0});
    ASSERT_TRUE(first);
    const double T = UIUtilTool::calculationTextHeightWithFont(kit::Font::system(12), screen->announceModel()->text, screenWidth() - 30);
    EXPECT_DOUBLE_EQ(first->frame().height(), T + 89);
    EXPECT_EQ(grid->announceTitleLabel()->text(), "本周上新");
    auto bar = first->viewWithTag(NewTemplateCollectionView::batchBarTag);
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(bar->frame().minY(), T + 47);
    EXPECT_EQ(texts(*bar), (std::vector<std::string> {"上新数", "6", "6月1日"}));

    auto second = grid->supplementaryViewForElementKind(kHeaderKind, {1, 0});
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->frame().height(), 42);
    EXPECT_EQ(texts(*second), (std::vector<std::string> {"上新数", "4", "5月28日"})) << "no announcement, one bar";
}

// A refresh brings a newer announcement: the panel shows it, at the height the header now has.
TEST_F(NewestScreenTest, AnnouncementPanelFollowsTheNewestAnnouncement)
{
    launchAndSignIn();
    auto screen = open();
    ASSERT_TRUE(screen);
    auto grid = screen->newTemplateCollectionView();
    misbehave(kNews, R"({"rt": 1, "announce": {"title": "新公告", "text": "第一行很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长很长"},
        "news": [{"update_num": 1, "update_time": "今天", "templates": [{"id": 1001, "thumb": "art/thumb/1001.png"}]}]})");
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    advance(0.1);
    grid->layoutIfNeeded();
    ASSERT_EQ(grid->numberOfSections(), 1u);
    EXPECT_EQ(grid->announceTitleLabel()->text(), "新公告");
    auto header = grid->supplementaryViewForElementKind(kHeaderKind, {0, 0});
    ASSERT_TRUE(header);
    EXPECT_DOUBLE_EQ(grid->announceView()->frame().height() + 42, header->frame().height());
    EXPECT_DOUBLE_EQ(grid->announceTextLabel()->frame().height(), header->frame().height() - 89);
}

// Failures keep what is shown, say why and open the gate; a failed first load leaves no section
// but the grid's own refresh header loads the updates on a pull.
TEST_F(NewestScreenTest, FailuresKeepTheListAndAFailedFirstLoadCanBeRefreshed)
{
    launchAndSignIn();
    misbehave(kNews, nullptr);
    auto screen = open();
    ASSERT_TRUE(screen);
    auto grid = screen->newTemplateCollectionView();
    EXPECT_EQ(grid->numberOfSections(), 0u);
    EXPECT_TRUE(shows(*screen->view(), "获取分类数据失败：没有网络！"));
    server.clearMisbehavioursForTesting();
    grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
    ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
    advance(0.1);
    const std::size_t sections = grid->numberOfSections();
    ASSERT_GE(sections, 3u);

    struct Case {
        const char* body;
        const char* shown;
    } cases[] = {
        {nullptr, "获取分类数据失败：没有网络！"},
        {R"({"rt": 0, "message": "维护中"})", "维护中"},
        {R"({"rt": 0})", "抱歉，服务器出错啦！"},
        {R"({"rt": 2, "news": [{"update_num": 1, "templates": []}]})", "抱歉，服务器出错啦！"},
        {R"({"rt": 1, "news": []})", nullptr},
    };
    for (const auto& c : cases) {
        advance(2);
        misbehave(kNews, c.body);
        grid->refreshHeaderDidTriggerRefresh(*grid->refreshHeaderView());
        ASSERT_TRUE(waitFor([&] { return grid->isPullDownComplete(); }));
        advance(0.1);
        EXPECT_EQ(grid->numberOfSections(), sections) << (c.shown ? c.shown : "empty");
        EXPECT_FALSE(grid->reloading());
        if (c.shown)
            EXPECT_TRUE(shows(*screen->view(), c.shown)) << c.shown;
        else
            EXPECT_TRUE(messagesOn(*screen->view()).empty());
    }
}

// Pulled up 120 points past its end the decoration is 130 tall with a 50-point line and the end
// piece under it; between 50 and 70 points the line stays empty rather than negative.
TEST_F(NewestScreenTest, EndDecorationStretches)
{
    launchAndSignIn();
    auto screen = open();
    ASSERT_TRUE(screen);
    auto grid = screen->newTemplateCollectionView();
    const double base = grid->contentSize().height - grid->frame().height();
    grid->setContentOffset({0, std::max(0.0, base)});
    grid->layoutIfNeeded();
    ASSERT_TRUE(grid->lasiView());
    const double start = std::max(0.0, base) - base; // how far past the end the grid already is
    grid->setContentOffset({0, base + 60});
    EXPECT_DOUBLE_EQ(grid->lineImgView()->frame().height(), 0);
    EXPECT_DOUBLE_EQ(grid->endImgView()->frame().minY(), grid->startImgView()->frame().maxY());
    grid->setContentOffset({0, base + 120});
    EXPECT_DOUBLE_EQ(grid->lasiView()->frame().height(), 130);
    EXPECT_DOUBLE_EQ(grid->lineImgView()->frame().height(), 50);
    EXPECT_DOUBLE_EQ(grid->endImgView()->frame().minY(), grid->lineImgView()->frame().maxY());
    grid->setContentOffset({0, base + std::min(40.0, start)});
    EXPECT_DOUBLE_EQ(grid->lasiView()->frame().height(), 130) << "it does not shrink back";
}

// A template tap pushes the maker with its inputs and sends the event with the template's id;
// back sends its own event.
TEST_F(NewestScreenTest, TemplateTapOpensTheMakerAndBackSendsItsEvent)
{
    launchAndSignIn();
    auto screen = open();
    ASSERT_TRUE(screen);
    auto grid = screen->newTemplateCollectionView();
    auto cell = std::dynamic_pointer_cast<NewCollectionViewCell>(grid->cellForItemAtIndexPath(kit::IndexPath {0, 1}));
    ASSERT_TRUE(cell);
    auto model = cell->templateModel();
    EXPECT_EQ(cell->hotImgView()->isHidden(), !model->is_hot);
    EXPECT_EQ(cell->playButton()->isHidden(), !model->is_gif);
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*cell));
    advance(1);
    auto maker = std::dynamic_pointer_cast<EditViewController>(stack()->topViewController());
    ASSERT_TRUE(maker);
    EXPECT_EQ(maker->templateId, model->templateId);
    EXPECT_EQ(maker->text, model->text);
    EXPECT_EQ(sentStartingWith("combination_latest_template"), (Events {{"combination_latest_template", std::to_string(model->templateId)}}));

    stack()->popViewControllerAnimated(false);
    advance(1);
    sent.clear();
    screen->backAction();
    advance(1);
    EXPECT_EQ(sentStartingWith("combination_latest_btn_back"), (Events {{"combination_latest_btn_back", ""}}));
}
