/*
 * Adds a pull-to-refresh header to the paged table and forwards scrolling and drag ends to it.
 */
#include "Main/Screens/BaseTableView.h"

namespace mirel {

BaseTableView::BaseTableView(const kit::Rect& frame, kit::TableViewStyle style)
    : PagedTableView(frame, style)
{
    addRefreshHeader(*this);
}

void BaseTableView::awakeFromNib()
{
    // Skips PagedTableView::awakeFromNib, which would run the base initViews here and then again
    // through the call below.
    kit::TableView::awakeFromNib();
    initViews();
}

void BaseTableView::initViews()
{
    PagedTableView::initViews();
    addRefreshHeader(*this);
}

bool BaseTableView::refreshHeaderDataSourceIsLoading(kit::RefreshHeaderView& header)
{
    // The callback goes first, so a reloadTableViewDataSource() made inside it already counts in
    // the answer.
    runListBlock(*this, m_loadingBlock);
    return RefreshingList::refreshHeaderDataSourceIsLoading(header);
}

void BaseTableView::endWithNoMoreContent()
{
    doneLoadingTableViewData();
    endPaging();
    setIsPullDownComplete(true);
}

void BaseTableView::scrollViewDidScroll(kit::ScrollView& sv) { forwardDidScroll(sv); }

void BaseTableView::scrollViewDidEndDragging(kit::ScrollView& sv, bool) { forwardDidEndDragging(sv); }

} // namespace mirel
