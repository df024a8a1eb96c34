#pragma once

#include "Kit/Core/Clock.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Lists/RefreshHeaderView.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Lists/TableView.h"
#include "Main/Foundation/Registry.h"
#include "Main/Screens/DataList.h"
#include "Main/Screens/PagedListFooter.h"

#include <functional>
#include <memory>

namespace mirel {

// Runs a list's callback. The list is handed over through a reference taken on entry, so a
// callback that drops the last other owner does not pull the list away under itself; a list
// that is already going runs nothing. The callback is copied because it may replace itself.
template <class List>
void runListBlock(List& list, const std::function<void(List&)>& block)
{
    if (!block)
        return;
    auto self = kit::weakFrom(&list).lock();
    if (!self)
        return;
    auto copy = block;
    copy(*self);
}

// What every paged list (table or grid, `List` being the list class itself) keeps and does
// about its rows and its footer: the rows of `dataList`, whether more may come, the footer
// ("正在加载" / "没有更多内容了") and the pull-up callback a load-more runs. A list that makes
// its footer only when it is first asked for may be without one for a while; every footer
// call then does nothing.
template <class List>
class PagedList {
public:
    using Block = std::function<void(List&)>;

    void loadMoreAction()
    {
        startLoading();
        runListBlock(list(), m_pullUpBlock);
    }
    void startLoading()
    {
        if (m_moreButton)
            PagedListFooter::startLoading(*m_moreButton);
    }
    void stopLoading()
    {
        if (m_moreButton)
            PagedListFooter::stopLoading(*m_moreButton, m_dataList->empty(), m_isMore);
    }
    void showNoMoreContent() { showFooterText("没有更多内容了"); }
    // The last page is shown: no further page, the footer says "没有更多内容了", and the pull-up
    // is armed again (a pull at the end asks for nothing).
    void endPaging()
    {
        setIsMore(false);
        showNoMoreContent();
        setIsPullUpComplete(true);
    }

    void clearDataSource()
    {
        m_dataList->clear();
        list().reloadData();
    }

    const DataListPtr& dataList() const { return m_dataList; }
    void setDataList(DataListPtr list) { m_dataList = list ? std::move(list) : std::make_shared<DataList>(); }
    bool isMore() const { return m_isMore; }
    void setIsMore(bool more) { m_isMore = more; }
    bool isPullUpComplete() const { return m_isPullUpComplete; }
    void setIsPullUpComplete(bool complete) { m_isPullUpComplete = complete; }
    void setPullUpBlock(Block block) { m_pullUpBlock = std::move(block); }
    const std::shared_ptr<kit::Button>& moreButton() const { return m_moreButton; }

protected:
    List& list() { return static_cast<List&>(*this); }

    void showFooterText(const std::string& text)
    {
        if (m_moreButton)
            PagedListFooter::showText(*m_moreButton, text);
    }
    // A fresh footer whose tap loads more.
    void makeFooter() { m_moreButton = PagedListFooter::make([this] { loadMoreAction(); }); }

    // How far the visible bottom of `sv` reaches past the end of its content.
    static double overreach(const kit::ScrollView& sv) { return sv.frame().height() - (sv.contentSize().height - sv.contentOffset().y); }

    std::shared_ptr<kit::Button> m_moreButton;
    DataListPtr m_dataList = std::make_shared<DataList>();

private:
    bool m_isMore = false;
    bool m_isPullUpComplete = false;
    Block m_pullUpBlock;
};

// The pull-to-refresh header of a paged list (`List` being the list class itself, a scroll
// view): the list makes it with addRefreshHeader, forwards its scrolling to it, and the owning
// screen says when a load starts and ends. Until the header is made every header call does
// nothing.
template <class List>
class RefreshingList : public kit::RefreshHeaderViewDelegate {
public:
    using Block = std::function<void(List&)>;

    // Pulls the list down past the trigger distance, as a user would, so the header refreshes.
    // While a reload is under way the header starts again from its loading state.
    void lanuchRefreshing()
    {
        std::weak_ptr<List> weak = kit::weakFrom(&list());
        const bool restart = m_reloading;
        if (restart)
            m_reloading = false;
        else if (m_refreshHeaderView)
            m_refreshHeaderView->setState(kit::RefreshHeaderView::State::Normal);
        kit::View::animate(0, [&] { list().setContentOffset({0, launchPull}); }, [weak, restart](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            if (!restart && self->m_refreshHeaderView)
                self->m_refreshHeaderView->setState(kit::RefreshHeaderView::State::Pulling);
            self->resetState();
        });
    }
    void resetState()
    {
        if (!m_refreshHeaderView)
            return;
        m_refreshHeaderView->setState(kit::RefreshHeaderView::State::Loading);
        m_refreshHeaderView->refreshScrollViewDidEndDragging(list());
    }
    void reloadTableViewDataSource() { m_reloading = true; }
    void doneLoadingTableViewData()
    {
        m_reloading = false;
        if (m_refreshHeaderView)
            m_refreshHeaderView->refreshScrollViewDataSourceDidFinishedLoading(list());
    }

    void refreshHeaderDidTriggerRefresh(kit::RefreshHeaderView&) override { runListBlock(list(), m_pullDownBlock); }
    bool refreshHeaderDataSourceIsLoading(kit::RefreshHeaderView&) override { return m_reloading; }
    double refreshHeaderDataSourceLastUpdated(kit::RefreshHeaderView&) override { return kit::Clock::wallNow(); }

    bool isPullDownComplete() const { return m_isPullDownComplete; }
    void setIsPullDownComplete(bool complete) { m_isPullDownComplete = complete; }
    bool reloading() const { return m_reloading; }
    void setPullDownBlock(Block block) { m_pullDownBlock = std::move(block); }
    // The pull-down every refreshing list shares: a pull while no reload is out runs `reload`
    // and shuts the gate until the screen's reply opens it again (setIsPullDownComplete(true)).
    void setPullDownReload(std::function<void()> reload)
    {
        setPullDownBlock([reload = std::move(reload)](List& l) {
            if (!l.isPullDownComplete())
                return;
            reload();
            l.setIsPullDownComplete(false);
        });
    }
    const std::shared_ptr<kit::RefreshHeaderView>& refreshHeaderView() const { return m_refreshHeaderView; }

protected:
    // The offset a refresh started from code pulls the list to: past the header's trigger distance.
    static constexpr double launchPull = -80;

    List& list() { return static_cast<List&>(*this); }

    // A header as large as the list, just above `parent`'s top, clear, telling the list.
    void addRefreshHeader(kit::View& parent)
    {
        if (m_refreshHeaderView)
            m_refreshHeaderView->removeFromSuperview();
        const kit::Rect b = list().bounds();
        m_refreshHeaderView = std::make_shared<kit::RefreshHeaderView>(kit::Rect {0, -b.height(), list().frame().width(), b.height()});
        m_refreshHeaderView->setDelegate(static_cast<const kit::View*>(&list()), static_cast<kit::RefreshHeaderViewDelegate*>(this));
        parent.addSubview(m_refreshHeaderView);
        m_refreshHeaderView->setBackgroundColor(kit::Color::clear());
        m_refreshHeaderView->refreshLastUpdatedDate();
    }
    void forwardDidScroll(kit::ScrollView& sv)
    {
        if (m_refreshHeaderView)
            m_refreshHeaderView->refreshScrollViewDidScroll(sv);
    }
    void forwardDidEndDragging(kit::ScrollView& sv)
    {
        if (m_refreshHeaderView)
            m_refreshHeaderView->refreshScrollViewDidEndDragging(sv);
    }

    std::shared_ptr<kit::RefreshHeaderView> m_refreshHeaderView;

private:
    bool m_reloading = false;
    bool m_isPullDownComplete = false;
    Block m_pullDownBlock;
};

// A paged table (`List` being the table class itself): its own data source and delegate, one
// section of `dataList` rows in plain "baseCell" cells, the footer as the table's footer, a
// load-more when a scroll comes to rest at the bottom, and emptied on "loutOutClearDataSource".
template <class List>
class PagedTableView : public kit::TableView,
                       public kit::TableViewDataSource,
                       public kit::TableViewDelegate,
                       public PagedList<List> {
public:
    PagedTableView(const kit::Rect& frame, kit::TableViewStyle style)
        : kit::TableView(frame, style)
    {
        initViews();
        m_signOutSubscription = kit::NotificationCenter::defaultCenter().subscribe(Notifications::loutOutClearDataSource,
            [this](const kit::Notification&) { this->clearDataSource(); });
    }

    void awakeFromNib() override
    {
        kit::TableView::awakeFromNib();
        initViews();
    }
    // Runs from the constructor (and after an interface file loads the list); a subclass sets
    // itself up in its own constructor, after this.
    void initViews()
    {
        useOwnDataSourceAndDelegate(this);
        this->m_dataList = std::make_shared<DataList>();
        this->makeFooter();
        setTableFooterView(this->m_moreButton);
    }

    void showProfileCenterNoProblemStatus() { this->showFooterText("还没有任何问题噢"); }
    void showProfileCenterNoActivityStatus() { this->showFooterText("还没有任何动态噢"); }

    using kit::TableView::numberOfRowsInSection; // the count the list shows, next to the data source answer
    std::size_t numberOfRowsInSection(kit::TableView&, std::size_t) override { return this->m_dataList->size(); }
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(kit::TableView& table, const kit::IndexPath&) override
    {
        static constexpr const char* baseCell = "baseCell";
        if (auto cell = table.dequeueReusableCell(baseCell))
            return cell;
        return std::make_shared<kit::TableViewCell>(kit::TableViewCellStyle::Default, baseCell);
    }
    void scrollViewDidEndDecelerating(kit::ScrollView& sv) override
    {
        // Come to rest less than a point short of the bottom, or past it: load the next page.
        if (this->overreach(sv) > -1)
            this->loadMoreAction();
    }

private:
    kit::Subscription m_signOutSubscription;
};

} // namespace mirel
