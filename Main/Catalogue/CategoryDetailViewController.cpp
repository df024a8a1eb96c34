/*
 * Runs the page of one label: a template grid, and over it a white bar with the filter strip and
 * two order buttons. The first load brings filters and templates together; after that each choice
 * asks for page 0 and each load-more for the next page. Each request carries a token from m_load,
 * and a reply whose token is no longer accepted is dropped. Replies land in m_topArrs and
 * m_templateArrs and are copied from there into the strip and the grid. The template id has to be
 * set before the view loads, because loading the view sends the first request.
 */
#include "Main/Catalogue/CategoryDetailViewController.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Network/CategoryRequestNetwork.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>

namespace mirel {

namespace {
// Marks the chosen order button, both when the bar is built and after a tap.
const kit::Color kChosenGreen = kit::Color::hex(0x41BE73);
} // namespace

void CategoryDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    m_templateArrs.clear();
    m_topArrs.clear();
    initSubviews();
}

// The grid goes into the view before the top bar, so the bar lies over it. The grid's free header
// keeps the first row clear of the bar.
void CategoryDetailViewController::initSubviews()
{
    const double W = screenWidth(), H = screenHeight();
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    // These side insets are the 30 points that the grid takes off when it works out its tile
    // width.
    layout->sectionInset = {0, 15, 0, 15};
    m_categoryDetailCollectionView = std::make_shared<CategoryDetailCollectionView>(kit::Rect {0, 0, W, H - 64}, layout);
    // The page owns the grid and the grid keeps the block below, so a strong pointer in it would
    // make a cycle and neither would be freed.
    std::weak_ptr<CategoryDetailViewController> weak = kit::weakFrom(this);
    m_categoryDetailCollectionView->setScrollViewDelegate(weak);
    loadCategoryDetailDataWithTemplateId(m_templateId);
    view()->addSubview(m_categoryDetailCollectionView);
    m_categoryDetailCollectionView->setPullUpBlock([weak](CategoryDetailCollectionView& grid) {
        auto self = weak.lock();
        // While a first page is out the list is about to be replaced: a load-more now would ask
        // by the count of the old list, so it waits (its gesture stays armed).
        if (!self || !grid.isPullUpComplete() || self->m_load.isFirstPageOut())
            return;
        // Closed before the request goes out; every way the load ends opens it again.
        grid.setIsPullUpComplete(false);
        self->loadMoreTemplateData();
    });
    initTopCollectionView();
}

// Builds the bar and the strip with no height. Both get their real heights in refreshTopBgViewUI,
// once the filters have arrived and the strip can be measured.
void CategoryDetailViewController::initTopCollectionView()
{
    const double W = screenWidth();
    m_topBgView = std::make_shared<kit::View>(kit::Rect {0, 0, W, 0});
    m_topBgView->setBackgroundColor(kit::Color::white());
    view()->addSubview(m_topBgView);

    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {10, 15, 10, 15};
    m_topCollectionView = std::make_shared<TopCollectionView>(kit::Rect {0, 0, W, 0}, layout);
    m_topCollectionView->setBackgroundColor(kit::Color::clear());
    m_topCollectionView->setSelectDelegate(kit::weakFrom(this));
    m_topCollectionView->dataList().assign(m_topArrs.begin(), m_topArrs.end());
    // The strip is later made as tall as its content, so there is nothing in it to scroll.
    m_topCollectionView->setScrollEnabled(false);
    m_topBgView->addSubview(m_topCollectionView);
}

// Puts the separator and the order bar under the strip, so the strip needs its final frame first.
// The first call builds them; later calls only move them, which keeps the chosen order and the
// colours of the buttons.
void CategoryDetailViewController::initTopViewBottom()
{
    const double W = screenWidth();
    const double stripBottom = m_topCollectionView->bottom();
    if (m_lineView) {
        m_lineView->setFrame({15, stripBottom, W - 30, 1.5});
        kit::Rect bar = m_segmentBgView->frame();
        m_segmentBgView->setFrame({bar.x(), m_lineView->bottom(), bar.width(), bar.height()});
        return;
    }
    m_lineView = std::make_shared<kit::View>(kit::Rect {15, stripBottom, W - 30, 1.5});
    m_lineView->setBackgroundColor(kit::Color::hex(0xF1F1F1));
    m_topBgView->addSubview(m_lineView);

    m_segmentBgView = std::make_shared<kit::View>(kit::Rect {0, m_lineView->bottom(), W, 45});
    m_segmentBgView->setBackgroundColor(kit::Color::white());
    m_topBgView->addSubview(m_segmentBgView);

    const char* titles[] = {"热门", "最新"};
    for (int i = 0; i < 2; ++i) {
        // The buttons start at 15 and 15 + 66 = 81. Each is 46 wide, which leaves 20 between them.
        auto button = std::make_shared<kit::Button>(kit::Rect {15.0 + 66 * i, 10, 46, 24});
        // segmentClickAction accepts only hotButtonTag and newestButtonTag, so the second has to
        // be the first plus 1.
        button->setTag(hotButtonTag + i);
        button->setTitle(std::string(titles[i]));
        button->titleLabel()->setFont(kit::Font::system(12));
        button->setBackgroundColor(i == 0 ? kChosenGreen : kit::Color::white());
        button->setTitleColor(i == 0 ? kit::Color::white() : kit::Color::hex(0x8C8C8C));
        button->addTarget(button.get(), kit::TouchUpInside, kit::bindWeak(this, &CategoryDetailViewController::segmentClickAction));
        m_segmentBgView->addSubview(button);
    }
    // Has to agree with the button drawn green above, the one with i == 0.
    m_isHot = true;

    // Half a point high at 44.5, so it closes the bar at its bottom edge of 45.
    auto hairline = std::make_shared<kit::View>(kit::Rect {0, 44.5, W, 0.5});
    hairline->setBackgroundColor(kit::Color::hex(0xD4D4D4));
    m_segmentBgView->addSubview(hairline);
}

// Gives null before the order bar is built, or when the view with that tag is not a button.
std::shared_ptr<kit::Button> CategoryDetailViewController::orderButton(std::int64_t tag) const
{
    return m_segmentBgView ? std::dynamic_pointer_cast<kit::Button>(m_segmentBgView->viewWithTag(tag)) : nullptr;
}

// MARK: Requests

void CategoryDetailViewController::loadCategoryDetailDataWithTemplateId(std::int64_t templateId)
{
    // The token is taken before the request goes out and travels with the callback;
    // handleFirstLoad hands it back to m_load to learn whether the reply still counts.
    const PagedLoad::Token generation = m_load.startFirstPage();
    CategoryRequestNetwork::categoryGetRequestNetworkWithTemplateId(templateId,
        kit::bindWeak(this, &CategoryDetailViewController::handleFirstLoad, generation));
}

void CategoryDetailViewController::loadCategoryDetailDataWithTemplateId(std::int64_t templateId, long pageNum, long sequenceNum)
{
    // Page 0 starts a new first page, while later pages have to be granted by m_load. Without a
    // token nothing is sent.
    const std::optional<PagedLoad::Token> generation = pageNum == 0 ? m_load.startFirstPage() : m_load.startFurtherPage();
    if (!generation)
        return;
    CategoryRequestNetwork::categoryGetDetailRequestNetworkWithTemplateId(templateId, pageNum, sequenceNum,
        kit::bindWeak(this, &CategoryDetailViewController::handlePage, *generation, pageNum));
}

void CategoryDetailViewController::loadCategoryDetailFilterDataWithTemplateId(std::int64_t templateId, std::int64_t filterId, long pageNum,
    long sequenceNum)
{
    // Follows the same token rule as the unfiltered request, and its replies go to the same
    // handlePage.
    const std::optional<PagedLoad::Token> generation = pageNum == 0 ? m_load.startFirstPage() : m_load.startFurtherPage();
    if (!generation)
        return;
    CategoryRequestNetwork::categoryGetDetailFilterRequestNetworkWithTemplateId(templateId, filterId, pageNum, sequenceNum,
        kit::bindWeak(this, &CategoryDetailViewController::handlePage, *generation, pageNum));
}

// Turns the choice on screen into a request. Index 0 is the entry for everything and asks without
// a filter, as does an index past the end. Other indices read m_topArrs, which works because the
// strip shows a copy of that list in the same order.
void CategoryDetailViewController::requestPage(long page, std::size_t index)
{
    const long sequence = m_isHot ? 0 : 1;
    if (index == 0 || index >= m_topArrs.size())
        loadCategoryDetailDataWithTemplateId(m_templateId, page, sequence);
    else
        loadCategoryDetailFilterDataWithTemplateId(m_templateId, m_topArrs[index]->filterId, page, sequence);
}

// Works out the next page from the number of templates in the grid. Pages count from 0, so two
// full pages on screen ask for page 2.
void CategoryDetailViewController::loadMoreTemplateData()
{
    auto& grid = *m_categoryDetailCollectionView;
    if (!m_firstLoadShown) {
        // Nothing was shown yet (the first load failed or found no templates): try it again.
        loadCategoryDetailDataWithTemplateId(m_templateId);
        return;
    }
    const std::size_t n = grid.dataList()->size();
    // A remainder means that the last page came back short, so nothing follows it. The first test
    // is needed for an empty grid, whose remainder is 0.
    if (n < pageSize || n % pageSize != 0) {
        grid.endPaging();
        return;
    }
    requestPage(static_cast<long>(n / pageSize), getSelectedIndexFromTopCollectionView());
}

// The first selected entry wins. With none selected, or an empty strip, the answer is 0, which
// requestPage takes as no filter.
std::size_t CategoryDetailViewController::getSelectedIndexFromTopCollectionView() const
{
    const auto& items = m_topCollectionView->dataList();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i]->isSelected)
            return i;
    }
    return 0;
}

// MARK: Replies

void CategoryDetailViewController::showFailure(const ReplyResult& result)
{
    // "rt" 0, or an "rt" the app does not know: the server's message, or the general text.
    UIUtilTool::showHUD(ReplyReader::failureMessage(result, "获取指定分类数据失败：没有网络！"), 1.0, *view());
    // Only the paging state is ended here; the templates already on screen stay.
    auto& grid = *m_categoryDetailCollectionView;
    grid.endPaging();
}

// Takes the reply in stages: check the token and the result, store both lists, fill the strip on
// the main queue, and measure it a moment later to size the bar and show the templates. The order
// matters, because the grid's header depends on the bar and the bar on the strip.
void CategoryDetailViewController::handleFirstLoad(PagedLoad::Token generation, const std::optional<ModelList<CategoryTopModel>>& filters,
    const std::optional<ModelList<TemplateModel>>& templates, const ReplyResult& result)
{
    if (!m_load.end(generation))
        return; // a later first page has started
    if (!ReplyReader::isSuccess(result)) {
        showFailure(result);
        return;
    }
    // m_firstLoadShown stays false on this path, which is what makes loadMoreTemplateData repeat
    // the first load instead of asking for a further page.
    if (!templates || templates->empty()) {
        // Nothing to show: no strip and no order bar, but a drag past the end tries again.
        m_categoryDetailCollectionView->setIsPullUpComplete(true);
        return;
    }
    // "全部" leads the strip, chosen; it is added only to a list that arrived.
    ModelList<CategoryTopModel> labels = filters.value_or(ModelList<CategoryTopModel> {});
    auto all = std::make_shared<CategoryTopModel>();
    // This 0 is not sent as a filter: the entry stays at index 0, and requestPage uses the
    // unfiltered request there.
    all->filterId = 0;
    all->name = "全部";
    all->isSelected = true;
    labels.insert(labels.begin(), all);
    m_templateArrs = *templates;
    m_topArrs = std::move(labels);
    m_firstLoadShown = true;

    std::weak_ptr<CategoryDetailViewController> weak = kit::weakFrom(this);
    // Time passes before each of the two steps below runs, so each checks again that the page is
    // alive and that no newer first page has started.
    kit::dispatchMainAsync([weak, generation] {
        auto self = weak.lock();
        if (!self || !self->m_load.isCurrent(generation))
            return;
        self->reloadTopData();
        // The strip lays itself out first; the top bar takes its height from it.
        kit::dispatchAfter(0.1, [weak, generation] {
            auto self = weak.lock();
            if (self && self->m_load.isCurrent(generation))
                self->reLoadHomeCategoryDetailData();
        });
    });
}

// Serves filtered and unfiltered pages alike. m_templateArrs holds just the page that arrived
// last; the whole list on screen lives in the grid's own data list.
void CategoryDetailViewController::handlePage(PagedLoad::Token generation, long page, const std::optional<ModelList<TemplateModel>>& templates,
    const ReplyResult& result)
{
    if (!m_load.end(generation))
        return; // superseded by a later filter or order choice
    if (!ReplyReader::isSuccess(result)) {
        showFailure(result);
        return;
    }
    auto& grid = *m_categoryDetailCollectionView;
    if (!templates || templates->empty()) {
        if (page == 0) {
            // The chosen filter and order have no templates: the grid says so rather than
            // keep showing another choice's templates.
            m_templateArrs.clear();
            reloadNewData();
        }
        // An empty further page leaves the list as it is and only opens the gate again.
        grid.setIsPullUpComplete(true);
        return;
    }
    m_templateArrs = *templates;
    std::weak_ptr<CategoryDetailViewController> weak = kit::weakFrom(this);
    kit::dispatchMainAsync([weak, generation, page] {
        auto self = weak.lock();
        if (!self || !self->m_load.isCurrent(generation))
            return;
        // Page 0 replaces what the grid shows, and later pages are added to its end.
        if (page == 0)
            self->reloadNewData();
        else
            self->loadMoreData();
        // Also after a first page: a load-more dropped by the choice left the gate closed.
        self->m_categoryDetailCollectionView->setIsPullUpComplete(true);
    });
}

// MARK: Showing

void CategoryDetailViewController::reloadTopData()
{
    auto& strip = *m_topCollectionView;
    strip.dataList().assign(m_topArrs.begin(), m_topArrs.end());
    strip.reloadData();
    // Hidden while its frame is not yet fitted to the new filters; refreshTopBgViewUI shows it
    // again once it has its height.
    strip.setHidden(true);
}

void CategoryDetailViewController::reLoadHomeCategoryDetailData()
{
    // Has to come before reloadNewData, which copies the bar's height into the grid's header.
    refreshTopBgViewUI();
    m_categoryDetailCollectionView->setIsPullUpComplete(true);
    reloadNewData();
}

void CategoryDetailViewController::refreshTopBgViewUI()
{
    auto& strip = *m_topCollectionView;
    // Forces the pending layout, so that the content height belongs to the filters just loaded.
    strip.layoutIfNeeded();
    const double height = strip.contentSize().height;
    // Without a height the strip stays hidden and the bar keeps its earlier size.
    if (height <= 0)
        return;
    kit::Rect f = strip.frame();
    // Set before initTopViewBottom, which reads the strip's bottom edge.
    strip.setFrame({f.x(), f.y(), f.width(), height});
    initTopViewBottom();
    kit::Rect bar = m_topBgView->frame();
    // Only the height changes. The y is kept because scrolling may already have moved the bar up.
    m_topBgView->setFrame({bar.x(), bar.y(), bar.width(), height + m_lineView->frame().height() + m_segmentBgView->frame().height()});
    strip.setHidden(false);
}

// Replaces the grid's templates with the stored page. The top height is set before the reload,
// since the grid uses it when asked for its header size.
void CategoryDetailViewController::reloadNewData()
{
    auto& grid = *m_categoryDetailCollectionView;
    grid.setTopHeight(m_topBgView->frame().height());
    grid.dataList()->assign(m_templateArrs.begin(), m_templateArrs.end());
    // A short first page means there is no second one. A page of exactly pageSize leaves paging
    // on, even if the next request then brings nothing.
    if (m_templateArrs.size() < pageSize) {
        grid.endPaging();
    } else {
        grid.setIsMore(true);
        grid.stopLoading();
    }
    grid.reloadData();
}

// Appends the stored page. A short page is not noticed here: the next load-more finds a remainder
// in the count and ends the paging then.
void CategoryDetailViewController::loadMoreData()
{
    auto& grid = *m_categoryDetailCollectionView;
    grid.setIsMore(true);
    grid.dataList()->insert(grid.dataList()->end(), m_templateArrs.begin(), m_templateArrs.end());
    grid.reloadData();
    grid.stopLoading();
}

// MARK: Choices

void CategoryDetailViewController::segmentClickAction(kit::Control& sender)
{
    const std::int64_t tag = sender.tag();
    // Controls with another tag are ignored before anything changes.
    if (tag != hotButtonTag && tag != newestButtonTag)
        return;
    const std::size_t k = getSelectedIndexFromTopCollectionView();
    // The button not tapped loses its green first. It may be missing, in which case only the
    // tapped one is recoloured.
    auto other = orderButton(tag == hotButtonTag ? newestButtonTag : hotButtonTag);
    if (other) {
        other->setBackgroundColor(kit::Color::white());
        other->setTitleColor(kit::Color::hex(0x999999));
    }
    if (auto* tapped = dynamic_cast<kit::Button*>(&sender)) {
        tapped->setBackgroundColor(kChosenGreen);
        tapped->setTitleColor(kit::Color::white());
    }
    // Set before the request, because requestPage reads it to choose sequence 0 or 1. A tap on the
    // order already chosen also loads page 0 again.
    m_isHot = tag == hotButtonTag;
    requestPage(0, k);
}

void CategoryDetailViewController::topCollectionView(TopCollectionView&, const kit::IndexPath& indexPath)
{
    // The tapped filter, not the one chosen before (the strip moves its choice after this).
    requestPage(0, indexPath.row);
}

// Moves the bar with the rows. An offset of 30 puts it at -30; a grid pulled down to -40 gives
// min(0, 40) = 0, so the bar does not follow it downwards.
void CategoryDetailViewController::categoryScrollViewDidScroll(CategoryDetailCollectionView& scrollView)
{
    if (!m_topBgView)
        return; // the grid may scroll before the bar is built
    // The bar scrolls away with the first rows and stays at the top when the grid is pulled down.
    const double y = std::min(0.0, -scrollView.contentOffset().y);
    kit::Rect bar = m_topBgView->frame();
    m_topBgView->setFrame({bar.x(), y, bar.width(), bar.height()});
}

// Opens the page of one label from the view that was tapped. Title and id are set before the push,
// as the page uses the id as soon as its view loads.
std::shared_ptr<CategoryDetailViewController> openCategoryLabel(kit::View& grid, std::int64_t categoryId, const CategoryCoverModel& label)
{
    auto detail = std::make_shared<CategoryDetailViewController>();
    detail->setTitle(label.name);
    detail->setTemplateId(label.templateId);
    // long is 64 bits here, so no category id is cut short.
    LogRequestModel::postJsonLogWithAction(kit::format(LogAction::combination_classify_tag_format, static_cast<long>(categoryId)),
        std::to_string(label.templateId));
    auto owner = grid.viewController();
    auto* nav = owner ? owner->navigationController() : nullptr;
    // Without a navigation controller the new page is dropped and the caller gets null.
    if (!nav)
        return nullptr;
    nav->pushViewController(detail, true);
    return detail;
}

} // namespace mirel
