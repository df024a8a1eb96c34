/*
 * Drives a table that can be refreshed from the top and extended from the bottom, leaving the
 * loading itself to callbacks. Scroll events pass to the refresh header, which calls back through
 * its delegate methods to start a refresh or to ask whether one is running. Coming to rest at the
 * bottom leads to loadMoreAction instead. The two loads end separately: doneLoadingTableViewData
 * closes the header, and stopLoading settles the footer. Header, footer and list are made in
 * initViews, which must run before the other methods, since they use these without null tests.
 */
#include "Main/ToolClass/BaseTableView.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/NotificationCenter.h"
#include "Main/AppShell/Registry.h"
#include "Main/ToolClass/PagedListFooter.h"

namespace mirel {

namespace {
// The offset a refresh started from code pulls the list to: past the header's trigger distance.
constexpr double kLaunchPull = -80;
const char* const kBaseCell = "baseCell";

// How far the visible bottom reaches past the end of the content.
double overreach(const kit::ScrollView& sv) { return sv.frame().height() - (sv.contentSize().height - sv.contentOffset().y); }
} // namespace

BaseTableView::BaseTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : kit::TableView(frame, style)
{
    initViews();
    // Registered with a bare this, which is valid only because the destructor removes the
    // observer.
    kit::NotificationCenter::defaultCenter().addObserver(this, Notifications::loutOutClearDataSource,
        [this](const kit::Notification&) { clearDataSource(); });
}

BaseTableView::~BaseTableView() { kit::NotificationCenter::defaultCenter().removeObserver(this); }

void BaseTableView::awakeFromNib()
{
    kit::TableView::awakeFromNib();
    initViews();
}

void BaseTableView::initViews()
{
    useOwnDataSourceAndDelegate(this);
    // A new list on each run: after awakeFromNib, a pointer obtained earlier from dataList() is no
    // longer the one the rows come from.
    m_dataList = std::make_shared<DataList>();

    // On a second run the old header is still a subview; without this removal two headers would
    // lie on top of each other.
    if (m_refreshHeaderView)
        m_refreshHeaderView->removeFromSuperview();
    kit::Rect b = bounds();
    // Placed one full height above the rows: bounds 500 high give a frame from y = -500 to 0,
    // visible only when the list is pulled down.
    m_refreshHeaderView = std::make_shared<kit::RefreshHeaderView>(kit::Rect {0, -b.height(), frame().width(), b.height()});
    m_refreshHeaderView->setDelegate(static_cast<const kit::View*>(this), static_cast<kit::RefreshHeaderViewDelegate*>(this));
    addSubview(m_refreshHeaderView);
    m_refreshHeaderView->setBackgroundColor(kit::Color::clear());
    m_refreshHeaderView->refreshLastUpdatedDate();

    m_moreButton = PagedListFooter::make([this] { loadMoreAction(); });
    // The footer goes in through the table's own footer slot, so unlike the refresh header it
    // needs no removal of the earlier one here.
    setTableFooterView(m_moreButton);
}

void BaseTableView::runBlock(const Block& block)
{
    // An unset callback is normal and simply does nothing.
    if (!block)
        return;
    // The list is handed over through a reference taken on entry; if it is already going, no call.
    auto self = std::static_pointer_cast<BaseTableView>(weak_from_this().lock());
    if (!self)
        return;
    auto copy = block; // the callback may replace itself
    copy(*self);
}

// MARK: Footer

void BaseTableView::loadMoreAction()
{
    // The loading look comes first, so that a callback finishing immediately can still replace it
    // through stopLoading.
    startLoading();
    runBlock(m_pullUpBlock);
}

void BaseTableView::startLoading() { PagedListFooter::startLoading(*m_moreButton); }

// The footer is chosen from the list and m_isMore as they are now, so both must be up to date
// before the call.
void BaseTableView::stopLoading() { PagedListFooter::stopLoading(*m_moreButton, m_dataList->empty(), m_isMore); }

void BaseTableView::showNoMoreContent() { PagedListFooter::showText(*m_moreButton, "没有更多内容了"); }

void BaseTableView::showProfileCenterNoProblemStatus() { PagedListFooter::showText(*m_moreButton, "还没有任何问题噢"); }

void BaseTableView::showProfileCenterNoActivityStatus() { PagedListFooter::showText(*m_moreButton, "还没有任何动态噢"); }

// MARK: Refresh header

void BaseTableView::lanuchRefreshing()
{
    // Weak, so that the completion does nothing if the table has gone by the time it runs.
    std::weak_ptr<kit::View> weak = weak_from_this();
    if (m_reloading) {
        // The old load is dropped from the flag before the header is triggered again; otherwise
        // refreshHeaderDataSourceIsLoading could still answer true. The header's Normal and
        // Pulling steps are left out on this path.
        m_reloading = false;
        kit::View::animate(0, [&] { setContentOffset({0, kLaunchPull}); }, [weak](bool) {
            if (auto self = std::static_pointer_cast<BaseTableView>(weak.lock()))
                self->resetState();
        });
        return;
    }
    // Starts the header from a known state; Pulling follows when the offset is in place, and
    // resetState then sets Loading.
    m_refreshHeaderView->setState(kit::RefreshHeaderView::State::Normal);
    kit::View::animate(0, [&] { setContentOffset({0, kLaunchPull}); }, [weak](bool) {
        if (auto self = std::static_pointer_cast<BaseTableView>(weak.lock())) {
            self->m_refreshHeaderView->setState(kit::RefreshHeaderView::State::Pulling);
            self->resetState();
        }
    });
}

void BaseTableView::resetState()
{
    m_refreshHeaderView->setState(kit::RefreshHeaderView::State::Loading);
    // Plays the part of the finger being lifted: the header gets the same call as after a real
    // drag, with the table at its current offset.
    m_refreshHeaderView->refreshScrollViewDidEndDragging(*this);
}

// Marks a load as running and does not touch the rows. The owner pairs it with
// doneLoadingTableViewData.
void BaseTableView::reloadTableViewDataSource() { m_reloading = true; }

void BaseTableView::doneLoadingTableViewData()
{
    // The flag drops before the header is notified, so a question it asks while closing is
    // answered with false, unless the loading callback raises the flag again.
    m_reloading = false;
    m_refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(*this);
}

// m_reloading is not set here; the pull-down callback can do so through reloadTableViewDataSource.
void BaseTableView::refreshHeaderDidTriggerRefresh(kit::RefreshHeaderView&) { runBlock(m_pullDownBlock); }

bool BaseTableView::refreshHeaderDataSourceIsLoading(kit::RefreshHeaderView&)
{
    // The callback runs before the flag is read, so a change it makes to m_reloading counts in
    // this very answer. It runs each time the header asks, so it should be cheap and bear
    // repeating.
    runBlock(m_loadingBlock);
    return m_reloading;
}

// Gives the current time on every call, as no time of the last load is kept.
double BaseTableView::refreshHeaderDataSourceLastUpdated(kit::RefreshHeaderView&) { return kit::Clock::wallNow(); }

void BaseTableView::clearDataSource()
{
    // Empties the shared list object itself, then reloads so that the shown rows match the new
    // count of zero. The footer keeps its present text.
    m_dataList->clear();
    reloadData();
}

// MARK: Data source and scrolling

std::size_t BaseTableView::numberOfRowsInSection(kit::TableView&, std::size_t) { return m_dataList->size(); }

std::shared_ptr<kit::TableViewCell> BaseTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath&)
{
    // Reuses a cell if one is free and otherwise makes one, without setting its content. A
    // subclass overrides this to show the items.
    if (auto cell = table.dequeueReusableCell(kBaseCell))
        return cell;
    return std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kBaseCell);
}

void BaseTableView::scrollViewDidScroll(kit::ScrollView& sv) { m_refreshHeaderView->refreshScrollViewDidScroll(sv); }

void BaseTableView::scrollViewDidEndDragging(kit::ScrollView& sv, bool) { m_refreshHeaderView->refreshScrollViewDidEndDragging(sv); }

// With a frame of 500 and content of 1200, resting at 699.5 gives 500 - 500.5 = -0.5 and loads; at
// 699 the result is exactly -1 and does not. A list shorter than its frame passes the test even at
// offset 0.
void BaseTableView::scrollViewDidEndDecelerating(kit::ScrollView& sv)
{
    // Come to rest less than a point short of the bottom, or past it: load the next page.
    if (overreach(sv) > -1)
        loadMoreAction();
}

} // namespace mirel
