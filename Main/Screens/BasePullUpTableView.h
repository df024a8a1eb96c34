#pragma once

#include "Main/Screens/PagedList.h"

namespace mirel {

// A paged table without the pull-to-refresh header: the rows of `dataList`, the footer and the
// load-more trigger when a scroll comes to rest at the bottom. "loutOutClearDataSource"
// empties it.
class BasePullUpTableView : public PagedTableView<BasePullUpTableView> {
public:
    using PagedTableView::PagedTableView;
    const char* className() const override { return "BasePullUpTableView"; }
};

} // namespace mirel
