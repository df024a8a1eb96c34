#pragma once

#include "Kit/Core/NotificationCenter.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Main/Duel/AllContentTableView.h"
#include "Main/Model/ModelList.h"
#include "Main/Model/PostListModel.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/DuelIngModel.h"
#include "Main/Network/ServerReply.h"
#include "Main/Screens/BaseViewController.h"
#include "Main/Screens/PagedLoad.h"
#include "Main/Theme/ThemeListTableView.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Button;
} // namespace kit

namespace mirel {

class DuelSegment;

// The duel square, root of the first tab ("Mirel"): two pages side by side in a horizontal
// pager, switched by the segment in the navigation bar. Page 0 "推荐区" is the post list fed by
// three feeds (all posts, essence, the leaders' picks) with their sticky posts; page 1 "主题区"
// is the featured and followed themes. The screen loads the all feed once a ticket is there, and
// shows the new-message markers it is given as dots on the feed bar. The shell runs what goes on
// beside it (the first-launch guide, the mobile-data question, the marker poll) through the hooks
// below.
//
// Each feed keeps its own load token: switching feeds or refreshing makes every earlier load
// stale, so a late reply never replaces the list, the sticky rows or a cursor, and the delayed
// display and failure steps of a superseded load do nothing.
class DuelViewController : public BaseViewController,
                           public AllContentTableViewDelegate,
                           public ThemeListTableViewDelegate,
                           public kit::ScrollViewDelegate {
public:
    // A first page shows this long after its reply unless a feed button asked for it; a failed
    // or empty page ends the list's loading after the same wait.
    static constexpr double feedDisplayDelay = 3.0;
    static constexpr std::int64_t pagerTag = 34;
    static constexpr const char* noNetworkText = "获取Mirel数据失败：没有网络！";
    static constexpr const char* serverErrorText = "抱歉，服务器出错啦！";

    enum Feed : int { AllFeed = 0, EssenceFeed = 1, RecommendFeed = 2 };

    DuelViewController();
    ~DuelViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Set by the shell before the view loads: run before the square shows, and when the all
    // feed's first page is asked for.
    std::function<void()> onWillAppear;
    std::function<void()> onAllFeedRequested;

    // Builders.
    void initNavViews();
    void initSubviews();
    void initThemeListTableView();

    // Feeds: the first page, or the next one after the feed's cursor.
    void loadNewAllContentData();
    void loadMoreAllContentData();
    void loadNewEssenceData();
    void loadMoreEssenceData();
    void loadNewRecommendData();
    void loadMoreRecommendData();
    void loadNewThemeListData();
    // The newest recommended and essence ids the server knows: a feed's dot lights when its id
    // differs from the one last seen there and that feed is not shown.
    void showNewMessageMarkers(std::int64_t lastRid, std::int64_t lastFid);

    // Controls.
    void fatieEditAction();
    void segmentAction();
    void followThemeClick();

    // Delegates.
    void tableViewClickSegmentActionWithButton(kit::Button& button) override;
    void tableViewCellClick(std::int64_t postId, bool fromAllContent) override;
    void pushUpViewController() override;
    void scrollViewDidScroll(kit::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(kit::ScrollView& scrollView) override;

    const std::shared_ptr<kit::ScrollView>& duelScrollView() const { return m_duelScrollView; }
    const std::shared_ptr<AllContentTableView>& allContentTableView() const { return m_allContentTableView; }
    const std::shared_ptr<ThemeListTableView>& themeListTableView() const { return m_themeListTableView; }
    const std::shared_ptr<kit::View>& themeListBackView() const { return m_themeListBackView; }
    const std::shared_ptr<kit::View>& navHeaderView() const { return m_navHeaderView; }
    const std::shared_ptr<DuelSegment>& duelSegmentCtrl() const { return m_duelSegmentCtrl; }
    int selectIndex() const { return m_selectIndex; }
    bool isDelay() const { return m_isDelay; }
    std::int64_t lastId() const { return m_cursors[AllFeed]; }
    std::int64_t essenceLastId() const { return m_cursors[EssenceFeed]; }
    std::int64_t recommendLastId() const { return m_cursors[RecommendFeed]; }
    std::int64_t lastRid() const { return m_lastRid; }
    std::int64_t lastFid() const { return m_lastFid; }
    // The posts of the last page applied, and the sticky rows shown above the list.
    const ModelList<PostListModel>& allContents() const { return m_allContents; }
    const std::shared_ptr<StickyGroup>& topArr() const { return m_topArr; }

private:
    using FeedPage = DuelIngModel::FeedPage;

    void initDuelScrollViews();
    void initAllContentTableView();
    void loadFeed(Feed feed, std::int64_t lastId);
    void loadFirstPage(Feed feed);
    void loadNextPage(Feed feed);
    void feedReplied(Feed feed, PagedLoad::Token token, bool firstPage, const FeedPage& page);
    void showFeedPage(Feed feed, PagedLoad::Token token, bool firstPage, const FeedPage& page);
    void endFailedLoad(Feed feed, PagedLoad::Token token, const ReplyResult& result);
    Feed selectedFeed() const { return static_cast<Feed>(m_selectIndex); }
    void tableViewPullDownRefreshData();
    void reLoadData();
    void loadData(const ModelList<PostListModel>& page);
    void tableViewRefreshFailureData(const ReplyResult& result);
    void switchToFeed(Feed feed);

    std::shared_ptr<kit::ScrollView> m_duelScrollView;
    std::shared_ptr<AllContentTableView> m_allContentTableView;
    std::shared_ptr<ThemeListTableView> m_themeListTableView;
    std::shared_ptr<kit::View> m_themeListBackView;
    std::shared_ptr<kit::View> m_navHeaderView;
    std::shared_ptr<DuelSegment> m_duelSegmentCtrl;
    std::int64_t m_lastRid = 0;
    std::int64_t m_lastFid = 0;
    bool m_isDelay = false;
    ModelList<PostListModel> m_allContents;
    std::shared_ptr<StickyGroup> m_topArr = std::make_shared<StickyGroup>();
    int m_selectIndex = AllFeed;
    std::array<std::int64_t, 3> m_cursors {};
    std::array<PagedLoad, 3> m_feedLoads;
    std::uint64_t m_themeListGeneration = 0; // the theme lists' newest request
    // Last, so the observations end before anything they touch is destroyed.
    std::vector<kit::Subscription> m_subscriptions;
};

} // namespace mirel
