/*
 * Runs a one-section grid over a shared item list, with a pull-to-refresh header at the top and a
 * load-more button at the bottom. Both are created when the layout first asks for the section
 * header and footer, so the methods that use them test for null. The grid loads no data: scroll
 * events go to the refresh header or to loadMoreAction, and these end in callbacks set by the
 * owner. The owner then closes the cycle with stopLoading for the footer or
 * doneLoadingTableViewData for the header. m_reloading is what the refresh header is told when it
 * asks whether a load is running.
 */
#include "Main/ToolClass/BaseCollectionView.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/UI/CollectionViewFlowLayout.h"
#include "Main/ToolClass/Common.h"
#include "Main/ToolClass/PagedListFooter.h"

namespace mirel {

namespace {
// A negative y offset shifts the content down, which brings the refresh header above it into view.
constexpr double kLaunchPull = -80;
const char* const kCell = "homeCollectionViewCell";
const char* const kHeader = "collectionHeadViewHeader";
const char* const kFooter = "collectionHeadViewFooter";
} // namespace

BaseCollectionView::BaseCollectionView(const kit::Rect& frame, std::shared_ptr<kit::CollectionViewLayout> layout)
    : kit::CollectionView(frame, std::move(layout))
{
    initViews();
}

// Like the tables, the grid takes itself off the notification centre when it goes (it
// registers nothing itself, but subclasses may register under it).
BaseCollectionView::~BaseCollectionView() { kit::NotificationCenter::defaultCenter().removeObserver(this); }

// initViews has already run in the constructor, so this second pass swaps in another empty list. A
// pointer taken from dataList() before this point no longer feeds the grid.
void BaseCollectionView::awakeFromNib()
{
    kit::CollectionView::awakeFromNib();
    initViews();
}

void BaseCollectionView::initViews()
{
    useOwnDataSourceAndDelegate(this);
    m_dataList = std::make_shared<DataList>();
}

void BaseCollectionView::runBlock(const Block& block)
{
    if (!block)
        return;
    // The lock fails while no shared_ptr owns the grid, as during construction or destruction, and
    // the callback is then skipped. When it succeeds, it keeps the grid alive until the callback
    // returns.
    auto self = std::static_pointer_cast<BaseCollectionView>(weak_from_this().lock());
    if (!self)
        return;
    // The argument refers to a member, and the callback may set a new one through the setter.
    // Calling a copy keeps the running function from being destroyed under itself.
    auto copy = block;
    copy(*self);
}

// MARK: Supplementary views: the refresh header and the footer live in them

std::shared_ptr<kit::CollectionReusableView> BaseCollectionView::viewForSupplementaryElementOfKind(kit::CollectionView& cv,
    const std::string& kind, const kit::IndexPath& ip)
{
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionHeader) {
        m_headView = cv.dequeueReusableSupplementaryView(kind, kHeader, ip);
        // Built on the first request only; later requests just update m_headView.
        if (!m_refreshHeaderView) {
            kit::Rect b = bounds();
            // The frame sits directly above the section header: with bounds 600 high it runs from
            // y = -600 to 0, so it stays out of sight until the content is pulled down.
            m_refreshHeaderView = std::make_shared<kit::RefreshHeaderView>(kit::Rect {0, -b.height(), frame().width(), b.height()});
            m_refreshHeaderView->setDelegate(static_cast<const kit::View*>(this), static_cast<kit::RefreshHeaderViewDelegate*>(this));
            m_headView->addSubview(m_refreshHeaderView);
            m_refreshHeaderView->setBackgroundColor(kit::Color::clear());
            m_refreshHeaderView->refreshLastUpdatedDate();
        }
        return m_headView;
    }
    if (kind == kit::CollectionViewFlowLayout::elementKindSectionFooter) {
        m_footView = cv.dequeueReusableSupplementaryView(kind, kFooter, ip);
        // As with the refresh header, one button is made and kept. Until then the footer methods
        // below do nothing.
        if (!m_moreButton) {
            m_moreButton = PagedListFooter::make([this] { loadMoreAction(); });
            m_footView->addSubview(m_moreButton);
        }
        return m_footView;
    }
    return m_headView;
}

std::optional<kit::Size> BaseCollectionView::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    // One point of height is enough, because the refresh header lies above this strip and not
    // inside its area.
    return kit::Size {screenWidth(), 1};
}

std::optional<kit::Size> BaseCollectionView::referenceSizeForFooterInSection(kit::CollectionView&, kit::CollectionViewLayout&, std::size_t)
{
    return kit::Size {screenWidth(), 1};
}

// MARK: Footer

void BaseCollectionView::loadMoreAction()
{
    // The footer changes before the callback runs, so a callback that finishes at once and calls
    // stopLoading has the last word on what the footer shows.
    startLoading();
    // The grid hands itself over directly.
    if (m_pullUpBlock) {
        // Copied because the callback may replace m_pullUpBlock while it runs.
        auto block = m_pullUpBlock;
        block(*this);
    }
}

void BaseCollectionView::startLoading()
{
    if (m_moreButton)
        PagedListFooter::startLoading(*m_moreButton);
}

void BaseCollectionView::stopLoading()
{
    // Emptiness and m_isMore are read at the moment of the call, so fill the list and call
    // setIsMore first.
    if (m_moreButton)
        PagedListFooter::stopLoading(*m_moreButton, m_dataList->empty(), m_isMore);
}

void BaseCollectionView::showNoMoreContent()
{
    if (m_moreButton)
        PagedListFooter::showText(*m_moreButton, "没有更多内容了");
}

// MARK: Refresh header

void BaseCollectionView::lanuchRefreshing()
{
    // The completions hold a weak reference, so a pending animation neither keeps the grid alive
    // nor touches it after it is gone.
    std::weak_ptr<kit::View> weak = weak_from_this();
    if (m_reloading) {
        // Cleared before resetState, so that a header asking whether a load is running gets false
        // and not the state of the earlier load.
        m_reloading = false;
        kit::View::animate(0, [&] { setContentOffset({0, kLaunchPull}); }, [weak](bool) {
            if (auto self = std::static_pointer_cast<BaseCollectionView>(weak.lock()))
                self->resetState();
        });
        return;
    }
    // The header goes through Normal, then Pulling once the offset is set, then Loading in
    // resetState, following the steps of a pull by hand.
    if (m_refreshHeaderView)
        m_refreshHeaderView->setState(kit::RefreshHeaderView::State::Normal);
    kit::View::animate(0, [&] { setContentOffset({0, kLaunchPull}); }, [weak](bool) {
        auto self = std::static_pointer_cast<BaseCollectionView>(weak.lock());
        if (!self)
            return;
        if (self->m_refreshHeaderView)
            self->m_refreshHeaderView->setState(kit::RefreshHeaderView::State::Pulling);
        self->resetState();
    });
}

void BaseCollectionView::resetState()
{
    if (!m_refreshHeaderView)
        return;
    // Reports a release straight to the header, as scrollViewDidEndDragging does after a real
    // drag, but without that method's load-more test.
    m_refreshHeaderView->setState(kit::RefreshHeaderView::State::Loading);
    m_refreshHeaderView->refreshScrollViewDidEndDragging(*this);
}

// Only raises the flag; it reloads nothing. doneLoadingTableViewData lowers it again.
void BaseCollectionView::reloadTableViewDataSource() { m_reloading = true; }

void BaseCollectionView::doneLoadingTableViewData()
{
    // Lowered before the header is told, so a question from the header during that call already
    // gets false. This happens even if no header exists yet.
    m_reloading = false;
    if (m_refreshHeaderView)
        m_refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(*this);
}

void BaseCollectionView::refreshHeaderDidTriggerRefresh(kit::RefreshHeaderView&)
{
    if (m_pullDownBlock) {
        // The copy lets the callback install another pull-down callback while it is running.
        auto block = m_pullDownBlock;
        block(*this);
    }
}

bool BaseCollectionView::refreshHeaderDataSourceIsLoading(kit::RefreshHeaderView&) { return m_reloading; }

// No refresh time is stored: the answer is the wall clock at the moment the header asks.
double BaseCollectionView::refreshHeaderDataSourceLastUpdated(kit::RefreshHeaderView&) { return kit::Clock::wallNow(); }

void BaseCollectionView::backTopAction() { setContentOffset({0, 0}, true); }

void BaseCollectionView::clearDataSource()
{
    // The list is emptied in place, so other holders of the same pointer see it empty too. The
    // reload must follow, since the item count is read from this list.
    m_dataList->clear();
    reloadData();
}

// MARK: Data and scrolling

std::size_t BaseCollectionView::numberOfItemsInSection(kit::CollectionView&, std::size_t) { return m_dataList->size(); }

// Returns the cell as dequeued, with no item put into it; a subclass that shows data has to fill
// it.
std::shared_ptr<kit::CollectionViewCell> BaseCollectionView::cellForItemAtIndexPath(kit::CollectionView& cv, const kit::IndexPath& ip)
{
    return cv.dequeueReusableCell(kCell, ip);
}

void BaseCollectionView::scrollViewDidScroll(kit::ScrollView& sv)
{
    // The header handles the scroll first, so the pulling callback sees its updated state.
    if (m_refreshHeaderView)
        m_refreshHeaderView->refreshScrollViewDidScroll(sv);
    runBlock(m_pullingBlock);
}

void BaseCollectionView::scrollViewDidEndDragging(kit::ScrollView& sv, bool)
{
    if (m_refreshHeaderView)
        m_refreshHeaderView->refreshScrollViewDidEndDragging(sv);
    // Let go strictly past the end of the content: load the next page.
    double overreach = sv.frame().height() - (sv.contentSize().height - sv.contentOffset().y);
    // With a frame 600 high, content 1000 high and offset 400, overreach is 600 - (1000 - 400) = 0
    // and nothing loads; at offset 410 it is 10 and the next page is requested. Content shorter
    // than the frame gives a positive value even at offset 0.
    if (overreach > 0)
        loadMoreAction();
}

} // namespace mirel
