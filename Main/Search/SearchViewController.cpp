/*
 * Runs the search screen: a search field in the navigation bar above two panes, the suggestions
 * and the result grid, of which at most one shows at a time. Typed words, history words and hot
 * words all end in the same request, whose reply decides which pane returns. Each search takes a
 * new generation number, so a reply to an overtaken search is dropped. Work that rebuilds the
 * suggestions or the grid after a network reply is posted to the main run loop through later(),
 * which holds the screen weakly. The history must be loaded before the suggestions are built,
 * because they are laid out from its words.
 */
#include "Main/Search/SearchViewController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Main/Catalogue/HotTemplateOpening.h"
#include "Main/Catalogue/HotViewController.h"
#include "Main/Make/EditViewController.h"
#include "Main/Network/CategoryRequestNetwork.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Search/RecommendHotCell.h"
#include "Main/Search/ResultCollectionCell.h"
#include "Main/Search/ResultCollectionView.h"
#include "Main/Search/SearchBarView.h"
#include "Main/Search/SearchCategoryCollectionView.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Template/TemplateOpening.h"

namespace mirel {

SearchViewController::SearchViewController() = default;
// The bar view is null when viewDidLoad never ran, hence the check. viewWillDisappear removes it
// too; this covers a screen destroyed while the bar still holds it.
SearchViewController::~SearchViewController()
{
    // The bar is shared with the screens below: nothing of this screen stays in it.
    if (m_navBgView)
        m_navBgView->removeFromSuperview();
}

void SearchViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    m_history = SearchHistory {};
    m_hotKeyArrs.clear();
    m_resultArrs.clear();
    m_coverArrs.clear();
    m_recommendArrs.clear();
    view()->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    // Comes before initSuggestions(), which passes the loaded words on and arranges the column by
    // whether the history is empty.
    m_history.load();
    // Sent before the suggestions exist. That works because handleHotWords() reaches m_suggestions
    // only inside later() steps, which run from the run loop after this method has returned.
    getSearchHotWordsNetWorkRequest();
    initNavSubviews();
    initSuggestions();
    initResultCollectionView();
    const double W = screenWidth(), H = screenHeight();
    // Added last, after both panes, so that it can spin while they are hidden. On a 320 x 568
    // screen its frame starts at (145, 237).
    m_activityIndicatorView = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
    m_activityIndicatorView->setFrame({(W - 30) / 2, (H - 94) / 2, 30, 30});
    m_activityIndicatorView->setHidesWhenStopped(true);
    view()->addSubview(m_activityIndicatorView);
}

// Puts the search bar view into the navigation bar on every appearance, since viewWillDisappear
// takes it out again. The two must stay paired, or the field would remain in a bar that other
// screens use.
void SearchViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        nav->navigationBar().addSubview(m_navBgView);
    m_navBgView->setHidden(false);
    navigationItem()->setLeftBarButtonItems({});
    navigationItem()->setHidesBackButton(true);
    // The keyboard opens by itself, except on return from a template opened from the hottest
    // strip: m_isResult was set then and stays set until the field is edited again.
    if (!m_isResult)
        m_searchTextField->becomeFirstResponder();
}

void SearchViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    m_searchTextField->resignFirstResponder();
    m_navBgView->setHidden(true);
    m_navBgView->removeFromSuperview();
}

void SearchViewController::initNavSubviews()
{
    navigationItem()->setLeftBarButtonItems({});
    navigationItem()->setHidesBackButton(true);
    auto bar = std::make_shared<SearchBarView>(screenWidth());
    m_navBgView = bar;
    m_searchTextField = bar->field();
    m_searchTextField->setDelegate(kit::weakFrom(this));
    m_cancelButton = bar->cancelButton();
    m_cancelButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &SearchViewController::cancelAction));
}

// Builds the suggestions pane, wires its blocks to this controller and only then starts the two
// loads that fill it. The controller is handed over as a weak delegate or a weakly bound action,
// so the pane doesn't keep its owner alive.
void SearchViewController::initSuggestions()
{
    const double W = screenWidth(), H = screenHeight();
    m_suggestions = std::make_shared<SearchSuggestionsView>(kit::Rect {0, 0, W, H - topBarsHeight});
    m_suggestions->setDelegate(kit::weakFrom(this));
    m_suggestions->setHistory(m_history.words());
    m_suggestions->historyWords()->setShowDelegate(kit::weakFrom(this));
    m_suggestions->deleteButton()->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &SearchViewController::deleteAction));
    // The same delegate as the column itself, so the scroll callbacks below hear from both views;
    // scrollViewDidEndDecelerating() tells them apart by tag.
    m_suggestions->hotPages()->setDelegate(kit::weakFrom(this));
    m_suggestions->pageControl()->addTarget(this, kit::ValueChanged, kit::bindWeak(this, &SearchViewController::pageControlAction));
    m_suggestions->hottestRow()->addGestureRecognizer(
        std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &SearchViewController::tapSingleAction)));
    m_suggestions->hottestStrip()->setEventDelegate(kit::weakFrom(this));
    view()->addSubview(m_suggestions);
    restack(SearchSuggestionsView::Arrangement::Categories);
    loadCategoryData();
    loadCurrentHotTemplateCollectionViewData();
}

// The result pane has the same frame as the suggestions and starts hidden, so showing one and
// hiding the other swaps them in place.
void SearchViewController::initResultCollectionView()
{
    const double W = screenWidth(), H = screenHeight();
    m_searchResultView = std::make_shared<kit::View>(kit::Rect {0, 0, W, H - topBarsHeight});
    m_searchResultView->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    m_searchResultView->setHidden(true);
    view()->addSubview(m_searchResultView);
    auto layout = std::make_shared<ResultCollectionViewFlowLayout>();
    layout->setDelegate(kit::weakFrom(this));
    m_resultCollectionView = std::make_shared<ResultCollectionView>(kit::Rect {0, 0, W, H - topBarsHeight}, layout);
    m_searchResultView->addSubview(m_resultCollectionView);
}

// Runs `step` from the main run loop instead of inside the caller. Only a weak pointer is kept in
// the queue: if the screen is gone by then the step is skipped, and while it runs `self` keeps the
// screen alive.
void SearchViewController::later(std::function<void(SearchViewController&)> step)
{
    std::weak_ptr<SearchViewController> weak = kit::weakFrom(this);
    kit::RunLoop::main().post([weak, step = std::move(step)] {
        if (auto self = weak.lock())
            step(*self);
    });
}

// Stacks again in the current arrangement, for when only the contents or the history changed.
void SearchViewController::restack() { restack(m_suggestions->arrangement()); }

void SearchViewController::restack(SearchSuggestionsView::Arrangement arrangement)
{
    m_suggestions->arrange(arrangement, m_history.empty());
}

void SearchViewController::getSearchHotWordsNetWorkRequest()
{
    ReplyReader::requestApi("template/tag", {}, "GET", kit::bindWeak(this, &SearchViewController::handleHotWords), ReplyReader::EmptyReply::AsNull);
}

// Sorts the reply three ways: an error keeps the current words, a success replaces them, and
// anything else leaves the list empty. The last two both go on to setHotWords(), so a refusal
// clears the pages on screen too.
void SearchViewController::handleHotWords(const ReplyResult& result)
{
    // "rt" 0, and any reply the app does not understand, is a refusal: the words go. Without a
    // connection the words stay as they are.
    if (!ReplyReader::isSuccess(result))
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, "获取热门搜索词失败：没有网络！", "抱歉，服务器出错啦!"), 1.0, *view());
    if (ReplyReader::isError(result)) {
        later([](SearchViewController& screen) { screen.restack(); });
        return;
    }
    m_hotKeyArrs.clear();
    if (ReplyReader::isSuccess(result)) {
        auto words = readModels<HotSearchModel>(ReplyReader::replyOf(result), "tags");
        for (std::size_t i = 0; i < words.size(); ++i) {
            // A new page opens at each multiple of hotWordsPerPage, so word i lands on page i /
            // hotWordsPerPage at row i % hotWordsPerPage. The last page may be shorter, and no
            // words give no pages.
            if (i % hotWordsPerPage == 0)
                m_hotKeyArrs.emplace_back();
            m_hotKeyArrs.back().push_back(words[i]);
        }
    }
    later([](SearchViewController& screen) {
        screen.restack();
        screen.m_suggestions->setHotWords(screen.m_hotKeyArrs, kit::weakFrom(&screen), kit::weakFrom(&screen));
    });
}

void SearchViewController::loadCategoryData()
{
    std::weak_ptr<SearchViewController> weak = kit::weakFrom(this);
    CategoryRequestNetwork::categoryGetRequestNetworkWithBlock(
        [weak](const std::optional<ModelList<CategoryPageModel>>& list, const ReplyResult& result) {
            auto self = weak.lock();
            if (!self)
                return;
            if (list && !list->empty()) {
                // Copied into the member because the posted step runs after this callback, when
                // `list` may no longer exist. An absent or empty list leaves the earlier
                // categories alone.
                self->m_coverArrs = *list;
                self->later([](SearchViewController& screen) { screen.m_suggestions->setCategories(screen.m_coverArrs); });
            }
            if (!ReplyReader::isSuccess(result))
                UIUtilTool::showHUD(ReplyReader::failureMessage(result, "获取分类数据失败：没有网络！"), 1.0, *self->view());
        });
}

void SearchViewController::loadCurrentHotTemplateCollectionViewData()
{
    std::weak_ptr<SearchViewController> weak = kit::weakFrom(this);
    CategoryRequestNetwork::categoryGetHotRequestNetworkWithSequenceNum(0,
        [weak](const std::optional<ModelList<CategoryHotModel>>& list, const ReplyResult& result) {
            auto self = weak.lock();
            if (!self)
                return;
            if (list && !list->empty()) {
                // Kept in the member for the posted step, as with the categories; an absent or
                // empty list changes nothing.
                self->m_recommendArrs = *list;
                self->later([](SearchViewController& screen) { screen.m_suggestions->setHottest(screen.m_recommendArrs); });
            }
            if (!ReplyReader::isSuccess(result))
                UIUtilTool::showHUD(ReplyReader::failureMessage(result, "获取当前流行模板数据失败：没有网络！"), 1.0, *self->view());
        });
}

// Leaves the screen empty but for the indicator while a search runs. Every path that handles the
// reply of the latest search must therefore show one of the panes again.
void SearchViewController::hideBothPanes()
{
    m_suggestions->setHidden(true);
    m_searchResultView->setHidden(true);
}

// Searches for the typed text. Both panes go before the request, and a failure to store the word
// only shows a message: the search goes on.
void SearchViewController::searchAction()
{
    // A word still being composed is not a search yet.
    if (!m_searchTextField->markedText().empty())
        return;
    m_activityIndicatorView->startAnimating();
    const std::string word = m_searchTextField->text();
    if (word.empty()) {
        UIUtilTool::showHUD("亲，输入不能为空", 1.0, *m_suggestions->hotWordsBlock());
        // No request follows an empty word, so no reply would ever stop the indicator.
        m_activityIndicatorView->stopAnimating();
        return;
    }
    m_searchTextField->resignFirstResponder();
    hideBothPanes();
    getSearchResultContentNetWorkRequest(word);
    keepInHistory(m_history.addTyped(word));
    m_noResult = false;
    m_searchTextField->resignFirstResponder();
    LogRequestModel::postJsonLogWithAction(
        m_searchNoResult ? LogAction::combination_search_btn_go_no_result : LogAction::combination_search_btn_go_init, word);
}

// Shared by history words and hot words. The callers start the indicator beforehand, and
// handleSearchResult() stops it. The word is put into the field so that it reads as if typed.
void SearchViewController::searchChosenWord(const std::string& word)
{
    getSearchResultContentNetWorkRequest(word);
    keepInHistory(m_history.addChosen(word));
    m_searchTextField->setText(word);
    m_noResult = false;
    hideBothPanes();
    m_searchTextField->resignFirstResponder();
}

void SearchViewController::showWordCollectionViewCurrentSelectedItemAtIndexPath(ShowWordCollectionView& view, const kit::IndexPath& ip)
{
    // The word the user sees: the word view keeps the words it was given, while the history
    // moves on with every search.
    if (ip.row >= view.dataList().size())
        return;
    const std::string word = view.dataList()[ip.row];
    m_activityIndicatorView->startAnimating();
    searchChosenWord(word);
}

void SearchViewController::hotSearchCollectionViewCurrentSelectedItemAtIndexPath(HotSearchCollectionView& page, const kit::IndexPath& ip)
{
    // The page that was tapped, not the one the scroll offset points at while the pages settle.
    const std::int64_t index = page.tag() - firstHotPageTag;
    // Also guards the moment after handleHotWords() has replaced the list but its posted
    // setHotWords() hasn't run: the pages on screen then still belong to the old words, and a tap
    // may point past the new ones.
    if (index < 0 || static_cast<std::size_t>(index) >= m_hotKeyArrs.size() || ip.row >= m_hotKeyArrs[index].size())
        return;
    const std::string word = m_hotKeyArrs[index][ip.row]->name;
    m_activityIndicatorView->startAnimating();
    LogRequestModel::postJsonLogWithAction(LogAction::combination_search_hot_tag_init, word);
    if (m_searchNoResult)
        LogRequestModel::postJsonLogWithAction(LogAction::combination_search_hot_tag_no_result, word);
    searchChosenWord(word);
}

void SearchViewController::getSearchResultContentNetWorkRequest(const std::string& word)
{
    // The number travels with the request. If word A goes out as 1 and word B as 2 before A is
    // answered, the reply carrying 1 no longer matches and is ignored, whichever arrives first.
    const std::uint64_t generation = ++m_searchGeneration;
    ReplyReader::requestApi("template/search/list", {{"content", word}}, "GET",
        kit::bindWeak(this, &SearchViewController::handleSearchResult, generation, word), ReplyReader::EmptyReply::AsNull);
}

// Handles only the latest search's reply: an error brings the suggestions back, anything else goes
// through reloadResultData(). An overtaken reply returns before the indicator is stopped, since
// the newer search still needs it.
void SearchViewController::handleSearchResult(std::uint64_t generation, const std::string& word, const ReplyResult& result)
{
    if (generation != m_searchGeneration)
        return; // a later search is under way: its reply decides
    m_activityIndicatorView->stopAnimating();
    // Outlives this reply: later log calls read it to choose between their two action variants.
    m_searchNoResult = !ReplyReader::isSuccess(result);
    if (m_searchNoResult)
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, "搜索模板失败：没有网络！", "抱歉，服务器出错啦!"), 1.0, *view());
    if (ReplyReader::isError(result)) {
        later([generation](SearchViewController& screen) {
            // Checked a second time because a new search may start between the reply and this
            // step; showing a pane now would undo its hideBothPanes().
            if (generation != screen.m_searchGeneration)
                return;
            // The suggestions again, in their category arrangement (not a no-result block of an
            // earlier search), so the screen is never left blank.
            screen.m_suggestions->setHidden(false);
            screen.restack(SearchSuggestionsView::Arrangement::Categories);
        });
        return;
    }
    // "rt" 0, an empty reply, and one the app does not understand: nothing was found.
    m_resultArrs = m_searchNoResult ? ModelList<TemplateModel> {} : readModels<TemplateModel>(ReplyReader::replyOf(result), "templates");
    // Decides which pane reloadResultData() shows; a successful reply with no templates counts as
    // nothing found as well.
    m_noResult = m_resultArrs.empty();
    later([generation, word](SearchViewController& screen) {
        if (generation != screen.m_searchGeneration)
            return;
        screen.reloadResultData(word);
        // Needed when templates were found too: reloadResultData() arranges only the no-result
        // case, while the search may have changed the history that the hidden suggestions are
        // stacked by.
        screen.restack();
    });
}

// Shows exactly one pane, chosen by m_noResult. The grid is refilled in both cases, so after an
// empty search it doesn't hold the templates of the previous one.
void SearchViewController::reloadResultData(const std::string& word)
{
    m_searchResultView->setHidden(m_noResult);
    m_suggestions->setHidden(!m_noResult);
    if (m_noResult) {
        restack(SearchSuggestionsView::Arrangement::NoResult);
        m_searchTextField->setText("");
    }
    auto& grid = *m_resultCollectionView;
    grid.dataList() = m_resultArrs;
    grid.setKeyWord(word);
    grid.reloadData();
}

// Clears the stored history first and touches the screen only if that succeeded. The restack must
// follow the clearing, as it reads m_history.empty() to place the hot words.
void SearchViewController::deleteAction()
{
    LogRequestModel::postJsonLogWithAction(LogAction::combination_search_history_clean_init, std::string());
    if (!m_history.clear()) {
        // The words are still kept and would come back at the next start: they stay shown.
        UIUtilTool::showHUD(historyNotClearedText, 1.0, *view());
        return;
    }
    m_suggestions->clearHistoryWords();
    restack();
}

// `kept` is the outcome of adding a word to the history; false only tells the user.
void SearchViewController::keepInHistory(bool kept)
{
    if (!kept)
        UIUtilTool::showHUD(historyNotKeptText, 1.0, *view());
}

void SearchViewController::cancelAction()
{
    LogRequestModel::postJsonLogWithAction(
        m_searchNoResult ? LogAction::combination_search_btn_back_no_result : LogAction::combination_search_btn_back_init, std::string());
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void SearchViewController::tapSingleAction()
{
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<HotViewController>(), true);
}

// Moves the hot words to the page chosen on the dots, one screen width per page: page 2 on a 320
// wide screen scrolls to x = 640. The vertical offset is kept.
void SearchViewController::pageControlAction(kit::Control&)
{
    const kit::Point offset = m_suggestions->hotPages()->contentOffset();
    m_suggestions->hotPages()->setContentOffset({screenWidth() * m_suggestions->pageControl()->currentPage(), offset.y}, true);
}

// Editing ends the state set by opening a template, so the next appearance focuses the field
// again.
bool SearchViewController::textFieldShouldBeginEditing(kit::TextField&)
{
    m_isResult = false;
    return true;
}

bool SearchViewController::textFieldShouldReturn(kit::TextField&)
{
    searchAction();
    return true;
}

// Scrolling the column or the hot pages puts the keyboard away.
void SearchViewController::scrollViewDidScroll(kit::ScrollView&)
{
    if (m_searchTextField)
        m_searchTextField->resignFirstResponder();
}

void SearchViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    if (scrollView.tag() != hotScrollViewTag)
        return;
    // The reverse of pageControlAction(): an offset of 640 on a 320 wide screen gives page 2. The
    // cast drops any fraction, so 600 would still be page 1.
    const int page = static_cast<int>(scrollView.contentOffset().x / screenWidth());
    m_suggestions->pageControl()->setCurrentPage(page);
    // A drag that settles on the same page isn't logged, which is why m_lastPage is updated only
    // after the comparison.
    if (page != m_lastPage)
        LogRequestModel::postJsonLogWithAction(
            m_searchNoResult ? LogAction::combination_search_hot_page_no_result : LogAction::combination_search_hot_page_init, std::string());
    m_lastPage = page;
}

void SearchViewController::recommendHotcCollectionView(RecommendHotCollectionView& strip, const kit::IndexPath& ip)
{
    // Prefers the model the cell is showing and falls back on the strip's list when there is no
    // cell or it has no model. A row outside the list then gives null and the tap does nothing.
    auto cell = std::dynamic_pointer_cast<RecommendHotCell>(strip.cellForItemAtIndexPath(ip));
    auto hot = cell && cell->templateModel() ? cell->templateModel()
                                              : (ip.row < strip.dataList().size() ? strip.dataList()[ip.row] : nullptr);
    if (!hot)
        return;
    kit::ImagePtr shown = cell ? cell->showImgView()->image() : nullptr;
    // The hottest strip's templates go to the caption maker like any hot template.
    openHotTemplate(strip, *hot, shown, [&] { m_isResult = true; });
}

double SearchViewController::heightForItemAtIndexPath(kit::CollectionView&, ResultCollectionViewFlowLayout&, const kit::IndexPath& ip)
{
    // Three columns share the width left after 44 points of spacing: 320 gives (320 - 44) / 3 =
    // 92.
    const double w = (screenWidth() - 44) / 3;
    const std::string title = ip.row < m_resultCollectionView->dataList().size() ? m_resultCollectionView->dataList()[ip.row]->title : std::string();
    // A title under two lines gets a fixed 24 points below the square picture area, so 92 + 24 =
    // 116. A longer one is measured at 20 points less than the cell width, 72 here, and adds its
    // text height plus 14. A row past the list is treated as an empty title.
    if (ResultCollectionCell::titleLines(title, w) < 2)
        return w + 24;
    return w + calculationTextHeight(title, kit::Font::system(11), w - 20) + 14;
}

// Chosen over the method above by the layout type. Despite the name it returns the width of the
// word in 15 point type, not a height. The page comes from the view's tag, as for taps: with a
// first tag of 3000, tag 3002 is page 2. A page or row no longer in the list gets 0.
double SearchViewController::heightForItemAtIndexPath(kit::CollectionView& page, HotSearchCollectionViewFlowLayout&, const kit::IndexPath& ip)
{
    const std::int64_t index = page.tag() - firstHotPageTag;
    if (index < 0 || static_cast<std::size_t>(index) >= m_hotKeyArrs.size() || ip.row >= m_hotKeyArrs[index].size())
        return 0;
    return calculationTextSize(m_hotKeyArrs[index][ip.row]->name, kit::Font::system(15)).width;
}

} // namespace mirel
