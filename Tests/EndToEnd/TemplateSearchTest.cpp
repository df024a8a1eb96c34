#include "Kit/Core/Files.h"
#include "Kit/Core/PropertyList.h"
#include "Kit/Testing/Driver.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Catalogue/CategoryDetailViewController.h"
#include "Main/Catalogue/HotViewController.h"
#include "Main/Home/HomeViewController.h"
#include "Main/Make/EditViewController.h"
#include "Main/Search/HotSearchCollectionViewCell.h"
#include "Main/Search/ResultCollectionView.h"
#include "Main/Search/SearchCategoryCollectionView.h"
#include "Main/Search/SearchViewController.h"
#include "Main/Search/ShowWordCollectionView.h"
#include "Main/Support/Common.h"
#include "Main/Template/CatalogueFixture.h"
#include "Server/TemplateCatalog.h"
#include "Support/HudTexts.h"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr const char* kSearch = "/api/template/search/list";

} // namespace

class TemplateSearchTest : public CatalogueFixture {
protected:
    // Signs in, opens the template tab and taps its search box; waits until the hot words, the
    // categories and the hottest templates have come.
    std::shared_ptr<SearchViewController> openSearch(bool signIn = true, bool waitForSuggestions = true)
    {
        if (signIn) {
            launchAndSignIn();
            shell()->setSelectedIndex(2);
            advance(1);
        }
        auto home = std::dynamic_pointer_cast<HomeViewController>(stack()->viewControllers().front());
        EXPECT_TRUE(home);
        if (!home)
            return nullptr;
        sent.clear();
        EXPECT_TRUE(kit::driver::tap(*home->navHeaderView()->subviews()[1])) << "the search box";
        advance(1);
        auto screen = std::dynamic_pointer_cast<SearchViewController>(stack()->topViewController());
        EXPECT_TRUE(screen) << "the search screen is pushed";
        if (!screen)
            return nullptr;
        if (!waitForSuggestions)
            return screen;
        EXPECT_TRUE(waitFor([&] { return !screen->hotKeyArrs().empty() && !screen->coverArrs().empty() && !screen->recommendArrs().empty(); }));
        settle();
        advance(0.1);
        return screen;
    }

    void leave(SearchViewController& screen)
    {
        ASSERT_TRUE(kit::driver::tap(*screen.cancelButton()));
        advance(1);
    }

    // The "content" parameters of the search requests so far.
    std::vector<std::string> searched() { return asked(kSearch, "content"); }

    // Types a word into the search field and presses return; waits for the reply to be shown.
    void typeSearch(SearchViewController& screen, const std::string& word)
    {
        std::size_t before = server.requestsTo(kSearch).size();
        auto& field = *screen.searchTextField();
        if (!field.isFirstResponder()) {
            ASSERT_TRUE(kit::driver::tap(field));
        }
        field.setText("");
        ASSERT_TRUE(kit::driver::type(word));
        ASSERT_TRUE(kit::driver::pressReturn());
        ASSERT_TRUE(waitFor([&] { return server.requestsTo(kSearch).size() == before + 1 && !screen.activityIndicatorView()->isAnimating(); }));
        settle();
        advance(0.1);
    }

    // The template ids the sample server finds for a word, in its order.
    std::vector<std::int64_t> serverFinds(const std::string& word)
    {
        std::vector<std::int64_t> ids;
        const kit::Json reply = server.community().catalog().search(word);
        for (const auto& t : reply.at("templates"))
            ids.push_back(t.at("id").template get<std::int64_t>());
        return ids;
    }

    static std::vector<std::int64_t> ids(const ModelList<TemplateModel>& list)
    {
        std::vector<std::int64_t> out;
        for (const auto& t : list)
            out.push_back(t->templateId);
        return out;
    }

    std::vector<std::string> historyFile() const
    {
        return kit::readStringArrayPropertyList(SearchViewController::getTheHistoryStringPlistFilePath()).value_or(std::vector<std::string> {"<unreadable>"});
    }
};

// The home's search box opens the screen: the hot words in pages of 12 with their dots, the
// categories shown under the hot words, the keyboard up. A swipe to the next page sends the
// page event once (not when the swipe ends on the same page); a word tapped on the second page
// while the pages are still between pages searches for that word, with its usage event.
TEST_F(TemplateSearchTest, HotWordsPagedAndTappedWhileThePagesSettle)
{
    auto screen = openSearch();
    ASSERT_TRUE(screen);
    EXPECT_EQ(sentStartingWith("combination_home_search"), (Events {{"combination_home_search", ""}}));
    EXPECT_TRUE(screen->searchTextField()->isFirstResponder());
    ASSERT_EQ(screen->hotKeyArrs().size(), 2u);
    EXPECT_EQ(screen->hotKeyArrs()[0].size(), 12u);
    EXPECT_EQ(screen->hotKeyArrs()[1].size(), 3u);
    EXPECT_EQ(screen->pageControl()->numberOfPages(), 2);
    const double W = screenWidth();
    EXPECT_EQ(screen->hotScrollView()->contentSize().width, 2 * W);
    EXPECT_EQ(screen->hotSearchResultView()->top(), 10) << "an empty history is covered by the hot words";
    EXPECT_FALSE(screen->searchCategoryCollectionView()->isHidden());
    EXPECT_EQ(screen->searchCategoryCollectionView()->top(), screen->hotSearchResultView()->bottom() + 10);

    kit::driver::swipe(*screen->hotScrollView(), kit::driver::SwipeDirection::Left);
    advance(2);
    EXPECT_EQ(screen->hotScrollView()->contentOffset().x, W);
    EXPECT_EQ(screen->pageControl()->currentPage(), 1);
    kit::driver::swipe(*screen->hotScrollView(), kit::driver::SwipeDirection::Left); // past the last page: stays
    advance(2);
    EXPECT_EQ(screen->lastPage(), 1);
    EXPECT_EQ(sentStartingWith("combination_search_hot_page"), (Events {{"combination_search_hot_page_init", ""}}));

    // Back towards the first page, caught between the two: the offset says page 0, the finger is
    // on a word of page 1.
    screen->hotScrollView()->setContentOffset({0.4 * W, 0});
    auto page = screen->hotPage(1);
    ASSERT_TRUE(page);
    page->layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<HotSearchCollectionViewCell>(page->cellForItemAtIndexPath(kit::IndexPath {0, 1}));
    ASSERT_TRUE(cell);
    const std::string word = screen->hotKeyArrs()[1][1]->name;
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*cell));
    ASSERT_TRUE(waitFor([&] { return searched().size() == 1 && !screen->activityIndicatorView()->isAnimating(); }));
    settle();
    EXPECT_EQ(searched(), (std::vector<std::string> {word}));
    EXPECT_EQ(sentStartingWith("combination_search_hot_tag"), (Events {{"combination_search_hot_tag_init", word}}));
    EXPECT_EQ(screen->searchTextField()->text(), word);
    EXPECT_EQ(historyFile(), (std::vector<std::string> {word}));
}

// A search by the return key: the request, the typed-search event, the result grid with the
// reply's templates three to a row. A word still being composed does not search; a tapped
// history word searches at once. A search that finds nothing shows the no-result arrangement,
// and the next events use the no-result variants only after a refused reply.
TEST_F(TemplateSearchTest, SearchByReturnKeyAndByTappedWord)
{
    auto screen = openSearch();
    ASSERT_TRUE(screen);
    auto& field = *screen->searchTextField();
    field.setMarkedText("xiongmao");
    ASSERT_TRUE(kit::driver::pressReturn()); // the input method's confirm: commits only
    settle();
    EXPECT_TRUE(searched().empty());
    EXPECT_EQ(field.text(), "xiongmao");

    sent.clear();
    typeSearch(*screen, "熊猫头");
    EXPECT_EQ(searched().back(), "熊猫头");
    EXPECT_EQ(sentStartingWith("combination_search_btn_go"), (Events {{"combination_search_btn_go_init", "熊猫头"}}));
    EXPECT_FALSE(screen->searchResultView()->isHidden());
    EXPECT_TRUE(screen->recommandScrollView()->isHidden());
    auto& grid = *screen->resultCollectionView();
    ASSERT_GE(grid.dataList().size(), 4u);
    EXPECT_EQ(ids(grid.dataList()), serverFinds("熊猫头"));
    EXPECT_EQ(grid.keyWord(), "熊猫头");
    auto first = grid.layoutAttributesForItemAtIndexPath({0, 0});
    auto fourth = grid.layoutAttributesForItemAtIndexPath({0, 3});
    ASSERT_TRUE(first && fourth);
    EXPECT_EQ(first->frame.origin, (kit::Point {11, 10}));
    EXPECT_EQ(fourth->frame.x(), 11);
    EXPECT_EQ(fourth->frame.y(), first->frame.maxY() + 11);

    // A result card opens the maker with the grid's two events; coming back opens the keyboard.
    grid.layoutIfNeeded();
    auto card = grid.cellForItemAtIndexPath(kit::IndexPath {0, 0});
    ASSERT_TRUE(card);
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*card));
    advance(1);
    auto maker = std::dynamic_pointer_cast<EditViewController>(stack()->topViewController());
    ASSERT_TRUE(maker);
    EXPECT_EQ(maker->templateId, grid.dataList()[0]->templateId);
    const std::string id = std::to_string(maker->templateId);
    EXPECT_EQ(sent, (Events {{"template_search_result_click", id}, {"template_click_icon", id}}));
    stack()->popViewControllerAnimated(true);
    advance(1);
    EXPECT_TRUE(field.isFirstResponder());

    // Nothing found: the no-result block, the hot words under it and the hottest block; the field
    // is emptied; a reply with "rt" 1 keeps the "_init" variants.
    typeSearch(*screen, "没有这个模板");
    EXPECT_TRUE(screen->noResult());
    EXPECT_FALSE(screen->searchNoResult());
    EXPECT_TRUE(screen->searchResultView()->isHidden());
    EXPECT_FALSE(screen->recommandScrollView()->isHidden());
    EXPECT_FALSE(screen->noSearchResultView()->isHidden());
    EXPECT_TRUE(screen->searchCategoryCollectionView()->isHidden());
    EXPECT_EQ(screen->hotSearchResultView()->top(), screen->noSearchResultView()->bottom() + 10);
    EXPECT_EQ(screen->recommendHotView()->top(), screen->hotSearchResultView()->bottom() + 10);
    EXPECT_EQ(screen->recommendHotCollectionView()->dataList().size(), 3u);
    const double w = RecommendHotCollectionView::itemWidth();
    EXPECT_NEAR(screen->recommendHotCollectionView()->frame().height(), 15 + w + 16 + 10, 1e-9) << "one row";
    auto third = screen->recommendHotCollectionView()->layoutAttributesForItemAtIndexPath({0, 2});
    ASSERT_TRUE(third);
    EXPECT_NEAR(third->frame.x(), 10 + 2 * (w + 21), 1e-9);
    EXPECT_EQ(field.text(), "");

    // A hottest template opens the maker; coming back leaves the keyboard shut.
    auto strip = screen->recommendHotCollectionView();
    strip->layoutIfNeeded();
    auto hot = strip->cellForItemAtIndexPath(kit::IndexPath {0, 1});
    ASSERT_TRUE(hot);
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*hot));
    advance(1);
    maker = std::dynamic_pointer_cast<EditViewController>(stack()->topViewController());
    ASSERT_TRUE(maker);
    EXPECT_EQ(maker->templateId, strip->dataList()[1]->templateId);
    const std::string hotId = std::to_string(maker->templateId);
    EXPECT_EQ(sent, (Events {{"template_click_icon", hotId}, {"combination_home_template", hotId}}));
    stack()->popViewControllerAnimated(true);
    advance(1);
    EXPECT_TRUE(screen->isResult());
    EXPECT_FALSE(field.isFirstResponder());

    // A tapped history word (the screen was opened with none: open it again).
    leave(*screen);
    EXPECT_EQ(sentStartingWith("combination_search_btn_back"), (Events {{"combination_search_btn_back_init", ""}}));
    screen = openSearch(false);
    ASSERT_TRUE(screen);
    auto& words = *screen->showHistoryCollectionView();
    EXPECT_EQ(words.dataList(), (std::vector<std::string> {"没有这个模板", "熊猫头"}));
    EXPECT_EQ(screen->hotSearchResultView()->top(), screen->histroyBgView()->bottom() + 10);
    words.layoutIfNeeded();
    auto cell = words.cellForItemAtIndexPath(kit::IndexPath {0, 1});
    ASSERT_TRUE(cell);
    sent.clear();
    const std::size_t before = searched().size();
    ASSERT_TRUE(kit::driver::tap(*cell));
    ASSERT_TRUE(waitFor([&] { return searched().size() == before + 1 && !screen->activityIndicatorView()->isAnimating(); }));
    settle();
    advance(0.1);
    EXPECT_EQ(searched().back(), "熊猫头");
    EXPECT_EQ(sentStartingWith("combination_search_history_tag"), (Events {{"combination_search_history_tag_init", "熊猫头"}}));
    EXPECT_EQ(ids(screen->resultCollectionView()->dataList()), serverFinds("熊猫头"));
    EXPECT_EQ(historyFile(), (std::vector<std::string> {"熊猫头", "没有这个模板"}));
}

// Two searches whose replies arrive in the opposite order: the later search's results stay.
TEST_F(TemplateSearchTest, TheLaterSearchWinsWhateverTheOrderOfReplies)
{
    auto screen = openSearch();
    ASSERT_TRUE(screen);
    server.setMisbehaviourForTesting(kSearch, {.delaySeconds = 1.5});
    auto& field = *screen->searchTextField();
    ASSERT_TRUE(kit::driver::type("熊猫头"));
    ASSERT_TRUE(kit::driver::pressReturn());
    ASSERT_TRUE(waitFor([&] { return server.requestsTo(kSearch).size() == 1; }));
    server.clearMisbehavioursForTesting();
    field.setText("猫猫");
    screen->searchAction();
    ASSERT_TRUE(waitFor([&] { return screen->resultCollectionView()->keyWord() == "猫猫"; }));
    settle(2.5); // the slow first reply lands now
    advance(0.1);
    auto& grid = *screen->resultCollectionView();
    EXPECT_EQ(grid.keyWord(), "猫猫");
    ASSERT_NE(serverFinds("猫猫"), serverFinds("熊猫头"));
    EXPECT_EQ(ids(grid.dataList()), serverFinds("猫猫"));
    EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
    EXPECT_EQ(historyFile(), (std::vector<std::string> {"猫猫", "熊猫头"}));
}

// A failed search (no connection, or a reply the app does not understand) brings the suggestion
// pane back; the refusal counts as nothing found, and the next typed search uses the no-result
// event.
TEST_F(TemplateSearchTest, FailedSearchesShowTheSuggestionsAgain)
{
    auto screen = openSearch();
    ASSERT_TRUE(screen);
    server.setMisbehaviourForTesting(kSearch, {.dropConnection = true});
    typeSearch(*screen, "熊猫头");
    EXPECT_FALSE(screen->recommandScrollView()->isHidden()) << "not a blank screen";
    EXPECT_TRUE(screen->searchResultView()->isHidden());
    EXPECT_TRUE(screen->searchNoResult());

    server.setMisbehaviourForTesting(kSearch, {.body = R"({"rt": 7, "templates": [{"id": 1, "title": "旧的"}]})"});
    typeSearch(*screen, "猫猫");
    EXPECT_FALSE(screen->recommandScrollView()->isHidden());
    EXPECT_FALSE(screen->noSearchResultView()->isHidden()) << "an unknown rt is a failure: nothing found";
    EXPECT_TRUE(screen->resultCollectionView()->dataList().empty());

    server.clearMisbehavioursForTesting();
    sent.clear();
    typeSearch(*screen, "狗子");
    EXPECT_EQ(sentStartingWith("combination_search_btn_go"), (Events {{"combination_search_btn_go_no_result", "狗子"}}));
    EXPECT_FALSE(screen->searchResultView()->isHidden());
    EXPECT_FALSE(screen->searchNoResult());
}

// The hot words refused or not reached: a refusal says why (its message, else the general text)
// and leaves no words; no connection says so. Either way the column stays arranged, the history
// block under the hot-word block.
TEST_F(TemplateSearchTest, RefusedAndFailedHotWordReplies)
{
    launchAndSignIn();
    shell()->setSelectedIndex(2);
    advance(1);
    struct Case {
        const char* body; // none: the connection drops
        const char* shown;
    };
    const Case cases[] {
        {R"({"rt": 0, "message": "热词整理中"})", "热词整理中"},
        {R"({"rt": 0})", "抱歉，服务器出错啦!"},
        {R"({"rt": 5, "tags": [{"name": "旧词"}]})", "抱歉，服务器出错啦!"},
        {"", "抱歉，服务器出错啦!"},
        {nullptr, "获取热门搜索词失败：没有网络！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body ? c.body : "no connection");
        misbehave("/api/template/tag", c.body);
        auto screen = openSearch(false, false);
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitFor([&] { return shows(*screen->view(), c.shown); })) << "the reply's message";
        settle();
        EXPECT_TRUE(screen->hotKeyArrs().empty());
        EXPECT_FALSE(screen->hotPage(0)) << "no page of words";
        EXPECT_FALSE(screen->recommandScrollView()->isHidden());
        EXPECT_EQ(screen->hotSearchResultView()->top(), screen->histroyBgView()->top()) << "an empty history under the hot words";
        server.clearMisbehavioursForTesting();
        leave(*screen);
        advance(1.5); // the message is gone
    }
}

// A categories reply that comes while the no-result block shows keeps the category grid hidden
// (the hottest block has that place); a failed search after it shows the category arrangement
// again, not the no-result block of the search before.
TEST_F(TemplateSearchTest, NoResultArrangementAgainstLateCategoriesAndAFailedSearch)
{
    launchAndSignIn();
    shell()->setSelectedIndex(2);
    advance(1);
    server.setMisbehaviourForTesting("/api/template/cls/", {.delaySeconds = 3});
    auto screen = openSearch(false, false);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return !screen->hotKeyArrs().empty() && !screen->recommendArrs().empty(); }));
    // Not typeSearch(): its settle() would wait for the slow categories too.
    ASSERT_TRUE(kit::driver::tap(*screen->searchTextField()));
    ASSERT_TRUE(kit::driver::type("没有这个模板"));
    ASSERT_TRUE(kit::driver::pressReturn());
    ASSERT_TRUE(waitFor([&] { return !screen->noSearchResultView()->isHidden(); }));
    ASSERT_TRUE(screen->coverArrs().empty()) << "the categories are still on their way";
    ASSERT_FALSE(screen->noSearchResultView()->isHidden());

    ASSERT_TRUE(waitFor([&] { return !screen->coverArrs().empty(); }));
    settle();
    advance(0.1);
    EXPECT_TRUE(screen->searchCategoryCollectionView()->isHidden()) << "the late categories stay hidden";
    EXPECT_FALSE(screen->noSearchResultView()->isHidden());
    EXPECT_FALSE(screen->recommendHotView()->isHidden());
    EXPECT_EQ(screen->hotSearchResultView()->top(), screen->noSearchResultView()->bottom() + 10);
    EXPECT_EQ(screen->recommendHotView()->top(), screen->hotSearchResultView()->bottom() + 10);
    EXPECT_EQ(screen->recommandScrollView()->contentSize().height,
        10 + screen->noSearchResultView()->frame().height() + 10 + screen->hotSearchResultView()->frame().height() + 10
            + screen->recommendHotView()->frame().height());

    server.setMisbehaviourForTesting(kSearch, {.dropConnection = true});
    typeSearch(*screen, "熊猫头");
    EXPECT_TRUE(shows(*screen->view(), "搜索模板失败：没有网络！"));
    EXPECT_FALSE(screen->recommandScrollView()->isHidden());
    EXPECT_TRUE(screen->searchResultView()->isHidden());
    EXPECT_TRUE(screen->noSearchResultView()->isHidden()) << "not the no-result block of the search before";
    EXPECT_TRUE(screen->recommendHotView()->isHidden());
    EXPECT_FALSE(screen->searchCategoryCollectionView()->isHidden());
    EXPECT_EQ(screen->hotSearchResultView()->top(), screen->histroyBgView()->bottom() + 10) << "under the history";
    EXPECT_EQ(screen->searchCategoryCollectionView()->top(), screen->hotSearchResultView()->bottom() + 10);
}

// The history across ten typed searches (newest first, a repeated word moved to the front, at
// most nine kept), across a new screen, with a corrupt file (the screen opens with no history and
// the file is replaced only by the next search), and cleared.
TEST_F(TemplateSearchTest, HistoryAcrossSearchesReopeningCorruptionAndClearing)
{
    auto screen = openSearch();
    ASSERT_TRUE(screen);
    const std::vector<std::string> words {"a1", "a2", "a3", "a2", "a4", "a5", "a6", "a7", "a8", "a9"};
    for (const auto& w : words)
        typeSearch(*screen, w);
    const std::vector<std::string> expected {"a9", "a8", "a7", "a6", "a5", "a4", "a2", "a3", "a1"};
    EXPECT_EQ(screen->historyArrs(), expected);
    EXPECT_EQ(historyFile(), expected);
    typeSearch(*screen, "a10");
    EXPECT_EQ(historyFile(), (std::vector<std::string> {"a10", "a9", "a8", "a7", "a6", "a5", "a4", "a2", "a3"}));

    // A new screen reads the file; the history block shows the words above the hot words.
    leave(*screen);
    screen = openSearch(false);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->showHistoryCollectionView()->dataList(), historyFile());
    EXPECT_GT(screen->histroyBgView()->frame().height(), 40);
    EXPECT_EQ(screen->hotSearchResultView()->top(), screen->histroyBgView()->bottom() + 10);

    // The word view keeps the words it was opened with while the history moves on: after a
    // failed search brings the suggestions back, a tapped word is the word shown.
    server.setMisbehaviourForTesting(kSearch, {.dropConnection = true});
    typeSearch(*screen, "b1");
    server.clearMisbehavioursForTesting();
    EXPECT_EQ(screen->historyArrs().front(), "b1");
    advance(1.5); // the failure's toast is gone
    auto& wordView = *screen->showHistoryCollectionView();
    wordView.layoutIfNeeded();
    auto shown = wordView.cellForItemAtIndexPath(kit::IndexPath {0, 0});
    ASSERT_TRUE(shown);
    const std::size_t before = searched().size();
    ASSERT_TRUE(kit::driver::tap(*shown));
    ASSERT_TRUE(waitFor([&] { return searched().size() == before + 1 && !screen->activityIndicatorView()->isAnimating(); }));
    settle();
    advance(0.1);
    EXPECT_EQ(searched().back(), "a10");
    leave(*screen);
    screen = openSearch(false);
    ASSERT_TRUE(screen);

    // Clearing: the event, the file gone, the word view empty, the hot words at the top.
    sent.clear();
    ASSERT_TRUE(kit::driver::tap(*screen->deleteButton()));
    settle();
    EXPECT_EQ(sentStartingWith("combination_search_history_clean"), (Events {{"combination_search_history_clean_init", ""}}));
    EXPECT_FALSE(std::filesystem::exists(SearchViewController::getTheHistoryStringPlistFilePath()));
    EXPECT_TRUE(screen->showHistoryCollectionView()->dataList().empty());
    EXPECT_EQ(screen->hotSearchResultView()->top(), screen->histroyBgView()->top());

    // A corrupt file: the screen opens with no history and leaves the file as it is until the
    // next search writes the whole list.
    leave(*screen);
    const auto path = SearchViewController::getTheHistoryStringPlistFilePath();
    const std::string garbage = "<plist><array><string>broken";
    ASSERT_TRUE(kit::writeFileAtomically(path, garbage));
    screen = openSearch(false);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->historyArrs().empty());
    EXPECT_EQ(screen->hotSearchResultView()->top(), 10);
    EXPECT_EQ(kit::readFile(path), garbage);
    typeSearch(*screen, "<b>熊猫头</b>&amp;");
    EXPECT_EQ(historyFile(), (std::vector<std::string> {"<b>熊猫头</b>&amp;"})) << "a typed word is data, never markup";
}

// The history's refusals (here its lock cannot be had: the Documents folder on its way has
// become a link) are said, and the screen shows what the history holds: a refused clear leaves
// the words shown, as they come back at the next start; a search the history could not keep is
// said, and nothing is written.
TEST_F(TemplateSearchTest, TheHistorysRefusalsAreSaidAndTheWordsShownAreTheWordsKept)
{
    const auto path = SearchViewController::getTheHistoryStringPlistFilePath();
    auto saying = [](SearchViewController& screen, const char* text) {
        const auto shown = hudTexts(*screen.view());
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    };
    launchAndSignIn();
    shell()->setSelectedIndex(2);
    advance(1);
    ASSERT_TRUE(kit::writeStringArrayPropertyList(path, {"a2", "a1"}));
    auto screen = openSearch(false);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->showHistoryCollectionView()->dataList(), (std::vector<std::string> {"a2", "a1"}));
    const auto documents = path.parent_path();
    const auto real = documents.string() + ".real";
    auto lockRefused = [&](bool refused) {
        if (refused) {
            std::filesystem::rename(documents, real);
            std::filesystem::create_directory_symlink(real, documents);
        } else {
            std::filesystem::remove(documents);
            std::filesystem::rename(real, documents);
        }
    };
    const auto bytes = kit::readFile(path);

    lockRefused(true);
    ASSERT_TRUE(kit::driver::tap(*screen->deleteButton()));
    settle();
    EXPECT_TRUE(saying(*screen, SearchViewController::historyNotClearedText));
    EXPECT_EQ(screen->showHistoryCollectionView()->dataList(), (std::vector<std::string> {"a2", "a1"}));
    EXPECT_EQ(screen->historyArrs(), (std::vector<std::string> {"a2", "a1"}));
    EXPECT_GT(screen->histroyBgView()->frame().height(), 40) << "the history block stays";
    lockRefused(false);
    EXPECT_EQ(kit::readFile(path), bytes);
    advance(1.5); // the message goes

    // The lock again: the same screen clears.
    ASSERT_TRUE(kit::driver::tap(*screen->deleteButton()));
    settle();
    EXPECT_FALSE(saying(*screen, SearchViewController::historyNotClearedText));
    EXPECT_TRUE(screen->showHistoryCollectionView()->dataList().empty());
    EXPECT_FALSE(std::filesystem::exists(path));

    // A search the history cannot keep: said, kept for this screen only, nothing written.
    lockRefused(true);
    typeSearch(*screen, "b1");
    EXPECT_TRUE(saying(*screen, SearchViewController::historyNotKeptText));
    EXPECT_EQ(screen->historyArrs(), (std::vector<std::string> {"b1"}));
    lockRefused(false);
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing written without the lock";
    leave(*screen);
    screen = openSearch(false);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->historyArrs().empty());
}

// A label of the search screen's categories opens that label's page, as the categories screen
// does, with the label's usage event; the hottest block's title row opens the hot templates.
TEST_F(TemplateSearchTest, CategoryLabelAndHottestRowOpenTheirScreens)
{
    auto screen = openSearch();
    ASSERT_TRUE(screen);
    ASSERT_FALSE(screen->coverArrs().empty());
    const auto& category = *screen->coverArrs().front();
    ASSERT_FALSE(category.tagListArr.empty());
    const auto& label = *category.tagListArr.front();

    sent.clear();
    auto grid = screen->searchCategoryCollectionView();
    grid->didSelectItemAtIndexPath(*grid, {0, 0});
    advance(1);
    auto page = std::dynamic_pointer_cast<CategoryDetailViewController>(stack()->topViewController());
    ASSERT_TRUE(page) << "the label's page is pushed";
    EXPECT_EQ(page->title(), label.name);
    EXPECT_EQ(page->templateId(), label.templateId);
    const std::string action = "combination_classify_tag_" + std::to_string(category.categoryId);
    EXPECT_EQ(sentStartingWith("combination_classify_tag_"), (Events {{action, std::to_string(label.templateId)}}));

    stack()->popViewControllerAnimated(false);
    advance(1);
    ASSERT_EQ(stack()->topViewController(), screen);
    screen->tapSingleAction();
    advance(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<HotViewController>(stack()->topViewController())) << "the hot templates are pushed";
}
