/*
 * Drives a theme's screen from two inputs, segment taps and swipes, which both end in building or
 * reloading one of four pages laid side by side in a scroll view. A paged request takes a token
 * from its list's PagedLoad and carries it to the reply, which is dropped once the token is stale.
 * Post and essence rows then reach their list one main-loop turn later, while wall pictures go
 * through a PictureSizeLearner first. The member summary has no further pages and uses a
 * generation counter instead. Callbacks hold the page weakly, and themeId must be set before
 * viewDidLoad, which builds the first list with it.
 */
#include "Main/Theme/ThemeViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ServerReply.h"
#include "Main/Openings/NewPostOpening.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/PostRows/EssenceTableView.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Theme/ThemeAllContentTableView.h"
#include "Main/Theme/ThemeSegment.h"
#include "Main/Waterfall/PictureSizeLearner.h"
#include "Main/Waterfall/SendPanelView.h"
#include "Main/Waterfall/WaterfallPanel.h"

#include <cmath>

namespace mirel {

namespace {

// The segment is one point taller than the offset of the pages below it, so the two overlap
// between y 40 and 41. The segment's bottom hairline sits in that strip, which is why the segment
// has to be added after the scroll view.
constexpr double kSegmentHeight = 41;
constexpr double kPagesTop = 40;
// A first page of fewer rows than this (the head row counts) has no further page.
constexpr std::size_t kFullPageRows = 20;
// This text and the next differ only in the last character: a full-width exclamation mark here, an
// ASCII one for the wall. Code that compares or merges them must not take them for the same
// string.
constexpr const char* kListServerError = "抱歉，服务器出错啦！";
constexpr const char* kWallServerError = "抱歉，服务器出错啦!";

void logThemeEvent(std::string_view action, const std::string& title) { LogRequestModel::postJsonLogWithAction(action, title); }

} // namespace

ThemeViewController::~ThemeViewController()
{
    // The learner exists only between a wall batch's arrival and its display, so it is often null
    // here. Its callback is weakly bound and could not reach this page any more; cancelling ends
    // the measuring along with the page.
    if (m_learner)
        m_learner->cancel();
}

const std::shared_ptr<SendPanelView>& ThemeViewController::sendView() const
{
    // The getter returns a reference, so the case without a panel needs a null pointer that
    // outlives the call. The panel is made with the wall, so callers get this null until the wall
    // has first been shown.
    static const std::shared_ptr<SendPanelView> none;
    return m_panel ? m_panel->view() : none;
}

// MARK: Building

void ThemeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle(titleStr);
    initNavViews();
    initSubviews();
}

void ThemeViewController::initNavViews()
{
    // The button is the page's own bar item: the bar shows it while the page is on top and
    // lets it go with the page.
    m_navHeaderView = std::make_shared<kit::View>(kit::Rect {0, 0, 60, 44});
    m_navHeaderView->setBackgroundColor(kit::Color::clear());
    m_newPostButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 60, 44});
    m_newPostButton->setImage(kit::Image::named("navbar_fatie.png"));
    m_newPostButton->setImageEdgeInsets({0, 0, 0, -10});
    m_newPostButton->setAdjustsImageWhenHighlighted(false);
    m_newPostButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &ThemeViewController::fatieEditAction));
    m_navHeaderView->addSubview(m_newPostButton);
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_navHeaderView));
}

void ThemeViewController::initSubviews()
{
    view()->setBackgroundColor(rgbaColor(245, 245, 245, 1));
    // The stores are emptied before the first list is built, because building it may already send
    // a request whose reply fills m_dataArr.
    m_dataArr.clear();
    m_memberArr.clear();
    m_picsArr.clear();
    initThemeScrollView();
    initThemeSegment();
}

void ThemeViewController::initThemeScrollView()
{
    const double W = screenWidth();
    // The pages get what is left under the top bars and the 40 points of the segment. The content
    // is as high as the frame and four screens wide, so it moves sideways only: at a width of 375
    // it is 1500 wide, with pages at 0, 375, 750 and 1125.
    const double h = screenHeight() - topBarsHeight - kPagesTop;
    m_themeScrollView = std::make_shared<kit::ScrollView>(kit::Rect {0, kPagesTop, W, h});
    m_themeScrollView->setContentSize({pageCount * W, h});
    m_themeScrollView->setPagingEnabled(true);
    m_themeScrollView->setShowsHorizontalScrollIndicator(false);
    m_themeScrollView->setShowsVerticalScrollIndicator(false);
    m_themeScrollView->setBounces(false);
    m_themeScrollView->setScrollsToTop(false);
    m_themeScrollView->setDelegate(kit::weakFrom(this));
    // scrollViewDidEndDecelerating checks this tag, so that another scroll view reporting to the
    // same delegate cannot switch pages.
    m_themeScrollView->setTag(scrollViewTag);
    view()->addSubview(m_themeScrollView);
    initThemeAllContentTableView();
}

void ThemeViewController::initThemeSegment()
{
    const double W = screenWidth();
    // The order of the titles is a contract: index i stands for the page at x = i * width, and the
    // switches in segmentAction and scrollViewDidEndDecelerating use the same numbers. Moving a
    // title means moving its page frame and its case too.
    m_themeSegment = std::make_shared<ThemeSegment>(std::vector<std::string> {"全部", "精华", "图片墙", "成员"},
        kit::Rect {0, 0, W, kSegmentHeight}, rgbaColor(50, 50, 50, 1));
    m_themeSegment->addTarget(this, kit::ValueChanged, kit::bindWeakDroppingArgs(this, &ThemeViewController::segmentAction));
    m_themeSegment->setBackgroundColor(kit::Color::white());
    auto line = std::make_shared<kit::View>(kit::Rect {0, kSegmentHeight - 0.5, W, 0.5});
    line->setBackgroundColor(rgbaColor(194, 194, 194, 1));
    m_themeSegment->addSubview(line);
    m_themeSegment->setLastSelectedIndex(0);
    view()->addSubview(m_themeSegment);
}

// Callers name the base list type explicitly, so the block's parameter is the base class rather
// than the concrete list. The load is captured by reference and must be the one that the two given
// methods start, or the isLoading check would watch the wrong list.
template <class List>
void ThemeViewController::armPulls(List& list, PagedLoad& load, void (ThemeViewController::*first)(), void (ThemeViewController::*more)())
{
    // The list owns these blocks and this page owns the list, so the list outlives every call.
    list.setPullDownReload(kit::bindWeak(this, [first, &list](ThemeViewController& self) {
        (self.*first)();
        // An earlier pull-up may have left this flag false, and a further load that the reload
        // makes stale will never raise it again. Raising it here keeps the pull-up from staying
        // disarmed; the isLoading check holds it back while the reload runs.
        list.setIsPullUpComplete(true);
    }));
    list.setPullUpBlock(kit::bindWeak(this, [more, &load](ThemeViewController& self, List& l) {
        // While a first page is out the list is about to be replaced: the pull-up waits, armed.
        if (!l.isPullUpComplete() || load.isLoading())
            return;
        (self.*more)();
        // Lowered after the request, so one pull asks for one page. It comes back up when a page
        // with more to follow is appended, when a first page is shown, or on a pull-down.
        l.setIsPullUpComplete(false);
    }));
}

void ThemeViewController::initThemeAllContentTableView()
{
    if (m_themeAllContentTableView)
        return;
    const kit::Rect b = m_themeScrollView->bounds();
    m_themeAllContentTableView = std::make_shared<ThemeAllContentTableView>(kit::Rect {0, 0, b.width(), b.height()}, kit::TableViewStyle::Grouped);
    m_themeAllContentTableView->setTheme(themeId, titleStr);
    // Without a stored ticket the list is built but asks for nothing. It can still be filled later
    // by a pull-down or by a swipe that lands on this page, since both call the load directly.
    if (LoginModel::storedTicket())
        loadNewThemeAllContentData();
    m_themeScrollView->addSubview(m_themeAllContentTableView);
    m_themeAllContentTableView->setIsPullUpComplete(true);
    armPulls<BaseTableView>(*m_themeAllContentTableView, m_allLoad, &ThemeViewController::loadNewThemeAllContentData,
        &ThemeViewController::loadMoreThemeAllContentData);
}

void ThemeViewController::initEssenceTableView()
{
    if (!m_essenceTableView) {
        const kit::Rect b = m_themeScrollView->bounds();
        m_essenceTableView = std::make_shared<EssenceTableView>(kit::Rect {b.width(), 0, b.width(), b.height()}, kit::TableViewStyle::Grouped);
        m_themeScrollView->addSubview(m_essenceTableView);
        m_essenceTableView->setIsPullUpComplete(true);
        m_essenceTableView->setIsfromWhere(1);
        // The theme's own posts do not carry their theme: a discussion opens in this one.
        m_essenceTableView->setThemeForDiscussions(themeId, titleStr);
        loadNewEssenceData();
        armPulls<BaseTableView>(*m_essenceTableView, m_essenceLoad, &ThemeViewController::loadNewEssenceData, &ThemeViewController::loadMoreEssenceData);
    }
    m_essenceTableView->setScrollsToTop(true);
    m_themeAllContentTableView->setScrollsToTop(false);
}

void ThemeViewController::initThemeMemberTableView()
{
    if (m_memberThemeTableView)
        return;
    const kit::Rect b = m_themeScrollView->bounds();
    m_memberThemeTableView = std::make_shared<MemberThemeTableView>(kit::Rect {3 * b.width(), 0, b.width(), b.height()}, kit::TableViewStyle::Grouped);
    if (LoginModel::storedTicket())
        getNewMemberNetWorkRequest();
    m_memberThemeTableView->setEventDelegate(kit::weakFrom(this));
    // Normally adds nothing, since the reply comes later. It matters when a member request was
    // answered before this list existed: the groups were then kept in m_memberArr but had no table
    // to go to.
    m_memberThemeTableView->dataList()->insert(m_memberThemeTableView->dataList()->end(), m_memberArr.begin(), m_memberArr.end());
    m_themeScrollView->addSubview(m_memberThemeTableView);
}

void ThemeViewController::initPicturesWall()
{
    if (m_newPictureCollectionView)
        return;
    const kit::Rect b = m_themeScrollView->bounds();
    m_flowLayout = std::make_shared<NewPictureFlowLayout>();
    // The layout knows its delegate before the collection view is assigned, so
    // heightForItemAtIndexPath has to cope with a null m_newPictureCollectionView.
    m_flowLayout->setDelegate(kit::weakFrom(this));
    m_newPictureCollectionView = std::make_shared<NewPictureCollectionView>(kit::Rect {2 * b.width(), 0, b.width(), b.height()}, m_flowLayout);
    m_themeScrollView->addSubview(m_newPictureCollectionView);
    m_newPictureCollectionView->setIsPullUpComplete(true);
    if (LoginModel::storedTicket())
        getNewPicturesNetWorkRequest(0);

    armPulls<BaseCollectionView>(*m_newPictureCollectionView, m_wallLoad, &ThemeViewController::loadNewPictureData,
        &ThemeViewController::loadMorePictureData);

    WaterfallPanel::Options options;
    options.tapEvents = {LogAction::emotion_click_wall};
    options.sendEvents = {LogAction::emotion_send_wall};
    options.favoriteEvents = {LogAction::emotion_star_wall};
    options.ignoresTapsBeforePicture = true;
    options.favoriteSavesToAlbum = false;
    options.shareEventsCarryPath = true;
    // On the page's view, in front of every page; it slides over the area below the bar.
    m_panel = WaterfallPanel::install(*view(), screenWidth(), screenHeight() - topBarsHeight, std::move(options));
    m_panel->lowerClearingWhenPulled(*m_newPictureCollectionView);
    m_newPictureCollectionView->setMadeDelegate(kit::weakFrom(this));
}

// MARK: Switching pages

void ThemeViewController::leavePageUnlessWall(int index)
{
    // Index 2 is the wall, the one page the panel belongs to. Before the wall has been built there
    // is no panel to lower.
    if (index != 2 && m_panel)
        m_panel->lowerClearing();
}

void ThemeViewController::segmentAction()
{
    const int i = m_themeSegment->lastSelectedIndex();
    const double W = screenWidth();
    // Only x changes. The init methods called below can run on every tap, because each builds its
    // page just once; a tap on a built page therefore sends no request.
    m_themeScrollView->setContentOffset({W * i, m_themeScrollView->contentOffset().y});
    switch (i) {
    case 1:
        logThemeEvent(LogAction::theme_detail_tab_hot, titleStr);
        initEssenceTableView();
        break;
    case 2:
        logThemeEvent(LogAction::theme_detail_tab_wall, titleStr);
        initPicturesWall();
        break;
    case 3:
        initThemeMemberTableView();
        logThemeEvent(LogAction::theme_detail_tab_member, titleStr);
        logThemeEvent(LogAction::theme_detail_member_pv, titleStr);
        break;
    default:
        logThemeEvent(LogAction::theme_detail_tab_all, titleStr);
        break;
    }
    leavePageUnlessWall(i);
}

void ThemeViewController::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    // A view without width is turned away because the width is the divisor below.
    if (scrollView.tag() != scrollViewTag || scrollView.bounds().width() <= 0)
        return;
    // The division cuts off the fraction: with a width of 375, an offset of 750 gives 2 and an
    // offset of 900 (2.4) also gives 2. The clamp keeps an offset outside the content within 0 to
    // 3, the indexes the segment and the switch know.
    const int i = std::clamp(static_cast<int>(scrollView.contentOffset().x / scrollView.bounds().width()), 0, pageCount - 1);
    m_themeSegment->segmentScrollToSpecifiedIndex(i);
    // A page that exists is reloaded and a missing one is built, never both, because building
    // already starts the first load where one is allowed. Doing both would send the same request
    // twice.
    switch (i) {
    case 3:
        if (m_memberThemeTableView)
            getNewMemberNetWorkRequest();
        else
            initThemeMemberTableView();
        break;
    case 2:
        if (m_newPictureCollectionView)
            loadNewPictureData();
        else
            initPicturesWall();
        break;
    case 1:
        if (m_essenceTableView)
            loadNewEssenceData();
        else
            initEssenceTableView();
        break;
    default:
        if (m_themeAllContentTableView)
            loadNewThemeAllContentData();
        else
            initThemeAllContentTableView();
        break;
    }
    leavePageUnlessWall(i);
}

// MARK: Lists shared steps

void ThemeViewController::ListCursor::take(std::int64_t next)
{
    // A next cursor of 57 gives lastId 57 with paging open. A following 0 leaves lastId at 57 and
    // sets ended, so lastId alone does not tell whether more can be loaded; a negative value is
    // stored and ends paging as well. A later first page with a positive cursor opens paging
    // again.
    if (next != 0)
        lastId = next;
    ended = next <= 0;
}

void ThemeViewController::showFirstPage(BaseTableView& list, const DataList& rows, bool ended)
{
    *list.dataList() = rows;
    // The list may still be in its ended state from an earlier round, so it is put back to paging
    // before the length of the new page is judged. With the head row, 18 posts make 19 rows and
    // end the list, while 19 posts make 20 and leave it open.
    list.setIsMore(true);
    list.stopLoading();
    if (ended || list.dataList()->size() < kFullPageRows) {
        list.endPaging();
    } else {
        list.setIsMore(true);
        list.stopLoading();
    }
    list.reloadData();
    list.doneLoadingTableViewData();
    list.setIsPullDownComplete(true);
    list.setIsPullUpComplete(true);
}

void ThemeViewController::appendPage(BaseTableView& list, const DataList& rows, bool ended)
{
    list.dataList()->insert(list.dataList()->end(), rows.begin(), rows.end());
    list.reloadData();
    // On the last page the pull-up flag is left as it is, normally false since the pull that asked
    // for this page. Otherwise it is raised so that the next pull can ask again.
    if (ended) {
        list.endPaging();
    } else {
        list.setIsMore(true);
        list.stopLoading();
        list.setIsPullUpComplete(true);
    }
}

void ThemeViewController::showPageSoon(BaseTableView& list, const PagedLoad& load, PagedLoad::Token token, DataList rows, bool firstPage,
    bool ended)
{
    // The list and its load are this page's own, so they live as long as the weak binding runs.
    kit::dispatchMainAsync(kit::bindWeak(this, [&list, &load, token, rows = std::move(rows), firstPage, ended](ThemeViewController&) {
        // The token is checked a second time because a pull-down or swipe may have started a new
        // first page between the reply and this turn. Without the check, old rows could be
        // appended to, or replace, the newer list.
        if (!load.isCurrent(token))
            return;
        if (firstPage)
            showFirstPage(list, rows, ended);
        else
            appendPage(list, rows, ended);
    }));
}

void ThemeViewController::showFailure(const kit::Json& reply, const char* fallback)
{
    // A reply that demands a login is answered with a notification alone, so no message appears on
    // this page for it.
    if (isLoginFirstReply(reply)) {
        kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
        return;
    }
    const std::string message = replyMessage(reply);
    UIUtilTool::showHUD(message.empty() ? fallback : message, 1.0, *view());
}

template <class List>
void ThemeViewController::listLoadEnded(List& list, bool failed, const kit::Json& reply, const char* fallback)
{
    // Runs for failures and for empty pages alike, so the loading state ends either way. The rows
    // already in the list are not touched here.
    list.endWithNoMoreContent();
    if (failed)
        showFailure(reply, fallback);
}

template <class List>
void ThemeViewController::loadFurtherPage(List& list, const ListCursor& cursor, void (ThemeViewController::*load)(std::int64_t))
{
    // After the last page there is nothing to ask for (cursor 0 would be the first page).
    if (cursor.ended)
        list.endPaging();
    else
        (this->*load)(cursor.lastId);
}

// MARK: All posts

void ThemeViewController::loadNewThemeAllContentData() { loadPosts(0); }

void ThemeViewController::loadMoreThemeAllContentData()
{
    loadFurtherPage(*m_themeAllContentTableView, m_allCursor, &ThemeViewController::loadPosts);
}

void ThemeViewController::loadPosts(std::int64_t cursor)
{
    // Cursor 0 means a first page and anything else a further one. No token means the load may not
    // start now, and the call is dropped rather than queued.
    const std::optional<PagedLoad::Token> token = cursor == 0 ? m_allLoad.startFirstPage() : m_allLoad.startFurtherPage();
    if (!token)
        return;
    FollowThemeHttpManager::getAllFollowThemeWithThemeId(themeId, cursor, kit::bindWeak(this, &ThemeViewController::postsArrived, cursor, *token));
}

void ThemeViewController::postsArrived(std::int64_t cursor, PagedLoad::Token token, bool success, const std::shared_ptr<ThemeTopModel>& head,
    const std::optional<ModelList<PostListModel>>& posts, std::int64_t next, const kit::Json& reply)
{
    if (!m_allLoad.end(token))
        return; // a newer first page has replaced this load
    auto& list = *m_themeAllContentTableView;
    if (!success) {
        listLoadEnded(list, true, reply, kListServerError);
        return;
    }
    const ModelList<PostListModel> page = posts.value_or(ModelList<PostListModel> {});
    // m_dataArr holds just the page that arrived, not the whole list. An empty further page
    // therefore clears it while the rows on screen stay.
    m_dataArr.clear();
    if (page.empty()) {
        // An empty first page still shows the theme's head row.
        if (cursor == 0) {
            // The head may be missing from a successful reply; the list is then set to no rows at
            // all.
            if (head)
                m_dataArr.push_back(head);
            *list.dataList() = m_dataArr;
            list.reloadData();
        }
        listLoadEnded(list, false, reply, kListServerError);
        return;
    }
    m_dataArr.assign(page.begin(), page.end());
    if (cursor == 0 && head) {
        // The head goes in front of the first page only, so further pages append plain posts. Its
        // follow state is copied for fatieEditAction, which passes it on to the new-post chooser.
        m_dataArr.insert(m_dataArr.begin(), head);
        m_isFollow = head->isFollow;
    }
    // Taken before the call below, which needs the updated ended flag to choose between the footer
    // and more paging.
    m_allCursor.take(next);
    showPageSoon(list, m_allLoad, token, m_dataArr, cursor == 0, m_allCursor.ended);
}

// MARK: Essence

void ThemeViewController::loadNewEssenceData()
{
    logThemeEvent(LogAction::theme_detail_hot_pv, titleStr);
    loadEssence(0);
}

void ThemeViewController::loadMoreEssenceData()
{
    loadFurtherPage(*m_essenceTableView, m_essenceCursor, &ThemeViewController::loadEssence);
}

void ThemeViewController::loadEssence(std::int64_t cursor)
{
    const std::optional<PagedLoad::Token> token = cursor == 0 ? m_essenceLoad.startFirstPage() : m_essenceLoad.startFurtherPage();
    if (!token)
        return;
    // The request's callback also delivers a head model. This list has no head row, so the lambda
    // drops it and passes on the rest.
    FollowThemeHttpManager::getEssenceFollowThemeWithThemeId(themeId, cursor,
        kit::bindWeak(this,
            [cursor, token = *token](ThemeViewController& self, bool success, const std::shared_ptr<ThemeTopModel>&,
                const std::optional<ModelList<PostListModel>>& posts, std::int64_t next,
                const kit::Json& reply) { self.essenceArrived(cursor, token, success, posts, next, reply); }));
}

void ThemeViewController::essenceArrived(std::int64_t cursor, PagedLoad::Token token, bool success,
    const std::optional<ModelList<PostListModel>>& posts, std::int64_t next, const kit::Json& reply)
{
    if (!m_essenceLoad.end(token))
        return;
    auto& list = *m_essenceTableView;
    // A successful reply without posts counts as an empty page: the footer appears but no message,
    // since only a failure passes true.
    if (!success || !posts || posts->empty()) {
        listLoadEnded(list, !success, reply, kListServerError);
        return;
    }
    m_essenceCursor.take(next);
    showPageSoon(list, m_essenceLoad, token, DataList(posts->begin(), posts->end()), cursor == 0, m_essenceCursor.ended);
}

// MARK: Members

void ThemeViewController::getNewMemberNetWorkRequest()
{
    // Each request makes the earlier ones stale. If a swipe sends request 2 while request 1 is
    // out, the reply to 1 finds the counter at 2 and is dropped, whichever comes first.
    const std::uint64_t generation = ++m_memberGeneration;
    std::weak_ptr<ThemeViewController> weak = kit::weakFrom(this);
    FollowThemeHttpManager::getMembercSummaryFollowThemeWithThemeId(themeId,
        [weak, generation](bool success, const std::optional<FollowThemeHttpManager::MemberSummary>& groups, const kit::Json& reply) {
            auto self = weak.lock();
            if (!self || generation != self->m_memberGeneration)
                return;
            if (!success || !groups) {
                self->showFailure(reply, kListServerError);
                return;
            }
            // The order of the groups is relied on elsewhere: tableViewCellClickEvent reads the
            // member count from the last row, so the members group must stay last.
            self->m_memberArr = {groups->founder, groups->administrators, groups->members};
            kit::dispatchMainAsync([weak, generation] {
                // Everything is checked again, because the page may have closed or a newer request
                // started since the reply. The table can also be missing, in which case the groups
                // wait in m_memberArr.
                auto self = weak.lock();
                if (!self || generation != self->m_memberGeneration || !self->m_memberThemeTableView)
                    return;
                *self->m_memberThemeTableView->dataList() = self->m_memberArr;
                self->m_memberThemeTableView->reloadData();
            });
        });
}

void ThemeViewController::tableViewCellClickEvent()
{
    auto* nav = navigationController();
    if (!nav)
        return;
    // Stays 0 when the summary has not arrived or its last row is of another type; the member
    // screen opens all the same.
    std::int32_t memberNum = 0;
    if (m_memberThemeTableView && !m_memberThemeTableView->dataList()->empty()) {
        const DataList& list = *m_memberThemeTableView->dataList();
        if (auto members = dataListItem<MemberThemeModel>(list, list.size() - 1))
            memberNum = static_cast<std::int32_t>(std::clamp<long>(members->memberCount, 0, INT32_MAX));
    }
    openThemeMembers(*nav, themeId, memberNum);
}

// MARK: New post

void ThemeViewController::fatieEditAction()
{
    logThemeEvent(LogAction::bbs_new_topic_button_theme, titleStr);
    NewPostContext context;
    context.themeId = themeId;
    context.themeTitle = titleStr;
    context.fromThemePage = true;
    context.isFollow = m_isFollow;
    openNewPostChooser(*this, context);
}

// MARK: The wall

void ThemeViewController::loadNewPictureData()
{
    logThemeEvent(LogAction::theme_detail_wall_pv, titleStr);
    getNewPicturesNetWorkRequest(0);
}

void ThemeViewController::loadMorePictureData()
{
    loadFurtherPage(*m_newPictureCollectionView, m_wallCursor, &ThemeViewController::getNewPicturesNetWorkRequest);
}

void ThemeViewController::getNewPicturesNetWorkRequest(std::int64_t cursor)
{
    // A first page supersedes every batch still being fetched or measured.
    const std::optional<PagedLoad::Token> token = cursor == 0 ? m_wallLoad.startFirstPage() : m_wallLoad.startFurtherPage();
    if (!token)
        return;
    // Comes after the token check, so a refused request leaves the running measurement alone. A
    // further page does not cancel anything either.
    if (cursor == 0 && m_learner) {
        m_learner->cancel();
        m_learner.reset();
    }
    FollowThemeHttpManager::getWallPicFollowThemeWithThemeId(themeId, cursor, kit::bindWeak(this, &ThemeViewController::wallArrived, cursor, *token));
}

void ThemeViewController::wallArrived(std::int64_t cursor, PagedLoad::Token token, bool success,
    const std::optional<ModelList<NewPictureModel>>& pictures, std::int64_t next, const kit::Json& reply)
{
    // Only asks whether the token is current and does not end the load, unlike the post and
    // essence replies. The wall counts as loading until its pictures are measured, which keeps
    // pull-ups waiting meanwhile.
    if (!m_wallLoad.isCurrent(token))
        return;
    if (!success || !pictures || pictures->empty()) {
        // Nothing will be measured on this path, so the load is ended here; otherwise the wall
        // would count as loading and block every pull-up.
        m_wallLoad.end(token);
        listLoadEnded(*m_newPictureCollectionView, !success, reply, kWallServerError);
        return;
    }
    m_picsArr = *pictures;
    // Each batch learns its own pictures' sizes; its answer counts only while its load holds.
    // The cursor moves past the batch only once it shows: the viewer, opened meanwhile, pages on
    // from the last batch shown, so it never skips the one being sized.
    m_learner = PictureSizeLearner::start(m_picsArr, kit::bindWeak(this, [batch = m_picsArr, cursor, token, next](ThemeViewController& self) {
        // Ends the load at last, and refuses the batch if a newer first page began during the
        // measuring. The batch was captured by value, so a later change to m_picsArr cannot alter
        // what is shown.
        if (!self.m_wallLoad.end(token))
            return;
        self.m_learner.reset();
        self.m_wallCursor.take(next);
        auto& grid = *self.m_newPictureCollectionView;
        if (cursor == 0) {
            grid.showFirstPage(batch);
            grid.setIsPullDownComplete(true);
            grid.setIsPullUpComplete(true);
        } else {
            grid.appendPage(batch);
            grid.setIsPullUpComplete(true);
        }
        if (self.m_wallCursor.ended)
            grid.endPaging();
    }));
}

double ThemeViewController::heightForItemAtIndexPath(kit::CollectionView&, NewPictureFlowLayout& layout, const kit::IndexPath& indexPath)
{
    // A fixed height for the time before the collection view is assigned, when there is no list to
    // look the picture up in.
    if (!m_newPictureCollectionView)
        return 100;
    return waterfallItemHeight(*m_newPictureCollectionView->dataList(), indexPath.row, layout.itemWidth());
}

void ThemeViewController::whenPictureSelected(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model)
{
    // The panel is created at the end of initPicturesWall, so this and the three panel actions
    // below do nothing before that.
    if (m_panel)
        m_panel->select(std::move(shown), model);
}

void ThemeViewController::favoriteAction()
{
    if (m_panel)
        m_panel->favorite();
}

void ThemeViewController::sendPictureAction()
{
    if (m_panel)
        m_panel->send();
}

void ThemeViewController::sendPictureHideAction()
{
    if (m_panel)
        m_panel->hide();
}

void ThemeViewController::longGestureActionWithCell(NewPictureCollectionViewCell& cell)
{
    // The viewer pages through this wall only: its further pages come from the wall's own cursor.
    std::weak_ptr<ThemeViewController> weak = kit::weakFrom(this);
    // Both callbacks look the page up when they are called. The first hands out the grid's own
    // list pointer, or null once the page or the wall is gone; the second leaves the preview
    // unchanged if the page has closed.
    m_viewerOpener.open(*this, cell,
        [weak]() -> DataListPtr {
            auto self = weak.lock();
            return self && self->m_newPictureCollectionView ? self->m_newPictureCollectionView->dataList() : nullptr;
        },
        [weak](PreviewViewController& preview) {
            auto self = weak.lock();
            if (!self)
                return;
            preview.isFromPicArray = true;
            preview.isFromThemeWall = true;
            preview.themeId = self->themeId;
            // After the last page lastId may still hold the cursor that fetched it: 57 followed by
            // 0 leaves 57. Passing -1 instead keeps the viewer from starting at that page again.
            preview.lastId = self->m_wallCursor.ended ? -1 : self->m_wallCursor.lastId;
        });
}

} // namespace mirel
