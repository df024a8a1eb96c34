/*
 * Runs a pager of two pages, a post list shared by three feeds and a list of themes, switched by a
 * strip that lives in the navigation bar. A feed request takes a token from that feed's PagedLoad;
 * its reply goes through feedReplied to showFeedPage or endFailedLoad, which touch the list only
 * while the token is current and the feed still selected. Each feed has its own cursor, while the
 * rows and the sticky group are shared. Theme requests are told apart by a generation number
 * instead. The theme page is built when it is first turned to.
 */
#include "Main/Duel/DuelViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Duel/DuelSegment.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/DuelIngModel.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Openings/NewPostOpening.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Theme/FindThemeViewController.h"

#include <algorithm>
#include <cmath>

namespace mirel {

namespace {

// Fewer elements than this on a first page (the sticky group counts as one): no more to come.
constexpr std::size_t kSquareFullPage = 20;

// A value other than the all or essence feed counts as recommend, the same fallback loadFirstPage
// uses.
DuelIngModel::SquareFeed squareFeed(DuelViewController::Feed feed)
{
    switch (feed) {
    case DuelViewController::AllFeed: return DuelIngModel::SquareFeed::All;
    case DuelViewController::EssenceFeed: return DuelIngModel::SquareFeed::Essence;
    default: return DuelIngModel::SquareFeed::Recommend;
    }
}

// A reply whose list is missing, not an array or empty has nothing to show, and feedReplied then
// sends it down the failure path even if the request succeeded.
bool hasPosts(const kit::Json& list) { return list.is_array() && !list.empty(); }

} // namespace

DuelViewController::DuelViewController() = default;

DuelViewController::~DuelViewController()
{
    // The strip hangs in the navigation bar and not in this screen's own view, so it would stay
    // there after the screen is gone unless taken out here.
    if (m_navHeaderView)
        m_navHeaderView->removeFromSuperview();
}

void DuelViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    initNavViews();
    initSubviews();

    auto& center = kit::NotificationCenter::defaultCenter();
    // The handlers hold a plain this, so the subscriptions must not outlast the screen. This one
    // asks for the all feed whichever feed is chosen; with another feed selected, its reply only
    // updates the user record.
    m_subscriptions.push_back(center.subscribe(Notifications::GetTemplate, [this](const kit::Notification&) { loadNewAllContentData(); }));
    m_subscriptions.push_back(center.subscribe(Notifications::UpdateThemeListTableView, [this](const kit::Notification&) { loadNewThemeListData(); }));
}

void DuelViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The navigation controller may not have been there when initNavViews ran, so the strip is
    // added here if the bar does not hold it yet. Later appearances only undo the hiding done in
    // viewWillDisappear.
    if (auto* stack = navigationController(); stack && m_navHeaderView) {
        if (m_navHeaderView->superview() != &stack->navigationBar())
            stack->navigationBar().addSubview(m_navHeaderView);
        m_navHeaderView->setHidden(false);
    }
    if (onWillAppear)
        onWillAppear();
}

void DuelViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    // The strip sits in the navigation bar the tab's other screens share.
    if (m_navHeaderView)
        m_navHeaderView->setHidden(true);
}

void DuelViewController::initNavViews()
{
    const double W = screenWidth();
    m_navHeaderView = std::make_shared<kit::View>(kit::Rect {0, 0, W, 44});
    m_navHeaderView->setBackgroundColor(kit::Color::clear());
    auto newPost = std::make_shared<kit::Button>(kit::Rect {W - 60, 0, 60, 44});
    newPost->setImage(kit::Image::named("navbar_fatie.png"));
    newPost->setImageEdgeInsets({0, 0, 0, -10});
    newPost->setAdjustsImageWhenHighlighted(false);
    // The handlers are bound weakly, so the buttons in the strip do not keep the screen alive.
    newPost->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &DuelViewController::fatieEditAction));
    m_navHeaderView->addSubview(newPost);
    // The strip is 200 wide and centred: on a screen 375 wide it starts at 87.5.
    // scrollViewDidScroll works out the marker's travel from this width.
    m_duelSegmentCtrl = std::make_shared<DuelSegment>(std::vector<std::string> {"推荐区", "主题区"}, kit::Rect {(W - 200) / 2, 5, 200, 30},
        hexColor(0xDCFCE8));
    m_duelSegmentCtrl->addTarget(this, kit::ValueChanged, kit::bindWeakDroppingArgs(this, &DuelViewController::segmentAction));
    m_navHeaderView->addSubview(m_duelSegmentCtrl);
    if (auto* stack = navigationController())
        stack->navigationBar().addSubview(m_navHeaderView);
}

void DuelViewController::initSubviews()
{
    view()->setBackgroundColor(hexColor(0xF5F5F5));
    initDuelScrollViews();
}

void DuelViewController::initDuelScrollViews()
{
    m_allContents.clear();
    // The group has to exist before a page is shown: showFeedPage writes into it and reLoadData
    // reads it, both without a null check.
    m_topArr = std::make_shared<StickyGroup>();
    const double W = screenWidth();
    const double pageHeight = screenHeight() - topBarsHeight - tabBarHeight;
    m_duelScrollView = std::make_shared<kit::ScrollView>(kit::Rect {0, 0, W, pageHeight});
    // Two screens wide and exactly one page high, so the pager moves sideways only: offset 0 is
    // the post list and offset W the theme list.
    m_duelScrollView->setContentSize({2 * W, pageHeight});
    m_duelScrollView->setPagingEnabled(true);
    m_duelScrollView->setShowsHorizontalScrollIndicator(false);
    m_duelScrollView->setShowsVerticalScrollIndicator(false);
    m_duelScrollView->setBounces(false);
    // Scrolling to the top belongs to whichever list is on show, so the pager stays out of it. The
    // page changes below hand the flag from one list to the other.
    m_duelScrollView->setScrollsToTop(false);
    // The post list reports its scrolling to this object as well; the tag lets the scroll
    // callbacks pick out the pager.
    m_duelScrollView->setTag(pagerTag);
    m_duelScrollView->setDelegate(kit::weakFrom(this));
    view()->addSubview(m_duelScrollView);
    initAllContentTableView();
}

void DuelViewController::initAllContentTableView()
{
    if (!m_allContentTableView) {
        const double pageHeight = m_duelScrollView->bounds().height();
        m_allContentTableView = std::make_shared<AllContentTableView>(kit::Rect {0, 0, screenWidth(), pageHeight}, kit::TableViewStyle::Grouped);
        m_allContentTableView->setScrollsToTop(true);
        // A ticket from an earlier sign-in of this run; normally there is none yet at launch and
        // the first page waits for the sign-in.
        if (LoginModel::storedTicket())
            loadNewAllContentData();
        // showNewMessageMarkers may have run before the list existed; the ids it stored are handed
        // over here.
        m_allContentTableView->setLastRid(m_lastRid);
        m_allContentTableView->setLastFid(m_lastFid);
        m_duelScrollView->addSubview(m_allContentTableView);
        m_allContentTableView->setIsPullUpComplete(true);
        // A first page opens the pull-up gate itself (see loadFeed).
        m_allContentTableView->setPullDownReload(kit::bindWeak(this, [](DuelViewController& self) { self.loadFirstPage(self.selectedFeed()); }));
        m_allContentTableView->setPullUpBlock(kit::bindWeak(this, [](DuelViewController& self, BaseTableView& list) {
            // The gate is closed before the request goes out, so pulling again while a page is
            // loading asks for nothing. showFeedPage opens it once the page has been added.
            if (!list.isPullUpComplete())
                return;
            list.setIsPullUpComplete(false);
            self.loadNextPage(self.selectedFeed());
        }));
        m_allContentTableView->setScrollDelegate(kit::weakFrom(this));
    }
    m_allContentTableView->setIsfromAllCon(true);
}

// --- Feeds ---------------------------------------------------------------------------------

void DuelViewController::loadNewAllContentData()
{
    LogRequestModel::postJsonLogWithAction("main_square_detail_pv", std::string());
    loadFeed(AllFeed, 0);
    if (onAllFeedRequested)
        onAllFeedRequested();
}

void DuelViewController::loadMoreAllContentData() { loadNextPage(AllFeed); }
void DuelViewController::loadNewEssenceData() { loadFeed(EssenceFeed, 0); }
void DuelViewController::loadMoreEssenceData() { loadNextPage(EssenceFeed); }
void DuelViewController::loadNewRecommendData() { loadFeed(RecommendFeed, 0); }
void DuelViewController::loadMoreRecommendData() { loadNextPage(RecommendFeed); }

void DuelViewController::loadFirstPage(Feed feed)
{
    switch (feed) {
    case AllFeed: loadNewAllContentData(); break;
    case EssenceFeed: loadNewEssenceData(); break;
    default: loadNewRecommendData(); break;
    }
}

void DuelViewController::loadNextPage(Feed feed)
{
    // Cursors are kept per feed and come from the last page shown, so coming back to a feed never
    // continues from another feed's position.
    const std::int64_t cursor = m_cursors[feed];
    if (cursor <= 0) {
        // No cursor yet, or the last page said there is no further one: asking with 0 would
        // fetch the first page again and append it as a further one.
        m_allContentTableView->endPaging();
        return;
    }
    if (m_feedLoads[feed].isLoading()) {
        // A first page is on its way; it resets the footer when it shows.
        m_allContentTableView->setIsPullUpComplete(true);
        return;
    }
    loadFeed(feed, cursor);
}

// Starts a load with lastId 0 for the first page or a positive cursor for the page after it. A
// first page takes over from a load already running in the same feed, while a further page has to
// be granted a token by PagedLoad.
void DuelViewController::loadFeed(Feed feed, std::int64_t lastId)
{
    const bool firstPage = lastId == 0;
    PagedLoad& load = m_feedLoads[feed];
    PagedLoad::Token token = 0;
    if (firstPage) {
        token = load.startFirstPage();
        // A next page this first page supersedes never answers: the pull-up gate it closed opens
        // here, or load-more would stay dead until a pull-down.
        if (m_allContentTableView)
            m_allContentTableView->setIsPullUpComplete(true);
    } else if (auto further = load.startFurtherPage()) {
        token = *further;
    } else {
        // No token means a further page may not start now, so nothing is sent.
        return;
    }
    // Feed, token and page kind travel with the request, because the selection and the running
    // load may have changed by the time the reply comes.
    DuelIngModel::getSquarePage(squareFeed(feed), lastId, kit::bindWeak(this, &DuelViewController::feedReplied, feed, token, firstPage));
}

// Sorts a reply in three steps: the user record is taken first, stale replies are dropped, and the
// rest is scheduled for display or for the failure path.
void DuelViewController::feedReplied(Feed feed, PagedLoad::Token token, bool firstPage, const FeedPage& page)
{
    if (feed == AllFeed && page.success && page.userInfo) {
        // The user record holds whatever feed is shown: it is the session's, not the list's.
        auto userInfo = page.userInfo;
        // The work runs in a later turn of the main loop, when the page reference may no longer be
        // valid, so the lambda carries the record itself.
        kit::RunLoop::main().post([userInfo] {
            LoginModel::shareLoginModel().userInfoModel = userInfo;
            kit::NotificationCenter::defaultCenter().post(Notifications::updateUserInfo);
        });
    }
    // A reply of a feed the user has left, or of a load a newer one replaced, changes nothing.
    if (!m_feedLoads[feed].isCurrent(token) || feed != m_selectIndex)
        return;
    // Failures and empty pages share one path; tableViewRefreshFailureData tells them apart by the
    // result.
    if (!page.success || !hasPosts(page.list)) {
        kit::dispatchAfter(feedDisplayDelay, kit::bindWeak(this, &DuelViewController::endFailedLoad, feed, token, page.result));
        return;
    }
    auto show = kit::bindWeak(this, &DuelViewController::showFeedPage, feed, token, firstPage, page);
    // A set m_isDelay means the wait is skipped. switchToFeed sets it, so the next first page with
    // posts shows in the next turn of the loop and clears it; a later pull-down waits for
    // feedDisplayDelay again. Further pages do not wait.
    if (!firstPage || m_isDelay) {
        if (firstPage)
            m_isDelay = false;
        kit::RunLoop::main().post(std::move(show));
    } else {
        kit::dispatchAfter(feedDisplayDelay, std::move(show));
    }
}

void DuelViewController::showFeedPage(Feed feed, PagedLoad::Token token, bool firstPage, const FeedPage& page)
{
    // The feed may have been switched or reloaded since feedReplied looked, so both conditions are
    // tested again. The call to end also closes the load, which lets the next page start.
    if (!m_feedLoads[feed].end(token) || feed != m_selectIndex)
        return;
    // The group is overwritten in place because the list's rows may already point to this object.
    // A first page without sticky posts empties it, and further pages leave it as it is.
    if (firstPage)
        *m_topArr = page.topPosts.value_or(StickyGroup {});
    // This holds just the page that arrived; the rows gathered over several pages live in the
    // list's own data.
    m_allContents = page.posts;
    m_cursors[feed] = page.lastId;
    if (firstPage) {
        tableViewPullDownRefreshData();
    } else {
        loadData(page.posts);
        m_allContentTableView->setIsPullUpComplete(true);
    }
    // This comes last because reLoadData may just have announced more: a first page of 20 rows
    // with a cursor of 0 still ends the paging.
    if (page.lastId <= 0)
        m_allContentTableView->endPaging();
}

void DuelViewController::endFailedLoad(Feed feed, PagedLoad::Token token, const ReplyResult& result)
{
    // A late failure must not stop the spinner or footer of a newer load, so it passes the same
    // two tests as a page.
    if (!m_feedLoads[feed].end(token) || feed != m_selectIndex)
        return;
    tableViewRefreshFailureData(result);
}

void DuelViewController::tableViewPullDownRefreshData()
{
    reLoadData();
    m_allContentTableView->setIsPullDownComplete(true);
    m_allContentTableView->setIsPullUpComplete(true);
}

void DuelViewController::reLoadData()
{
    auto& list = *m_allContentTableView;
    // The sticky group takes a single row however many posts it holds. With a group, 19 posts make
    // 20 rows and paging goes on, while 18 posts make 19 rows and it ends.
    auto rows = std::make_shared<DataList>();
    if (!m_topArr->empty())
        rows->push_back(m_topArr);
    for (const auto& post : m_allContents)
        rows->push_back(post);
    list.setDataList(rows);
    if (rows->size() < kSquareFullPage) {
        list.endPaging();
    } else {
        list.setIsMore(true);
        list.stopLoading();
    }
    list.setLastRid(m_lastRid);
    list.setLastFid(m_lastFid);
    list.reloadData();
    list.doneLoadingTableViewData();
}

void DuelViewController::loadData(const ModelList<PostListModel>& page)
{
    auto& list = *m_allContentTableView;
    // Appending needs the rows of a first page to be in place. loadNextPage sees to that, as it
    // asks only with a cursor above 0, which showFeedPage sets together with the rows.
    for (const auto& post : page)
        list.dataList()->push_back(post);
    list.setLastRid(m_lastRid);
    list.setLastFid(m_lastFid);
    list.reloadData();
    list.stopLoading();
}

void DuelViewController::tableViewRefreshFailureData(const ReplyResult& result)
{
    auto& list = *m_allContentTableView;
    // The list is brought to rest before the result is looked at, because the branches below
    // return early and would otherwise leave it loading.
    list.doneLoadingTableViewData();
    list.endPaging();
    list.setIsPullDownComplete(true);
    if (ReplyReader::isSuccess(result))
        return; // an empty page: the footer says it all
    // A reply asking for a sign-in is passed on as a notification and shows no message here.
    // Errors are ruled out first, so only a real reply is read.
    if (!ReplyReader::isError(result) && isLoginFirstReply(ReplyReader::replyOf(result))) {
        kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
        return;
    }
    UIUtilTool::showHUD(ReplyReader::failureMessage(result, noNetworkText, serverErrorText), 1.0, *view());
}

// --- Feed bar, posts, new-message markers ----------------------------------------------------

void DuelViewController::switchToFeed(Feed feed)
{
    // Every load of every feed so far is stale from here on: its reply and its delayed steps
    // leave the list alone.
    for (auto& load : m_feedLoads)
        load.cancel();
    // Set before the load starts, since replies are compared with it on arrival.
    m_selectIndex = feed;
    m_isDelay = true;
    auto& list = *m_allContentTableView;
    switch (feed) {
    case AllFeed:
        list.setIsfromAllCon(true);
        loadNewAllContentData();
        break;
    case EssenceFeed:
        list.setIsfromAllCon(false);
        loadNewEssenceData();
        // The two image views are the new-message markers, the first for the essence feed and the
        // second for recommend. Opening a feed hides its marker and stores the current id as seen,
        // so showNewMessageMarkers stays quiet until a different id comes.
        if (list.imgViews().size() == 2)
            list.imgViews()[0]->setHidden(true);
        AppSettings::setInteger(SettingsKeys::last_fid, m_lastFid);
        break;
    case RecommendFeed:
        list.setIsfromAllCon(false);
        loadNewRecommendData();
        if (list.imgViews().size() == 2)
            list.imgViews()[1]->setHidden(true);
        AppSettings::setInteger(SettingsKeys::last_rid, m_lastRid);
        break;
    }
    // The old feed's posts go at once and only the sticky group stays until the new page arrives.
    // Even a reply that came immediately is shown in a later turn of the loop, so these rows do
    // not replace it.
    auto rows = std::make_shared<DataList>();
    rows->push_back(m_topArr);
    list.setDataList(rows);
    list.setSelectIndex(feed);
    list.reloadData();
}

void DuelViewController::tableViewClickSegmentActionWithButton(kit::Button& button)
{
    // Button tags count up from the first feed button's. The clamp keeps the cast within the enum:
    // a tag below the range gives the all feed, one above it the recommend feed.
    const std::int64_t index = button.tag() - AllContentTableView::firstFeedButtonTag;
    switchToFeed(static_cast<Feed>(std::clamp<std::int64_t>(index, AllFeed, RecommendFeed)));
}

void DuelViewController::tableViewCellClick(std::int64_t postId, bool fromAllContent)
{
    LogRequestModel::postJsonLogWithAction(fromAllContent ? "main_square_all_click" : "main_square_hot_click", std::to_string(postId));
}

void DuelViewController::showNewMessageMarkers(std::int64_t lastRid, std::int64_t lastFid)
{
    // The ids are stored even without a list, because initAllContentTableView passes them on when
    // it builds one.
    m_lastRid = lastRid;
    m_lastFid = lastFid;
    if (!m_allContentTableView)
        return;
    auto& list = *m_allContentTableView;
    list.setLastRid(m_lastRid);
    list.setLastFid(m_lastFid);
    const auto& dots = list.imgViews();
    if (dots.size() != 2)
        return;
    // A marker shows only when the id differs from the one stored as seen and its feed is not
    // open. With 40 stored for the essence feed, 42 reveals the first marker from the all feed but
    // not while the essence feed is selected. Nothing is hidden here; switchToFeed does that.
    if (m_lastRid != AppSettings::integerValue(SettingsKeys::last_rid) && m_selectIndex != RecommendFeed)
        dots[1]->setHidden(false);
    if (m_lastFid != AppSettings::integerValue(SettingsKeys::last_fid) && m_selectIndex != EssenceFeed)
        dots[0]->setHidden(false);
}

// --- Pages -----------------------------------------------------------------------------------

void DuelViewController::segmentAction()
{
    // The strip updates its index before it sends value-changed, so this is already the new
    // choice. On a screen 375 wide, index 1 moves the pager to 375.
    const int index = m_duelSegmentCtrl->lastSelectedIndex();
    m_duelScrollView->setContentOffset({screenWidth() * index, m_duelScrollView->contentOffset().y});
    if (index == 1) {
        initThemeListTableView();
        LogRequestModel::postJsonLogWithAction("main_tab_theme", std::string());
    } else {
        m_allContentTableView->setScrollsToTop(true);
        if (m_themeListTableView)
            m_themeListTableView->setScrollsToTop(false);
        LogRequestModel::postJsonLogWithAction("main_tab_square", std::string());
    }
}

void DuelViewController::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    if (scrollView.tag() != pagerTag || !m_duelSegmentCtrl)
        return;
    const double W = screenWidth();
    const int page = static_cast<int>(std::floor(scrollView.contentOffset().x / scrollView.bounds().width()));
    // The 111 is the marker's width of 107 plus a gap of 2 at each end. In a strip 200 wide the
    // marker travels 89 over one screen, and with the 2 added by the strip it ends at 91, just
    // where a touch on the second item puts it.
    const double ratio = (m_duelSegmentCtrl->bounds().width() - 111) / W;
    // A touch has already coloured the labels, so the first scroll callback after it only clears
    // the flag; without a touch, both labels turn green until the swipe settles.
    if (m_duelSegmentCtrl->isClick())
        m_duelSegmentCtrl->setIsClick(false);
    else
        m_duelSegmentCtrl->formatSegmentTextColor();
    m_duelSegmentCtrl->segmentScrollToSpecifiedContentOffSetWithValue(scrollView.contentOffset().x * ratio, page);
}

void DuelViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    if (scrollView.tag() != pagerTag || !m_duelSegmentCtrl)
        return;
    const int page = std::clamp(static_cast<int>(std::floor(scrollView.contentOffset().x / scrollView.bounds().width())), 0, 1);
    // A swipe that falls back to its old page changes no selection, but the labels were turned
    // green on the way and need their colours back.
    if (page != m_duelSegmentCtrl->lastSelectedIndex())
        m_duelSegmentCtrl->segmentScrollToSpecifiedIndex(page);
    else
        m_duelSegmentCtrl->segmentScrollViewDeceleratingRecoveryTextLabelWithIndex(page);
    if (page == 0) {
        m_allContentTableView->setScrollsToTop(true);
        if (m_themeListTableView)
            m_themeListTableView->setScrollsToTop(false);
    } else {
        initThemeListTableView();
    }
}

// Called on each turn to the theme page: the list and its empty view are built the first time, and
// later calls only hand over the scroll-to-top flag.
void DuelViewController::initThemeListTableView()
{
    const double W = screenWidth();
    const double pageHeight = m_duelScrollView->bounds().height();
    if (!m_themeListTableView) {
        m_themeListTableView = std::make_shared<ThemeListTableView>(kit::Rect {W, 0, W, pageHeight}, kit::TableViewStyle::Grouped);
        m_themeListTableView->setThemeListTableViewDelegate(kit::weakFrom(this));
        m_duelScrollView->addSubview(m_themeListTableView);
        // Loaded once on creation; after that, the theme-list notification asks for fresh rows.
        loadNewThemeListData();
    }
    if (!m_themeListBackView) {
        m_themeListBackView = std::make_shared<kit::View>(kit::Rect {W, 0, W, pageHeight});
        m_themeListBackView->setHidden(true);
        auto picture = std::make_shared<kit::ImageView>(kit::Image::named("queshen_zhutihome.png"));
        picture->setLeft((W - picture->width()) / 2);
        // The offset scales with the screen height: 200 at 667, about 221 at 736.
        picture->setTop(200 * screenHeight() / 667);
        m_themeListBackView->addSubview(picture);
        m_themeListBackView->addGestureRecognizer(
            std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &DuelViewController::followThemeClick)));
        // It covers the same area as the list and stays hidden until a reply brings no rows; a tap
        // on it then opens the theme finder.
        m_duelScrollView->addSubview(m_themeListBackView);
    }
    m_allContentTableView->setScrollsToTop(false);
    m_themeListTableView->setScrollsToTop(true);
}

void DuelViewController::loadNewThemeListData()
{
    LogRequestModel::postJsonLogWithAction("main_theme_detail_pv", std::string());
    std::weak_ptr<DuelViewController> weak = kit::weakFrom(this);
    // Two follow changes in quick succession ask twice; only the last request's answer may show,
    // whatever order the answers come in.
    const std::uint64_t generation = ++m_themeListGeneration;
    FollowThemeHttpManager::getFollowThemeDataListWithBlock([weak, generation](bool success, const std::optional<ModelList<FindThemeModel>>& themes,
                                                                const std::optional<ModelList<ThemeAreaModel>>& official, const kit::Json&) {
        auto self = weak.lock();
        // A failed request keeps the rows already shown. The list can also be missing, because the
        // notification may arrive before the theme page was first opened.
        if (!self || generation != self->m_themeListGeneration || !success || !self->m_themeListTableView)
            return;
        auto rows = std::make_shared<DataList>();
        // The official areas go in together as one row and each followed theme as its own, so 4
        // areas and 3 themes make 4 rows.
        if (official && !official->empty())
            rows->push_back(std::make_shared<ModelList<ThemeAreaModel>>(*official));
        if (themes) {
            for (const auto& theme : *themes)
                rows->push_back(theme);
        }
        self->m_themeListTableView->setDataList(rows);
        self->m_themeListTableView->reloadData();
        // The list and the empty view swap places on this flag, so a later reply with themes
        // brings the list back.
        const bool empty = rows->empty();
        if (self->m_themeListBackView)
            self->m_themeListBackView->setHidden(!empty);
        self->m_themeListTableView->setHidden(empty);
    });
}

void DuelViewController::pushUpViewController()
{
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<FindThemeViewController>(), true);
}

void DuelViewController::followThemeClick() { pushUpViewController(); }

void DuelViewController::fatieEditAction()
{
    LogRequestModel::postJsonLogWithAction("topic_new_button", std::string());
    LogRequestModel::postJsonLogWithAction("bbs_new_topic_button_home", std::string());
    // The callback set below is bound weakly, so a post finished after this screen is gone does
    // nothing here.
    NewPostContext context;
    // A new post belongs to the all feed: the square turns to it as the "全部" button does, and
    // shows its new first page as soon as it arrives.
    context.onPosted = kit::bindWeak(this, &DuelViewController::switchToFeed, AllFeed);
    openNewPostChooser(*this, context);
}

} // namespace mirel
