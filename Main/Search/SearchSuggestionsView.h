#pragma once

#include "Kit/UI/Lists/ScrollView.h"
#include "Main/Model/CategoryHotModel.h"
#include "Main/Model/CategoryPageModel.h"
#include "Main/Model/HotSearchModel.h"
#include "Main/Model/ModelList.h"
#include "Main/Search/HotSearchCollectionView.h"
#include "Main/Search/HotSearchCollectionViewFlowLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {
class Button;
class PageControl;
} // namespace kit

namespace mirel {

class RecommendHotCollectionView;
class SearchCategoryCollectionView;
class ShowWordCollectionView;

// What the search screen suggests while no result is shown, as one scrolling column of blocks:
// the history (its words and a clear button), the hot words in pages with their dots, and the
// category grid; after a search that found nothing, the no-result block in place of the
// history, the hot words under it and the hottest block (a title row and three templates) in
// place of the categories. arrange() stacks the blocks of an arrangement and sizes the column;
// the data setters keep the arrangement. The owner wires the blocks' delegates and targets.
class SearchSuggestionsView : public kit::ScrollView {
public:
    enum class Arrangement { Categories, NoResult };

    static constexpr std::int64_t hotPagesTag = 2017;
    static constexpr std::int64_t firstHotPageTag = 3000;

    explicit SearchSuggestionsView(const kit::Rect& frame);
    const char* className() const override { return "SearchSuggestionsView"; }

    // Stacks the blocks of `arrangement` from the top. An empty history lies under the hot words.
    void arrange(Arrangement arrangement, bool historyEmpty);
    Arrangement arrangement() const { return m_arrangement; }

    // The history words, the block sized for them (as the screen opens).
    void setHistory(const std::vector<std::string>& words);
    // The words gone; the block keeps its place until the next arrange().
    void clearHistoryWords();
    // One page of words per list; the pages of an earlier call go.
    void setHotWords(const std::vector<ModelList<HotSearchModel>>& pages, std::weak_ptr<HotSearchCollectionViewFlowLayoutDelegate> layoutDelegate,
        std::weak_ptr<HotSearchCollectionViewDelegate> delegate);
    // The category grid, shown from now on in the categories arrangement when `categories` has any.
    void setCategories(const ModelList<CategoryPageModel>& categories);
    // The first three of `templates` in the hottest block.
    void setHottest(const ModelList<CategoryHotModel>& templates);

    const std::shared_ptr<kit::View>& historyBlock() const { return m_historyBlock; }
    const std::shared_ptr<kit::Button>& deleteButton() const { return m_deleteButton; }
    const std::shared_ptr<ShowWordCollectionView>& historyWords() const { return m_historyWords; }
    const std::shared_ptr<kit::View>& noResultBlock() const { return m_noResultBlock; }
    const std::shared_ptr<kit::View>& hotWordsBlock() const { return m_hotWordsBlock; }
    const std::shared_ptr<kit::ScrollView>& hotPages() const { return m_hotPages; }
    const std::shared_ptr<kit::PageControl>& pageControl() const { return m_pageControl; }
    const std::shared_ptr<SearchCategoryCollectionView>& categoryGrid() const { return m_categoryGrid; }
    const std::shared_ptr<kit::View>& hottestBlock() const { return m_hottestBlock; }
    // The hottest block's title row (a tap opens the hot templates) and its strip.
    const std::shared_ptr<kit::View>& hottestRow() const { return m_hottestRow; }
    const std::shared_ptr<RecommendHotCollectionView>& hottestStrip() const { return m_hottestStrip; }
    // The hot-word page view of page `page`, when the pages are built.
    std::shared_ptr<HotSearchCollectionView> hotPage(std::size_t page) const;

private:
    void buildHistoryBlock();
    void buildNoResultBlock();
    void buildHotWordsBlock();
    void buildCategoryGrid();
    void buildHottestBlock();

    Arrangement m_arrangement = Arrangement::Categories;
    bool m_historyEmpty = true;
    bool m_hasCategories = false;
    std::shared_ptr<kit::View> m_historyBlock;
    std::shared_ptr<kit::Button> m_deleteButton;
    std::shared_ptr<ShowWordCollectionView> m_historyWords;
    std::shared_ptr<kit::View> m_historyBottomLine;
    std::shared_ptr<kit::View> m_noResultBlock;
    std::shared_ptr<kit::View> m_hotWordsBlock;
    std::shared_ptr<kit::ScrollView> m_hotPages;
    std::shared_ptr<kit::PageControl> m_pageControl;
    std::shared_ptr<SearchCategoryCollectionView> m_categoryGrid;
    std::shared_ptr<kit::View> m_hottestBlock;
    std::shared_ptr<kit::View> m_hottestRow;
    std::shared_ptr<RecommendHotCollectionView> m_hottestStrip;
};

} // namespace mirel
