#include "Main/Search/SearchViewController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Main/Catalogue/HotTemplateOpening.h"
#include "Main/Catalogue/HotViewController.h"
#include "Main/Make/EditViewController.h"
#include "Main/Network/CSNetWokingConnect.h"
#include "Main/Network/CategoryRequestNetwork.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Network/ServerReply.h"
#include "Main/Search/RecommendHotCell.h"
#include "Main/Search/ResultCollectionCell.h"
#include "Main/Search/ResultCollectionView.h"
#include "Main/Search/SearchCategoryCollectionView.h"
#include "Main/Support/Common.h"
#include "Main/Support/TextMeasuring.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Template/TemplateOpening.h"

#include <algorithm>

namespace mirel {

namespace {

const kit::Color kLineColor = kit::Color::rgb255(199, 199, 199);

std::shared_ptr<kit::View> addLine(kit::View& parent, double y)
{
    auto line = std::make_shared<kit::View>(kit::Rect {0, y, parent.frame().width(), 0.5});
    line->setBackgroundColor(kLineColor);
    parent.addSubview(line);
    return line;
}

std::shared_ptr<kit::Label> addLabel(kit::View& parent, const kit::Rect& frame, const std::string& text, double size, int grey)
{
    auto label = std::make_shared<kit::Label>(frame);
    label->setText(text);
    label->setFont(kit::Font::system(size));
    label->setTextColor(kit::Color::rgb255(grey, grey, grey));
    label->setTextAlignment(kit::TextAlignment::Left);
    parent.addSubview(label);
    return label;
}

std::shared_ptr<kit::ImageView> addPicture(kit::View& parent, const kit::Rect& frame, const char* name)
{
    auto picture = std::make_shared<kit::ImageView>(frame);
    picture->setImage(kit::Image::named(name));
    parent.addSubview(picture);
    return picture;
}


} // namespace

SearchViewController::SearchViewController() = default;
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
    loadSearchData();
    initNavSubviews();
    initSubviews();
}

void SearchViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController())
        nav->navigationBar().addSubview(m_navBgView);
    m_navBgView->setHidden(false);
    navigationItem()->setLeftBarButtonItems({});
    navigationItem()->setHidesBackButton(true);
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
    const double W = screenWidth();
    m_navBgView = std::make_shared<kit::View>(kit::Rect {0, 0, W, 44});
    m_navBgView->setBackgroundColor(kit::Color::clear());

    auto box = std::make_shared<kit::ImageView>(kit::Rect {15, 7, W - 70, 30});
    if (auto art = kit::Image::named("search_box.png"))
        box->setImage(art->resizable({0, 17, 0, 17}, kit::ResizingMode::Stretch));
    box->setUserInteractionEnabled(true);
    m_navBgView->addSubview(box);
    addPicture(*box, {10, 6.5, 17, 17}, "search2.png");

    m_searchTextField = std::make_shared<kit::TextField>(kit::Rect {32, 0, W - 100, 30});
    m_searchTextField->setBackgroundColor(kit::Color::clear());
    m_searchTextField->setBorderStyle(kit::TextField::BorderStyle::None);
    m_searchTextField->setFont(kit::Font::system(14));
    m_searchTextField->setTextColor(kit::Color::rgb255(50, 50, 50));
    m_searchTextField->setPlaceholder("输入你想搜索的模板名");
    m_searchTextField->setPlaceholderColor(kit::Color::rgb255(187, 187, 187));
    m_searchTextField->setReturnKeyType(6); // the search kind
    m_searchTextField->setDelegate(kit::weakFrom(this));
    box->addSubview(m_searchTextField);

    m_cancelButton = std::make_shared<kit::Button>(kit::Rect {W - 45, 7, 30, 30});
    m_cancelButton->setTitle("取消");
    m_cancelButton->setTitleColor(kit::Color::white());
    m_cancelButton->titleLabel()->setFont(kit::Font::system(15));
    m_cancelButton->setTitleEdgeInsets({0, 0, 0, -10});
    m_cancelButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &SearchViewController::cancelAction));
    m_navBgView->addSubview(m_cancelButton);
}

void SearchViewController::initSubviews()
{
    initRecommandScrollView();
    initResultCollectionView();
    const double W = screenWidth(), H = screenHeight();
    m_activityIndicatorView = std::make_shared<kit::ActivityIndicator>(kit::ActivityIndicatorStyle::Gray);
    m_activityIndicatorView->setFrame({(W - 30) / 2, (H - 94) / 2, 30, 30});
    m_activityIndicatorView->setHidesWhenStopped(true);
    view()->addSubview(m_activityIndicatorView);
}

void SearchViewController::initRecommandScrollView()
{
    const double W = screenWidth(), H = screenHeight();
    m_recommandScrollView = std::make_shared<kit::ScrollView>(kit::Rect {0, 0, W, H - topBarsHeight});
    m_recommandScrollView->setContentSize({W, H});
    m_recommandScrollView->setShowsHorizontalScrollIndicator(false);
    m_recommandScrollView->setDelegate(kit::weakFrom(this));
    view()->addSubview(m_recommandScrollView);

    initHistoryView();
    initNoResultView();
    initHotSearchView();
    initCategoryView();
    initRecommendHotView();

    // An empty history block is covered by the hot words.
    m_hotSearchResultView->setTop(m_history.empty() ? m_histroyBgView->top() : m_histroyBgView->bottom() + 10);
    m_searchCategoryCollectionView->setTop(m_hotSearchResultView->bottom() + 10);
    double h = 10;
    if (m_histroyBgView->top() != m_hotSearchResultView->top())
        h = m_histroyBgView->frame().height() + 20;
    if (!m_hotSearchResultView->isHidden())
        h += m_hotSearchResultView->frame().height() + 10;
    m_recommandScrollView->setContentSize({W, h});
}

void SearchViewController::initHistoryView()
{
    const double W = screenWidth();
    m_histroyBgView = std::make_shared<kit::View>(kit::Rect {0, 10, W, 120});
    m_histroyBgView->setBackgroundColor(kit::Color::white());
    m_recommandScrollView->addSubview(m_histroyBgView);
    addLine(*m_histroyBgView, 0);
    addPicture(*m_histroyBgView, {15, 10, 19, 19}, "search_h.png");
    addLabel(*m_histroyBgView, {39, 13.5, W, 12}, "历史记录", 12, 153);

    m_deleteButton = std::make_shared<kit::Button>(kit::Rect {W - 50, 0, 50, 30});
    m_deleteButton->setImage(kit::Image::named("delete_s.png"), kit::ControlStateNormal);
    m_deleteButton->setImageEdgeInsets({8, 0, 0, 0});
    m_deleteButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &SearchViewController::deleteAction));
    m_histroyBgView->addSubview(m_deleteButton);
    addLine(*m_histroyBgView, 40);

    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {0, 15, 0, 10};
    m_showHistoryCollectionView = std::make_shared<ShowWordCollectionView>(kit::Rect {0, 40, W, 0}, layout);
    m_showHistoryCollectionView->setScrollEnabled(false);
    m_showHistoryCollectionView->setShowDelegate(kit::weakFrom(this));
    m_showHistoryCollectionView->dataList() = m_history.words();
    m_showHistoryCollectionView->reloadData();
    const double h = layout->collectionViewContentSize().height;
    m_showHistoryCollectionView->setHeight(h);
    m_histroyBgView->addSubview(m_showHistoryCollectionView);
    m_histroyBgView->setHeight(h + 40);
}

void SearchViewController::initNoResultView()
{
    const double W = screenWidth();
    m_noSearchResultView = std::make_shared<kit::View>(kit::Rect {0, 10, W, 127});
    m_noSearchResultView->setBackgroundColor(kit::Color::white());
    m_noSearchResultView->setHidden(true);
    m_recommandScrollView->addSubview(m_noSearchResultView);
    addPicture(*m_noSearchResultView, {(W - 50) / 2, 25, 50, 48}, "result_n.png");
    auto text = addLabel(*m_noSearchResultView, {0, 84, W, 11}, "没有搜到相关的表情噢", 11, 100);
    text->setTextAlignment(kit::TextAlignment::Center);
    addLine(*m_noSearchResultView, 0);
    addLine(*m_noSearchResultView, 127 - 0.5);
}

void SearchViewController::initHotSearchView()
{
    const double W = screenWidth();
    // The history block's bottom edge.
    addLine(*m_histroyBgView, m_histroyBgView->frame().height() - 0.5);
    m_hotSearchResultView = std::make_shared<kit::View>(kit::Rect {0, m_histroyBgView->bottom() + 10, W, 195});
    m_hotSearchResultView->setBackgroundColor(kit::Color::white());
    m_recommandScrollView->addSubview(m_hotSearchResultView);
    addLine(*m_hotSearchResultView, 0);
    addPicture(*m_hotSearchResultView, {15, 10, 18, 18}, "hot_s1.png");
    addLabel(*m_hotSearchResultView, {38, 13, W, 12}, "热门搜索", 12, 153);

    m_hotScrollView = std::make_shared<kit::ScrollView>(kit::Rect {0, 40, W, 120});
    m_hotScrollView->setTag(hotScrollViewTag);
    m_hotScrollView->setPagingEnabled(true);
    m_hotScrollView->setShowsHorizontalScrollIndicator(false);
    m_hotScrollView->setDelegate(kit::weakFrom(this));
    m_hotScrollView->setContentSize({2 * W, 120});
    m_hotSearchResultView->addSubview(m_hotScrollView);

    m_pageControl = std::make_shared<kit::PageControl>(kit::Rect {0, 175, W, 10});
    m_pageControl->setNumberOfPages(2);
    m_pageControl->setPageIndicatorTintColor(kit::Color::rgb255(184, 184, 184));
    m_pageControl->setCurrentPageIndicatorTintColor(kit::Color::rgb255(65, 190, 115));
    m_pageControl->addTarget(this, kit::ValueChanged, kit::bindWeak(this, &SearchViewController::pageControlAction));
    m_hotSearchResultView->addSubview(m_pageControl);
    m_firstHotLine = addLine(*m_hotSearchResultView, 40);
    addLine(*m_hotSearchResultView, 195 - 0.5);
}

void SearchViewController::initCategoryView()
{
    const double W = screenWidth(), H = screenHeight();
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    m_searchCategoryCollectionView = std::make_shared<SearchCategoryCollectionView>(
        kit::Rect {0, m_hotSearchResultView->bottom() + 10, W, H - topBarsHeight}, layout);
    m_searchCategoryCollectionView->setScrollEnabled(false);
    m_searchCategoryCollectionView->setHidden(true);
    addLine(*m_searchCategoryCollectionView, 0);
    m_recommandScrollView->addSubview(m_searchCategoryCollectionView);
    loadCategoryData();
}

void SearchViewController::initRecommendHotView()
{
    const double W = screenWidth(), H = screenHeight();
    m_recommendHotView = std::make_shared<kit::View>(kit::Rect {0, m_hotSearchResultView->bottom() + 10, W, H});
    m_recommendHotView->setBackgroundColor(kit::Color::white());
    m_recommendHotView->setHidden(true);
    m_recommandScrollView->addSubview(m_recommendHotView);

    auto row = std::make_shared<kit::View>(kit::Rect {0, 0, W, 50});
    row->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &SearchViewController::tapSingleAction)));
    m_recommendHotView->addSubview(row);
    addLine(*row, 0);
    addPicture(*row, {15, 9, 18, 18}, "hot_s.png");
    addLabel(*row, {38, 13, W, 12}, "最热模板", 12, 153);
    addLabel(*row, {15, 31, W, 10}, "去最热模板看看", 10, 100);
    addPicture(*row, {W - 25, 16, 10, 18}, "arrow_s.png");
    addLine(*row, 50 - 0.5);
    initRecommendHotCollectionView();
}

void SearchViewController::initRecommendHotCollectionView()
{
    const double W = screenWidth(), H = screenHeight();
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {0, 10, 0, 10};
    m_recommendHotCollectionView = std::make_shared<RecommendHotCollectionView>(kit::Rect {0, 50, W, H - 104}, layout);
    m_recommendHotCollectionView->setBackgroundColor(kit::Color::white());
    m_recommendHotCollectionView->setScrollEnabled(false);
    m_recommendHotCollectionView->setEventDelegate(kit::weakFrom(this));
    m_recommendHotView->addSubview(m_recommendHotCollectionView);
    loadCurrentHotTemplateCollectionViewData();
}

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

void SearchViewController::loadSearchData()
{
    m_history.load();
    getSearchHotWordsNetWorkRequest();
}

void SearchViewController::later(std::function<void(SearchViewController&)> step)
{
    std::weak_ptr<SearchViewController> weak = kit::weakFrom(this);
    kit::RunLoop::main().post([weak, step = std::move(step)] {
        if (auto self = weak.lock())
            step(*self);
    });
}

void SearchViewController::getSearchHotWordsNetWorkRequest()
{
    std::weak_ptr<SearchViewController> weak = kit::weakFrom(this);
    CSNetWokingConnect::requestWithURLForHeader("template/tag", {}, "GET", LoginModel::storedTicket(),
        [weak](const std::optional<kit::Json>& reply) {
            auto self = weak.lock();
            if (!self)
                return;
            if (replyRt(reply) == 1) {
                auto words = readModels<HotSearchModel>(*reply, "tags");
                self->m_hotKeyArrs.clear();
                for (std::size_t i = 0; i < words.size(); ++i) {
                    if (i % hotWordsPerPage == 0)
                        self->m_hotKeyArrs.emplace_back();
                    self->m_hotKeyArrs.back().push_back(words[i]);
                }
            } else {
                // "rt" 0, and any reply the app does not understand, is a refusal.
                self->m_hotKeyArrs.clear();
                UIUtilTool::showHUD(ReplyReader::refusalMessageOr(reply ? ReplyResult(*reply) : ReplyResult(NetError {}), "抱歉，服务器出错啦!"), 1.0, *self->view());
            }
            self->later([](SearchViewController& screen) {
                screen.histroyBgViewShow();
                screen.refreshHotSearchUI();
            });
        },
        [weak](const NetError&) {
            auto self = weak.lock();
            if (!self)
                return;
            UIUtilTool::showHUD("获取热门搜索词失败：没有网络！", 1.0, *self->view());
            self->later([](SearchViewController& screen) { screen.histroyBgViewShow(); });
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
                self->m_coverArrs = *list;
                self->later([](SearchViewController& screen) { screen.reLoadCoverData(); });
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
                self->m_recommendArrs = *list;
                self->later([](SearchViewController& screen) { screen.reloadRecommendHotData(); });
            }
            if (!ReplyReader::isSuccess(result))
                UIUtilTool::showHUD(ReplyReader::failureMessage(result, "获取当前流行模板数据失败：没有网络！"), 1.0, *self->view());
        });
}

void SearchViewController::reLoadCoverData()
{
    auto& grid = *m_searchCategoryCollectionView;
    grid.dataList() = m_coverArrs;
    grid.reloadData();
    if (!m_coverArrs.empty())
        grid.setHidden(false);
    grid.setHeight(grid.collectionViewLayout()->collectionViewContentSize().height);
    processRecommendScrollViewContentSizeHeightWithStatus(1);
}

void SearchViewController::reloadRecommendHotData()
{
    auto& strip = *m_recommendHotCollectionView;
    strip.dataList().assign(m_recommendArrs.begin(), m_recommendArrs.begin() + std::min<std::size_t>(3, m_recommendArrs.size()));
    strip.reloadData();
    strip.setHeight(strip.collectionViewLayout()->collectionViewContentSize().height);
    m_recommendHotView->setHeight(strip.frame().height() + 50);
}

void SearchViewController::refreshHotSearchUI()
{
    const double W = screenWidth();
    const std::size_t pages = m_hotKeyArrs.size();
    m_hotScrollView->setContentSize({pages * W, m_hotScrollView->contentSize().height});
    m_pageControl->setNumberOfPages(static_cast<int>(pages));
    // Pages of an earlier build go, also those past the new count.
    for (std::int64_t tag = firstHotPageTag; auto old = m_hotScrollView->viewWithTag(tag); ++tag)
        old->removeFromSuperview();
    for (std::size_t i = 0; i < pages; ++i) {
        auto layout = std::make_shared<HotSearchCollectionViewFlowLayout>();
        layout->setDelegate(kit::weakFrom(this));
        auto page = std::make_shared<HotSearchCollectionView>(kit::Rect {i * W, 0, W, m_hotScrollView->frame().height()}, layout);
        page->setScrollEnabled(false);
        page->setTag(firstHotPageTag + static_cast<std::int64_t>(i));
        page->setHotSearchDelegate(kit::weakFrom(this));
        page->dataList() = m_hotKeyArrs[i];
        m_hotScrollView->addSubview(page);
        page->reloadData();
    }
}

std::shared_ptr<HotSearchCollectionView> SearchViewController::hotPage(std::size_t page) const
{
    if (!m_hotScrollView)
        return nullptr;
    return std::dynamic_pointer_cast<HotSearchCollectionView>(m_hotScrollView->viewWithTag(firstHotPageTag + static_cast<std::int64_t>(page)));
}

void SearchViewController::histroyBgViewShow()
{
    // While the no-result block shows, the hot words stay under it, whatever the history holds.
    if (m_noSearchResultView->isHidden())
        m_hotSearchResultView->setTop(m_history.empty() ? m_histroyBgView->top() : m_histroyBgView->bottom() + 10);
    m_searchCategoryCollectionView->setTop(m_hotSearchResultView->bottom() + 10);
}

void SearchViewController::processRecommendScrollViewContentSizeHeightWithStatus(int status)
{
    double h = 10;
    if (status == 1) {
        if (m_histroyBgView->top() != m_hotSearchResultView->top())
            h = m_histroyBgView->frame().height() + 20;
        if (!m_hotSearchResultView->isHidden())
            h += m_hotSearchResultView->frame().height() + 10;
        h += m_searchCategoryCollectionView->frame().height();
    } else {
        if (!m_noSearchResultView->isHidden())
            h = m_noSearchResultView->frame().height() + 20;
        if (!m_hotSearchResultView->isHidden())
            h += m_hotSearchResultView->frame().height() + 10;
        h += m_recommendHotView->frame().height();
    }
    m_recommandScrollView->setContentSize({m_recommandScrollView->contentSize().width, h});
}

void SearchViewController::hideBothPanes()
{
    m_recommandScrollView->setHidden(true);
    m_searchResultView->setHidden(true);
}

void SearchViewController::searchAction()
{
    // A word still being composed is not a search yet.
    if (!m_searchTextField->markedText().empty())
        return;
    m_activityIndicatorView->startAnimating();
    const std::string word = m_searchTextField->text();
    if (word.empty()) {
        UIUtilTool::showHUD("亲，输入不能为空", 1.0, *m_hotSearchResultView);
        m_activityIndicatorView->stopAnimating();
        return;
    }
    m_searchTextField->resignFirstResponder();
    hideBothPanes();
    getSearchResultContentNetWorkRequest(word);
    m_history.addTyped(word);
    m_noResult = false;
    m_searchTextField->resignFirstResponder();
    LogRequestModel::postJsonLogWithAction(
        m_searchNoResult ? LogAction::combination_search_btn_go_no_result : LogAction::combination_search_btn_go_init, word);
}

void SearchViewController::searchChosenWord(const std::string& word)
{
    getSearchResultContentNetWorkRequest(word);
    m_history.addChosen(word);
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
    const std::uint64_t generation = ++m_searchGeneration;
    CSNetWokingConnect::requestWithURLForHeader("template/search/list", {{"content", word}}, "GET", LoginModel::storedTicket(),
        kit::bindWeak(this, &SearchViewController::handleSearchReply, generation, word),
        kit::bindWeakDroppingArgs(this, &SearchViewController::handleSearchFailure, generation));
}

void SearchViewController::handleSearchReply(std::uint64_t generation, const std::string& word, const std::optional<kit::Json>& reply)
{
    if (generation != m_searchGeneration)
        return; // a later search is under way: its reply decides
    m_activityIndicatorView->stopAnimating();
    if (replyRt(reply) == 1) {
        m_searchNoResult = false;
        m_resultArrs = readModels<TemplateModel>(*reply, "templates");
        if (m_resultArrs.empty())
            m_noResult = true;
    } else {
        // "rt" 0, and a reply the app does not understand: nothing was found.
        m_searchNoResult = true;
        m_noResult = true;
        m_resultArrs.clear();
        UIUtilTool::showHUD(ReplyReader::refusalMessageOr(reply ? ReplyResult(*reply) : ReplyResult(NetError {}), "抱歉，服务器出错啦!"), 1.0, *view());
    }
    later([generation, word](SearchViewController& screen) {
        if (generation != screen.m_searchGeneration)
            return;
        screen.reloadResultData(word);
        screen.histroyBgViewShow();
    });
}

void SearchViewController::handleSearchFailure(std::uint64_t generation)
{
    if (generation != m_searchGeneration)
        return;
    m_activityIndicatorView->stopAnimating();
    m_searchNoResult = true;
    UIUtilTool::showHUD("搜索模板失败：没有网络！", 1.0, *view());
    later([generation](SearchViewController& screen) {
        if (generation != screen.m_searchGeneration)
            return;
        // The suggestions again, as they were, so the screen is never left blank.
        screen.m_recommandScrollView->setHidden(false);
        screen.histroyBgViewShow();
    });
}

void SearchViewController::reloadResultData(const std::string& word)
{
    if (!m_noResult) {
        m_searchResultView->setHidden(false);
        m_recommandScrollView->setHidden(true);
    } else {
        m_searchResultView->setHidden(true);
        m_recommandScrollView->setHidden(false);
        m_searchCategoryCollectionView->setHidden(true);
        m_noSearchResultView->setHidden(false);
        m_recommendHotView->setHidden(false);
        m_hotSearchResultView->setTop(m_noSearchResultView->bottom() + 10);
        m_recommendHotView->setTop(m_hotSearchResultView->bottom() + 10);
        m_searchTextField->setText("");
        processRecommendScrollViewContentSizeHeightWithStatus(0);
    }
    auto& grid = *m_resultCollectionView;
    grid.dataList() = m_resultArrs;
    grid.setKeyWord(word);
    grid.reloadData();
}

void SearchViewController::deleteAction()
{
    LogRequestModel::postJsonLogWithAction(LogAction::combination_search_history_clean_init, std::string());
    m_hotSearchResultView->setTop(m_histroyBgView->top());
    m_searchCategoryCollectionView->setTop(m_hotSearchResultView->bottom() + 10);
    processRecommendScrollViewContentSizeHeightWithStatus(1);
    m_history.clear();
    m_showHistoryCollectionView->dataList().clear();
    m_showHistoryCollectionView->reloadData();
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

void SearchViewController::pageControlAction(kit::Control&)
{
    const kit::Point offset = m_hotScrollView->contentOffset();
    m_hotScrollView->setContentOffset({screenWidth() * m_pageControl->currentPage(), offset.y}, true);
}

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

void SearchViewController::scrollViewDidScroll(kit::ScrollView&)
{
    if (m_searchTextField)
        m_searchTextField->resignFirstResponder();
}

void SearchViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    if (scrollView.tag() != hotScrollViewTag)
        return;
    const int page = static_cast<int>(scrollView.contentOffset().x / screenWidth());
    m_pageControl->setCurrentPage(page);
    if (page != m_lastPage)
        LogRequestModel::postJsonLogWithAction(
            m_searchNoResult ? LogAction::combination_search_hot_page_no_result : LogAction::combination_search_hot_page_init, std::string());
    m_lastPage = page;
}

void SearchViewController::recommendHotcCollectionView(RecommendHotCollectionView& strip, const kit::IndexPath& ip)
{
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
    const double w = (screenWidth() - 44) / 3;
    const std::string title = ip.row < m_resultCollectionView->dataList().size() ? m_resultCollectionView->dataList()[ip.row]->title : std::string();
    if (ResultCollectionCell::titleLines(title, w) < 2)
        return w + 24;
    return w + calculationTextHeight(title, kit::Font::system(11), w - 20) + 14;
}

double SearchViewController::heightForItemAtIndexPath(kit::CollectionView& page, HotSearchCollectionViewFlowLayout&, const kit::IndexPath& ip)
{
    const std::int64_t index = page.tag() - firstHotPageTag;
    if (index < 0 || static_cast<std::size_t>(index) >= m_hotKeyArrs.size() || ip.row >= m_hotKeyArrs[index].size())
        return 0;
    return calculationTextSize(m_hotKeyArrs[index][ip.row]->name, kit::Font::system(15)).width;
}

} // namespace mirel
