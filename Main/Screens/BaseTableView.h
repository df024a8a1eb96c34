#pragma once

#include "Main/Screens/PagedList.h"

namespace mirel {

// A paged table: the rows of `dataList`, the pull-to-refresh header above them, the footer
// ("正在加载" / "没有更多内容了") below, and a load-more trigger when a scroll comes to rest at
// the bottom. It fetches nothing itself: the owning screen sets the callbacks, fills
// `dataList`, reloads, and tells the list how each load ended. It is its own data source and
// delegate; "loutOutClearDataSource" empties it.
class BaseTableView : public PagedTableView<BaseTableView>, public RefreshingList<BaseTableView> {
public:
    using Block = std::function<void(BaseTableView&)>;

    BaseTableView(const kit::Rect& frame, kit::TableViewStyle style);
    const char* className() const override { return "BaseTableView"; }

    void awakeFromNib() override;
    // Runs from the constructor (and after an interface file loads the list); a subclass sets
    // itself up in its own constructor, after this.
    void initViews();

    // Every time the header asks whether a load runs, the loading callback runs first.
    bool refreshHeaderDataSourceIsLoading(kit::RefreshHeaderView&) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;

    void setLoadingBlock(Block block) { m_loadingBlock = std::move(block); }

    // The end of a load after which nothing more comes (an empty page, a refusal, no network):
    // the header's reload ends, the footer says "没有更多内容了", and both gestures are armed again.
    void endWithNoMoreContent();

private:
    Block m_loadingBlock;
};

} // namespace mirel
