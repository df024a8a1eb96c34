#pragma once

#include "Kit/UI/Lists/ScrollViewDelegate.h"
#include "Kit/UI/Text/TextField.h"
#include "Main/Model/CategoryHotModel.h"
#include "Main/Model/CategoryPageModel.h"
#include "Main/Model/HotSearchModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/TemplateModel.h"
#include "Main/Network/ServerReply.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Search/HotSearchCollectionView.h"
#include "Main/Search/HotSearchCollectionViewFlowLayout.h"
#include "Main/Search/RecommendHotCollectionView.h"
#include "Main/Search/ResultCollectionViewFlowLayout.h"
#include "Main/Search/SearchHistory.h"
#include "Main/Search/SearchSuggestionsView.h"
#include "Main/Search/ShowWordCollectionView.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class ActivityIndicator;
class Button;
class Control;
class PageControl;
class ScrollView;
class View;
} // namespace kit

namespace mirel {

class ResultCollectionView;
class SearchCategoryCollectionView;

// Finding a template by a word. The search box and a "取消" button stand in the navigation bar;
// below it either the suggestion pane (SearchSuggestionsView: the history, the hot words in pages
// of 12, the category grid; after a search that found nothing, the no-result block, the hot words
// and the three hottest templates) or the result grid. The history is kept in "historyStr.plist" in the
// Documents folder, newest first.
//
// Searches: only the latest search's reply counts. A reply to a search that a later one has
// superseded changes nothing, whatever order the replies arrive in. A failed search (no reply,
// or a reply the app does not understand) shows the suggestion pane again rather than leaving the
// screen blank, in its category arrangement.
//
// The history's refusals are said: a search the history could not keep on disk (its lock could
// not be had, or the file not written) says historyNotKeptText, and the word stays for this
// screen only; a clear it could not make says historyNotClearedText and leaves the words shown,
// as they are still kept and come back at the next start.
class SearchViewController : public BaseViewController,
                             public kit::TextFieldDelegate,
                             public kit::ScrollViewDelegate,
                             public ShowWordCollectionViewDelegate,
                             public HotSearchCollectionViewDelegate,
                             public ResultCollectionViewFlowLayoutDelegate,
                             public HotSearchCollectionViewFlowLayoutDelegate,
                             public RecommendHotCollectionViewDelegate {
public:
    static constexpr const char* historyFileName = SearchHistory::fileName;
    static constexpr std::size_t historyLimit = SearchHistory::limit;
    static constexpr std::size_t hotWordsPerPage = 12;
    static constexpr const char* historyNotKeptText = "历史记录保存失败";
    static constexpr const char* historyNotClearedText = "历史记录清除失败";
    static constexpr std::int64_t hotScrollViewTag = SearchSuggestionsView::hotPagesTag;
    static constexpr std::int64_t firstHotPageTag = SearchSuggestionsView::firstHotPageTag;

    SearchViewController();
    ~SearchViewController() override;
    const char* className() const override { return "SearchViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // The history rules and file (SearchHistory).
    static void addTypedWord(std::vector<std::string>& history, const std::string& word) { SearchHistory::addTypedWord(history, word); }
    static void addChosenWord(std::vector<std::string>& history, const std::string& word) { SearchHistory::addChosenWord(history, word); }
    static std::filesystem::path getTheHistoryStringPlistFilePath() { return SearchHistory::filePath(); }

    void searchAction();
    void cancelAction();
    void deleteAction();
    void tapSingleAction();
    void pageControlAction(kit::Control& sender);

    // TextFieldDelegate
    bool textFieldShouldBeginEditing(kit::TextField&) override;
    bool textFieldShouldReturn(kit::TextField&) override;
    // ScrollViewDelegate
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;
    // The word views and the strips.
    void showWordCollectionViewCurrentSelectedItemAtIndexPath(ShowWordCollectionView& view, const kit::IndexPath& indexPath) override;
    void hotSearchCollectionViewCurrentSelectedItemAtIndexPath(HotSearchCollectionView& page, const kit::IndexPath& indexPath) override;
    void recommendHotcCollectionView(RecommendHotCollectionView& strip, const kit::IndexPath& indexPath) override;
    double heightForItemAtIndexPath(kit::CollectionView&, ResultCollectionViewFlowLayout&, const kit::IndexPath& indexPath) override;
    double heightForItemAtIndexPath(kit::CollectionView& page, HotSearchCollectionViewFlowLayout&, const kit::IndexPath& indexPath) override;

    // State, for the screen's own views and for tests.
    const std::vector<std::string>& historyArrs() const { return m_history.words(); }
    const std::vector<ModelList<HotSearchModel>>& hotKeyArrs() const { return m_hotKeyArrs; }
    const ModelList<TemplateModel>& resultArrs() const { return m_resultArrs; }
    const ModelList<CategoryPageModel>& coverArrs() const { return m_coverArrs; }
    const ModelList<CategoryHotModel>& recommendArrs() const { return m_recommendArrs; }
    bool isResult() const { return m_isResult; }
    bool noResult() const { return m_noResult; }
    bool searchNoResult() const { return m_searchNoResult; }
    int lastPage() const { return m_lastPage; }

    const std::shared_ptr<kit::View>& navBgView() const { return m_navBgView; }
    const std::shared_ptr<kit::TextField>& searchTextField() const { return m_searchTextField; }
    const std::shared_ptr<kit::Button>& cancelButton() const { return m_cancelButton; }
    const std::shared_ptr<kit::ActivityIndicator>& activityIndicatorView() const { return m_activityIndicatorView; }
    const std::shared_ptr<SearchSuggestionsView>& suggestionsView() const { return m_suggestions; }
    // The suggestion pane and its blocks.
    std::shared_ptr<kit::ScrollView> recommandScrollView() const { return m_suggestions; }
    const std::shared_ptr<kit::View>& histroyBgView() const { return m_suggestions->historyBlock(); }
    const std::shared_ptr<kit::Button>& deleteButton() const { return m_suggestions->deleteButton(); }
    const std::shared_ptr<ShowWordCollectionView>& showHistoryCollectionView() const { return m_suggestions->historyWords(); }
    const std::shared_ptr<kit::View>& hotSearchResultView() const { return m_suggestions->hotWordsBlock(); }
    const std::shared_ptr<kit::ScrollView>& hotScrollView() const { return m_suggestions->hotPages(); }
    const std::shared_ptr<kit::PageControl>& pageControl() const { return m_suggestions->pageControl(); }
    const std::shared_ptr<SearchCategoryCollectionView>& searchCategoryCollectionView() const { return m_suggestions->categoryGrid(); }
    const std::shared_ptr<kit::View>& noSearchResultView() const { return m_suggestions->noResultBlock(); }
    const std::shared_ptr<kit::View>& recommendHotView() const { return m_suggestions->hottestBlock(); }
    const std::shared_ptr<RecommendHotCollectionView>& recommendHotCollectionView() const { return m_suggestions->hottestStrip(); }
    const std::shared_ptr<kit::View>& searchResultView() const { return m_searchResultView; }
    const std::shared_ptr<ResultCollectionView>& resultCollectionView() const { return m_resultCollectionView; }
    // The hot-word page view of page `page`, when the pages are built.
    std::shared_ptr<HotSearchCollectionView> hotPage(std::size_t page) const { return m_suggestions ? m_suggestions->hotPage(page) : nullptr; }

private:
    void initNavSubviews();
    void initSuggestions();
    void initResultCollectionView();

    void getSearchHotWordsNetWorkRequest();
    void handleHotWords(const ReplyResult& result);
    void loadCategoryData();
    void loadCurrentHotTemplateCollectionViewData();
    void getSearchResultContentNetWorkRequest(const std::string& word);
    void handleSearchResult(std::uint64_t generation, const std::string& word, const ReplyResult& result);

    void reloadResultData(const std::string& word);
    // Stacks the suggestions again in their present arrangement, or in `arrangement`.
    void restack();
    void restack(SearchSuggestionsView::Arrangement arrangement);
    // The steps every way of searching shares once its word is known.
    void searchChosenWord(const std::string& word);
    // Says a search the history could not keep (`kept` false).
    void keepInHistory(bool kept);
    void hideBothPanes();
    // Runs `step` on the main queue after the current callback has returned, while the screen lives.
    void later(std::function<void(SearchViewController&)> step);

    SearchHistory m_history;
    std::vector<ModelList<HotSearchModel>> m_hotKeyArrs;
    ModelList<TemplateModel> m_resultArrs;
    ModelList<CategoryPageModel> m_coverArrs;
    ModelList<CategoryHotModel> m_recommendArrs;
    bool m_isResult = false;
    bool m_noResult = false;
    bool m_searchNoResult = false;
    int m_lastPage = 0;
    // Each search takes the next number; only the reply of the latest one is shown.
    std::uint64_t m_searchGeneration = 0;

    std::shared_ptr<kit::View> m_navBgView;
    std::shared_ptr<kit::TextField> m_searchTextField;
    std::shared_ptr<kit::Button> m_cancelButton;
    std::shared_ptr<kit::ActivityIndicator> m_activityIndicatorView;
    std::shared_ptr<SearchSuggestionsView> m_suggestions;
    std::shared_ptr<kit::View> m_searchResultView;
    std::shared_ptr<ResultCollectionView> m_resultCollectionView;
};

} // namespace mirel
