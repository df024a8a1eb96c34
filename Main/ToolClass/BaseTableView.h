#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/RefreshHeaderView.h"
#include "Kit/UI/TableView.h"
#include "Main/ToolClass/DataList.h"

#include <functional>
#include <memory>

namespace mirel {

// A paged table: the rows of `dataList`, the pull-to-refresh header above them, the footer
// ("正在加载" / "没有更多内容了") below, and a load-more trigger when a scroll comes to rest at
// the bottom. It fetches nothing itself: the owning screen sets the callbacks, fills
// `dataList`, reloads, and tells the list how each load ended. It is its own data source and
// delegate; "loutOutClearDataSource" empties it.
class BaseTableView : public kit::TableView,
                      public kit::TableViewDataSource,
                      public kit::TableViewDelegate,
                      public kit::RefreshHeaderViewDelegate {
public:
    using Block = std::function<void(BaseTableView&)>;

    BaseTableView(const kit::Rect& frame, kit::TableViewStyle style);
    ~BaseTableView() override;
    const char* className() const override { return "BaseTableView"; }

    void awakeFromNib() override;
    // Runs from the constructor (and after an interface file loads the list); a subclass sets
    // itself up in its own constructor, after this.
    void initViews();

    // Footer.
    void loadMoreAction();
    void startLoading();
    void stopLoading();
    void showNoMoreContent();
    void showProfileCenterNoProblemStatus();
    void showProfileCenterNoActivityStatus();

    // Refresh header.
    void lanuchRefreshing();
    void resetState();
    void reloadTableViewDataSource();
    void doneLoadingTableViewData();
    void refreshHeaderDidTriggerRefresh(kit::RefreshHeaderView&) override;
    bool refreshHeaderDataSourceIsLoading(kit::RefreshHeaderView&) override;
    double refreshHeaderDataSourceLastUpdated(kit::RefreshHeaderView&) override;

    void clearDataSource();

    // Data source and delegate: one section of `dataList` rows of plain "baseCell" cells.
    using kit::TableView::numberOfRowsInSection; // the count the list shows, next to the data source answer
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(kit::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    // Properties.
    const DataListPtr& dataList() const { return m_dataList; }
    void setDataList(DataListPtr list) { m_dataList = list ? std::move(list) : std::make_shared<DataList>(); }
    bool isMore() const { return m_isMore; }
    void setIsMore(bool more) { m_isMore = more; }
    bool isPullUpComplete() const { return m_isPullUpComplete; }
    void setIsPullUpComplete(bool complete) { m_isPullUpComplete = complete; }
    bool isPullDownComplete() const { return m_isPullDownComplete; }
    void setIsPullDownComplete(bool complete) { m_isPullDownComplete = complete; }
    bool reloading() const { return m_reloading; }
    void setPullDownBlock(Block block) { m_pullDownBlock = std::move(block); }
    void setPullUpBlock(Block block) { m_pullUpBlock = std::move(block); }
    void setLoadingBlock(Block block) { m_loadingBlock = std::move(block); }
    const std::shared_ptr<kit::RefreshHeaderView>& refreshHeaderView() const { return m_refreshHeaderView; }
    const std::shared_ptr<kit::Button>& moreButton() const { return m_moreButton; }

private:
    void runBlock(const Block& block);

    std::shared_ptr<kit::RefreshHeaderView> m_refreshHeaderView;
    bool m_reloading = false;
    std::shared_ptr<kit::Button> m_moreButton;
    bool m_isMore = false;
    bool m_isPullUpComplete = false;
    bool m_isPullDownComplete = false;
    DataListPtr m_dataList = std::make_shared<DataList>();
    Block m_pullDownBlock;
    Block m_pullUpBlock;
    Block m_loadingBlock;
};

} // namespace mirel
