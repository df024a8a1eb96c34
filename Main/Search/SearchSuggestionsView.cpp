/*
 * Stacks the search screen's suggestion blocks in one scrolling view: history, a no-result notice,
 * hot words, categories and the hottest templates. The constructor builds them all, and the set
 * methods later fill one block each. arrange decides what is shown, moves the blocks under each
 * other and sets the scroll height. It remembers its last arguments, so that setCategories and
 * setHottest can run it again when their data comes; setHistory does not, so its caller has to
 * call arrange afterwards.
 */
#include "Main/Search/SearchSuggestionsView.h"

#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Main/Search/RecommendHotCollectionView.h"
#include "Main/Search/SearchCategoryCollectionView.h"
#include "Main/Search/ShowWordCollectionView.h"
#include "Main/Support/Common.h"

#include <algorithm>

namespace mirel {

namespace {

const kit::Color kSuggestionLineColor = kit::Color::rgb255(199, 199, 199);

// Returns the line so that a caller whose block changes height can move it; the width is the
// parent's at this moment.
std::shared_ptr<kit::View> addSuggestionLine(kit::View& parent, double y)
{
    auto line = std::make_shared<kit::View>(kit::Rect {0, y, parent.frame().width(), 0.5});
    line->setBackgroundColor(kSuggestionLineColor);
    parent.addSubview(line);
    return line;
}

std::shared_ptr<kit::Label> addSuggestionLabel(kit::View& parent, const kit::Rect& frame, const std::string& text, double size, int grey)
{
    auto label = std::make_shared<kit::Label>(frame);
    label->setText(text);
    label->setFont(kit::Font::system(size));
    label->setTextColor(kit::Color::rgb255(grey, grey, grey));
    label->setTextAlignment(kit::TextAlignment::Left);
    parent.addSubview(label);
    return label;
}

void addSuggestionPicture(kit::View& parent, const kit::Rect& frame, const char* name)
{
    auto picture = std::make_shared<kit::ImageView>(frame);
    picture->setImage(kit::Image::named(name));
    parent.addSubview(picture);
}

constexpr double kBlockGap = 10;

} // namespace

SearchSuggestionsView::SearchSuggestionsView(const kit::Rect& frame)
    : kit::ScrollView(frame)
{
    setContentSize({frame.width(), screenHeight()});
    setShowsHorizontalScrollIndicator(false);
    // The order counts: the hot words are placed from the history block's bottom, and the
    // categories and the hottest block from that of the hot words. It also decides the overlap,
    // with later blocks lying over earlier ones.
    buildHistoryBlock();
    buildNoResultBlock();
    buildHotWordsBlock();
    buildCategoryGrid();
    buildHottestBlock();
}

void SearchSuggestionsView::buildHistoryBlock()
{
    const double W = frame().width();
    m_historyBlock = std::make_shared<kit::View>(kit::Rect {0, kBlockGap, W, 40});
    m_historyBlock->setBackgroundColor(kit::Color::white());
    addSubview(m_historyBlock);
    addSuggestionLine(*m_historyBlock, 0);
    addSuggestionPicture(*m_historyBlock, {15, 10, 19, 19}, "search_h.png");
    addSuggestionLabel(*m_historyBlock, {39, 13.5, W, 12}, "历史记录", 12, 153);

    m_deleteButton = std::make_shared<kit::Button>(kit::Rect {W - 50, 0, 50, 30});
    m_deleteButton->setImage(kit::Image::named("delete_s.png"), kit::ControlStateNormal);
    m_deleteButton->setImageEdgeInsets({8, 0, 0, 0});
    m_historyBlock->addSubview(m_deleteButton);
    addSuggestionLine(*m_historyBlock, 40);

    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {0, 15, 0, 10};
    // No height until setHistory has measured the words.
    m_historyWords = std::make_shared<ShowWordCollectionView>(kit::Rect {0, 40, W, 0}, layout);
    m_historyWords->setScrollEnabled(false);
    m_historyBlock->addSubview(m_historyWords);
    m_historyBottomLine = addSuggestionLine(*m_historyBlock, 40 - 0.5);
}

// Fits the history block to its words: at a content height of 70 the block becomes 110 high and
// the bottom line goes to 109.5. The blocks below do not move until arrange runs.
void SearchSuggestionsView::setHistory(const std::vector<std::string>& words)
{
    m_historyWords->dataList() = words;
    m_historyWords->reloadData();
    // Measured after reloadData, so that the height is that of the new words.
    const double h = m_historyWords->collectionViewLayout()->collectionViewContentSize().height;
    m_historyWords->setHeight(h);
    m_historyBlock->setHeight(h + 40);
    m_historyBottomLine->setTop(h + 40 - 0.5);
}

// Leaves the block at its old height; arrange with historyEmpty true then leaves it out of the
// stack.
void SearchSuggestionsView::clearHistoryWords()
{
    m_historyWords->dataList().clear();
    m_historyWords->reloadData();
}

void SearchSuggestionsView::buildNoResultBlock()
{
    const double W = frame().width();
    // Has the same top as the history block but is added after it, so it lies over the history
    // when shown; arrange does not hide the history itself.
    m_noResultBlock = std::make_shared<kit::View>(kit::Rect {0, kBlockGap, W, 127});
    m_noResultBlock->setBackgroundColor(kit::Color::white());
    m_noResultBlock->setHidden(true);
    addSubview(m_noResultBlock);
    addSuggestionPicture(*m_noResultBlock, {(W - 50) / 2, 25, 50, 48}, "result_n.png");
    auto text = addSuggestionLabel(*m_noResultBlock, {0, 84, W, 11}, "没有搜到相关的表情噢", 11, 100);
    text->setTextAlignment(kit::TextAlignment::Center);
    addSuggestionLine(*m_noResultBlock, 0);
    addSuggestionLine(*m_noResultBlock, 127 - 0.5);
}

void SearchSuggestionsView::buildHotWordsBlock()
{
    const double W = frame().width();
    m_hotWordsBlock = std::make_shared<kit::View>(kit::Rect {0, m_historyBlock->bottom() + kBlockGap, W, 195});
    m_hotWordsBlock->setBackgroundColor(kit::Color::white());
    addSubview(m_hotWordsBlock);
    addSuggestionLine(*m_hotWordsBlock, 0);
    addSuggestionPicture(*m_hotWordsBlock, {15, 10, 18, 18}, "hot_s1.png");
    addSuggestionLabel(*m_hotWordsBlock, {38, 13, W, 12}, "热门搜索", 12, 153);

    m_hotPages = std::make_shared<kit::ScrollView>(kit::Rect {0, 40, W, 120});
    m_hotPages->setTag(hotPagesTag);
    m_hotPages->setPagingEnabled(true);
    m_hotPages->setShowsHorizontalScrollIndicator(false);
    m_hotPages->setContentSize({2 * W, 120});
    m_hotWordsBlock->addSubview(m_hotPages);

    m_pageControl = std::make_shared<kit::PageControl>(kit::Rect {0, 175, W, 10});
    m_pageControl->setNumberOfPages(2);
    m_pageControl->setPageIndicatorTintColor(kit::Color::rgb255(184, 184, 184));
    m_pageControl->setCurrentPageIndicatorTintColor(kit::Color::rgb255(65, 190, 115));
    m_hotWordsBlock->addSubview(m_pageControl);
    addSuggestionLine(*m_hotWordsBlock, 40);
    addSuggestionLine(*m_hotWordsBlock, 195 - 0.5);
}

// Rebuilds the pages from scratch, so it can be called again with more or fewer of them. Both
// delegates come as weak pointers and nothing here keeps them alive; that is up to the caller.
void SearchSuggestionsView::setHotWords(const std::vector<ModelList<HotSearchModel>>& pages,
    std::weak_ptr<HotSearchCollectionViewFlowLayoutDelegate> layoutDelegate, std::weak_ptr<HotSearchCollectionViewDelegate> delegate)
{
    const double W = frame().width();
    m_hotPages->setContentSize({pages.size() * W, m_hotPages->contentSize().height});
    m_pageControl->setNumberOfPages(static_cast<int>(pages.size()));
    // Pages of an earlier build go, also those past the new count.
    for (std::int64_t tag = firstHotPageTag; auto old = m_hotPages->viewWithTag(tag); ++tag)
        old->removeFromSuperview();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto layout = std::make_shared<HotSearchCollectionViewFlowLayout>();
        layout->setDelegate(layoutDelegate);
        // Pages stand side by side: at width 320 page 0 starts at 0 and page 1 at 320, one paging
        // step apart.
        auto page = std::make_shared<HotSearchCollectionView>(kit::Rect {i * W, 0, W, m_hotPages->frame().height()}, layout);
        page->setScrollEnabled(false);
        // The tags have to run on from firstHotPageTag without a gap: the removal loop above stops
        // at the first one it does not find, and hotPage looks a page up by the same sum.
        page->setTag(firstHotPageTag + static_cast<std::int64_t>(i));
        page->setHotSearchDelegate(delegate);
        page->dataList() = pages[i];
        m_hotPages->addSubview(page);
        page->reloadData();
    }
}

std::shared_ptr<HotSearchCollectionView> SearchSuggestionsView::hotPage(std::size_t page) const
{
    // A page past the last one gives null: no page carries its tag.
    return std::dynamic_pointer_cast<HotSearchCollectionView>(m_hotPages->viewWithTag(firstHotPageTag + static_cast<std::int64_t>(page)));
}

void SearchSuggestionsView::buildCategoryGrid()
{
    const double W = frame().width(), H = screenHeight();
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    m_categoryGrid = std::make_shared<SearchCategoryCollectionView>(kit::Rect {0, m_hotWordsBlock->bottom() + kBlockGap, W, H - topBarsHeight}, layout);
    m_categoryGrid->setScrollEnabled(false);
    m_categoryGrid->setHidden(true);
    addSuggestionLine(*m_categoryGrid, 0);
    addSubview(m_categoryGrid);
}

// Works whenever the reply comes: the remembered arrangement decides whether the new grid appears
// now or stays hidden behind a no-result notice. An empty list keeps it hidden too.
void SearchSuggestionsView::setCategories(const ModelList<CategoryPageModel>& categories)
{
    auto& grid = *m_categoryGrid;
    grid.dataList() = categories;
    grid.reloadData();
    // The grid does not scroll, so it has to be as tall as all its sections for the outer view to
    // reach them.
    grid.setHeight(grid.collectionViewLayout()->collectionViewContentSize().height);
    m_hasCategories = !categories.empty();
    arrange(m_arrangement, m_historyEmpty);
}

void SearchSuggestionsView::buildHottestBlock()
{
    const double W = frame().width(), H = screenHeight();
    m_hottestBlock = std::make_shared<kit::View>(kit::Rect {0, m_hotWordsBlock->bottom() + kBlockGap, W, H});
    m_hottestBlock->setBackgroundColor(kit::Color::white());
    m_hottestBlock->setHidden(true);
    addSubview(m_hottestBlock);

    m_hottestRow = std::make_shared<kit::View>(kit::Rect {0, 0, W, 50});
    m_hottestBlock->addSubview(m_hottestRow);
    addSuggestionLine(*m_hottestRow, 0);
    addSuggestionPicture(*m_hottestRow, {15, 9, 18, 18}, "hot_s.png");
    addSuggestionLabel(*m_hottestRow, {38, 13, W, 12}, "最热模板", 12, 153);
    addSuggestionLabel(*m_hottestRow, {15, 31, W, 10}, "去最热模板看看", 10, 100);
    addSuggestionPicture(*m_hottestRow, {W - 25, 16, 10, 18}, "arrow_s.png");
    addSuggestionLine(*m_hottestRow, 50 - 0.5);

    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {0, 10, 0, 10};
    m_hottestStrip = std::make_shared<RecommendHotCollectionView>(kit::Rect {0, 50, W, H - 104}, layout);
    m_hottestStrip->setBackgroundColor(kit::Color::white());
    m_hottestStrip->setScrollEnabled(false);
    m_hottestBlock->addSubview(m_hottestStrip);
}

void SearchSuggestionsView::setHottest(const ModelList<CategoryHotModel>& templates)
{
    auto& strip = *m_hottestStrip;
    // At most three are taken: two given means two shown, five means the first three.
    strip.dataList().assign(templates.begin(), templates.begin() + std::min<std::size_t>(3, templates.size()));
    strip.reloadData();
    strip.setHeight(strip.collectionViewLayout()->collectionViewContentSize().height);
    // 50 is the row above the strip, so a strip 120 high makes a block of 170.
    m_hottestBlock->setHeight(strip.frame().height() + 50);
    // In other arrangements the block is hidden and adds nothing to the scroll height.
    if (m_arrangement == Arrangement::NoResult)
        arrange(m_arrangement, m_historyEmpty);
}

// Walks down the stack with h as the height so far. With nothing found and a hottest block of 170,
// h starts at 10; 127 + 10 more gives 147, where the hot words start; 195 + 10 more gives 352,
// where the hottest block starts; its 170 ends the content at 522.
void SearchSuggestionsView::arrange(Arrangement arrangement, bool historyEmpty)
{
    m_arrangement = arrangement;
    m_historyEmpty = historyEmpty;
    const bool noResult = arrangement == Arrangement::NoResult;
    m_noResultBlock->setHidden(!noResult);
    m_hottestBlock->setHidden(!noResult);
    // The categories wait for their reply; while nothing was found they stay hidden whenever
    // it comes.
    m_categoryGrid->setHidden(noResult || !m_hasCategories);

    // The top block: the no-result block, else the history unless it is empty (the hot words
    // then lie over it).
    double h = kBlockGap;
    if (noResult) {
        m_hotWordsBlock->setTop(m_noResultBlock->bottom() + kBlockGap);
        h += m_noResultBlock->frame().height() + kBlockGap;
    } else if (historyEmpty) {
        // The history block adds nothing to h here, so with hot words 195 high the categories
        // start at 10 + 195 + 10 = 215.
        m_hotWordsBlock->setTop(m_historyBlock->top());
    } else {
        m_hotWordsBlock->setTop(m_historyBlock->bottom() + kBlockGap);
        h += m_historyBlock->frame().height() + kBlockGap;
    }
    if (!m_hotWordsBlock->isHidden())
        h += m_hotWordsBlock->frame().height() + kBlockGap;
    // Below the hot words: the hottest block, else the categories.
    m_hottestBlock->setTop(m_hotWordsBlock->bottom() + kBlockGap);
    // It can share its top with the hottest block, as the two are never shown together: one needs
    // noResult, the other its opposite.
    m_categoryGrid->setTop(m_hotWordsBlock->bottom() + kBlockGap);
    if (noResult)
        h += m_hottestBlock->frame().height();
    else if (!m_categoryGrid->isHidden())
        h += m_categoryGrid->frame().height();
    // Only the height follows the blocks; the width stays as it was.
    setContentSize({contentSize().width, h});
}

} // namespace mirel
