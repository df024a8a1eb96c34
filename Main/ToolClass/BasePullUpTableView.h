#pragma once

#include "Kit/UI/Button.h"
#include "Kit/UI/TableView.h"
#include "Main/ToolClass/DataList.h"

#include <functional>
#include <memory>

namespace mirel {

// A paged table without the pull-to-refresh header: the rows of `dataList`, the footer and the
// load-more trigger when a scroll comes to rest at the bottom. "loutOutClearDataSource"
// empties it.
class BasePullUpTableView : public kit::TableView, public kit::TableViewDataSource, public kit::TableViewDelegate {
public:
    using Block = std::function<void(BasePullUpTableView&)>;

    BasePullUpTableView(const kit::Rect& frame, kit::TableViewStyle style);
    ~BasePullUpTableView() override;
    const char* className() const override { return "BasePullUpTableView"; }

    void awakeFromNib() override;
    // Runs from the constructor; a subclass sets itself up in its own constructor, after this.
    void initViews();

    void loadMoreAction();
    void startLoading();
    void stopLoading();
    void showNoMoreContent();
    void showProfileCenterNoProblemStatus();
    void showProfileCenterNoActivityStatus();
    void clearDataSource();

    using kit::TableView::numberOfRowsInSection; // the count the list shows, next to the data source answer
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t section) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView&, const kit::IndexPath& indexPath) override;
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    const DataListPtr& dataList() const { return m_dataList; }
    void setDataList(DataListPtr list) { m_dataList = list ? std::move(list) : std::make_shared<DataList>(); }
    bool isMore() const { return m_isMore; }
    void setIsMore(bool more) { m_isMore = more; }
    bool isPullUpComplete() const { return m_isPullUpComplete; }
    void setIsPullUpComplete(bool complete) { m_isPullUpComplete = complete; }
    void setPullUpBlock(Block block) { m_pullUpBlock = std::move(block); }
    const std::shared_ptr<kit::Button>& moreButton() const { return m_moreButton; }

private:
    std::shared_ptr<kit::Button> m_moreButton;
    bool m_isMore = false;
    bool m_isPullUpComplete = false;
    DataListPtr m_dataList = std::make_shared<DataList>();
    Block m_pullUpBlock;
};

} // namespace mirel
