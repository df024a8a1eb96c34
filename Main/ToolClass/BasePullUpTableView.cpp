/*
 * Shows a shared list as table rows and asks its owner for more when scrolling stops at the bottom
 * or the footer's action fires. Both routes meet in loadMoreAction, which puts the footer into its
 * loading look and then runs the pull-up callback. The owner ends the load with stopLoading or one
 * of the fixed footer texts. A notification can empty the table at any time between construction
 * and destruction.
 */
#include "Main/ToolClass/BasePullUpTableView.h"

#include "Kit/Core/NotificationCenter.h"
#include "Main/AppShell/Registry.h"
#include "Main/ToolClass/PagedListFooter.h"

namespace mirel {

namespace {
const char* const kBaseCell = "baseCell";
}

BasePullUpTableView::BasePullUpTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : kit::TableView(frame, style)
{
    initViews();
    // The handler captures a bare this, so the removal in the destructor must stay: it ends the
    // registration before the table goes.
    kit::NotificationCenter::defaultCenter().addObserver(this, Notifications::loutOutClearDataSource,
        [this](const kit::Notification&) { clearDataSource(); });
}

BasePullUpTableView::~BasePullUpTableView() { kit::NotificationCenter::defaultCenter().removeObserver(this); }

void BasePullUpTableView::awakeFromNib()
{
    kit::TableView::awakeFromNib();
    initViews();
}

void BasePullUpTableView::initViews()
{
    useOwnDataSourceAndDelegate(this);
    // After awakeFromNib this has run twice, and the list and footer button from the first pass
    // have been replaced. Fetch them again instead of keeping earlier pointers.
    m_dataList = std::make_shared<DataList>();
    m_moreButton = PagedListFooter::make([this] { loadMoreAction(); });
    setTableFooterView(m_moreButton);
}

void BasePullUpTableView::loadMoreAction()
{
    startLoading();
    // The footer has already changed even if this lock fails; only the callback is skipped. A
    // successful lock keeps the table alive during the call.
    auto self = std::static_pointer_cast<BasePullUpTableView>(weak_from_this().lock());
    if (self && m_pullUpBlock) {
        // A copy is called because the callback may set a new m_pullUpBlock.
        auto block = m_pullUpBlock;
        block(*self);
    }
}

// The footer methods use m_moreButton without a null test, relying on initViews having made it in
// the constructor.
void BasePullUpTableView::startLoading() { PagedListFooter::startLoading(*m_moreButton); }
// Update the list and m_isMore before this call, as both are read here.
void BasePullUpTableView::stopLoading() { PagedListFooter::stopLoading(*m_moreButton, m_dataList->empty(), m_isMore); }
void BasePullUpTableView::showNoMoreContent() { PagedListFooter::showText(*m_moreButton, "没有更多内容了"); }
void BasePullUpTableView::showProfileCenterNoProblemStatus() { PagedListFooter::showText(*m_moreButton, "还没有任何问题噢"); }
void BasePullUpTableView::showProfileCenterNoActivityStatus() { PagedListFooter::showText(*m_moreButton, "还没有任何动态噢"); }

void BasePullUpTableView::clearDataSource()
{
    m_dataList->clear();
    reloadData();
}

std::size_t BasePullUpTableView::numberOfRowsInSection(kit::TableView&, std::size_t) { return m_dataList->size(); }

std::shared_ptr<kit::TableViewCell> BasePullUpTableView::cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath&)
{
    // The identifier needs no registration: when there is no cell to reuse, one is made under the
    // same name. Its content is left unset.
    if (auto cell = table.dequeueReusableCell(kBaseCell))
        return cell;
    return std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, kBaseCell);
}

void BasePullUpTableView::scrollViewDidEndDecelerating(kit::ScrollView& sv)
{
    double overreach = sv.frame().height() - (sv.contentSize().height - sv.contentOffset().y);
    // For a frame of 600 and content of 1000, offset 399.5 gives -0.5 and loads, while 399 gives
    // -1 and does not. The slack accepts a stop a fraction short of the end.
    if (overreach > -1)
        loadMoreAction();
}

} // namespace mirel
