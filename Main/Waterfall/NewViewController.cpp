/*
 * Runs a paged waterfall: it asks "news/" for a page, has the picture sizes learnt, and only then
 * gives the page to the grid. Requests start in getNewPicturesNetWorkRequest and replies arrive in
 * handleResult. The PagedLoad token taken at the start goes with the reply and the learner's
 * completion, so an answer from a superseded load is dropped. Selecting, sending, favouriting and
 * hiding are forwarded to the panel, which exists only once viewDidLoad has run initSubviews.
 */
#include "Main/Waterfall/NewViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Weak.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Views/View.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Network/ServerReply.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Share/StandardShare.h"
#include "Main/Store/LocalSaveModelPicModel.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Waterfall/PictureSizeLearner.h"
#include "Main/Waterfall/SendPanelView.h"
#include "Main/Waterfall/WaterfallPanel.h"

namespace mirel {

NewViewController::~NewViewController()
{
    // The completion holds only a weak pointer and would do nothing after this; cancelling tells
    // the learner that its page is no longer wanted.
    if (m_learner)
        m_learner->cancel();
}

void NewViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setTitle("大家正在发");
    view()->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    initSubviews();
}

void NewViewController::initSubviews()
{
    m_picsArr.clear();
    m_flowLayout = std::make_shared<NewPictureFlowLayout>();
    m_flowLayout->setDelegate(kit::weakFrom(this));
    const double tabPageHeight = screenHeight() - topBarsHeight - tabBarHeight;
    m_newPictureCollectionView = std::make_shared<NewPictureCollectionView>(kit::Rect {0, 0, screenWidth(), tabPageHeight}, m_flowLayout);
    view()->addSubview(m_newPictureCollectionView);
    m_newPictureCollectionView->setIsPullUpComplete(true);

    // The grid has to exist by now, because the reply is written to it. Without a stored ticket
    // nothing is asked here, and the first page waits for a pull.
    if (LoginModel::storedTicket())
        getNewPicturesNetWorkRequest(0);

    // The grid stores these callbacks and this controller owns the grid, so a strong capture would
    // keep both alive.
    std::weak_ptr<NewViewController> weak = kit::weakFrom(this);
    m_newPictureCollectionView->setPullDownReload(kit::bindWeak(this, &NewViewController::reloadFromPullDown));
    m_newPictureCollectionView->setPullUpBlock([weak](BaseCollectionView& grid) {
        auto self = weak.lock();
        // While a refresh is out the list is about to be replaced: a further page now would ask
        // after the old list's last picture, so it waits (its gesture stays armed).
        if (!self || !grid.isPullUpComplete() || self->m_load.isFirstPageOut())
            return;
        self->loadMorePictureData();
        // Disarmed so that further pulls do not ask for the same page again; a page being shown or
        // a pull-down refresh arms it once more.
        grid.setIsPullUpComplete(false);
    });
    // This creates m_panel, which the next line dereferences.
    initSendView();
    m_panel->lowerClearingWhenPulled(*m_newPictureCollectionView);
    // Connected after the panel exists, since whenPictureSelected uses m_panel without a test. The
    // grid keeps the delegate as a weak pointer, so passing a shared one makes no cycle.
    m_newPictureCollectionView->setMadeDelegate(kit::sharedFrom(this));
}

void NewViewController::initSendView()
{
    const double tabPageHeight = screenHeight() - topBarsHeight - tabBarHeight;
    WaterfallPanel::Options options;
    options.tapEvents = {LogAction::new_pic_click, LogAction::emotion_click_new};
    options.sendEvents = {LogAction::new_pic_send, LogAction::emotion_send_new};
    options.favoriteEvents = {LogAction::emotion_star_new, LogAction::new_pic_star};
    // Added after the grid, so it lies above it.
    m_panel = WaterfallPanel::install(*view(), screenWidth(), tabPageHeight, std::move(options));
}

// These accessors dereference m_panel, so they may be called only after viewDidLoad.
const std::shared_ptr<SendPanelView>& NewViewController::sendView() const { return m_panel->view(); }
const std::string& NewViewController::sendImageUrl() const { return m_panel->sendImageUrl(); }
const std::string& NewViewController::selectImageNameStr() const { return m_panel->selectImageNameStr(); }
const kit::ImagePtr& NewViewController::sendImage() const { return m_panel->sendImage(); }
const QVShareV::Handler& NewViewController::shareHandler() const { return m_panel->shareHandler(); }

void NewViewController::loadNewPictureData() { getNewPicturesNetWorkRequest(0); }

void NewViewController::reloadFromPullDown()
{
    loadNewPictureData();
    // Arming the pull-up at once lets no further page in during the refresh, because its block
    // also tests isFirstPageOut().
    m_newPictureCollectionView->setIsPullUpComplete(true);
}

// While m_lastId is still 0 this is a request for the first page, which is what a pull-up on a
// grid that never loaded needs.
void NewViewController::loadMorePictureData() { getNewPicturesNetWorkRequest(m_lastId); }

void NewViewController::getNewPicturesNetWorkRequest(std::int64_t cursor)
{
    // A refresh supersedes every page still being fetched or measured.
    const std::optional<PagedLoad::Token> generation = cursor == 0 ? m_load.startFirstPage() : m_load.startFurtherPage();
    // Without a token PagedLoad has not started the page, so no request goes out.
    if (!generation)
        return;
    // The new token already makes the older page's completion void; this also stops the measuring
    // behind it.
    if (cursor == 0 && m_learner) {
        m_learner->cancel();
        m_learner.reset();
    }
    Params params;
    // A first page sends no last_id at all; a cursor of 812 sends last_id 812.
    if (cursor != 0)
        params["last_id"] = cursor;
    // Cursor and token are bound now, so handleResult judges the reply by the values of its own
    // request, not by members that changed in the meantime.
    ReplyReader::requestApi("news/", params, "GET", kit::bindWeak(this, &NewViewController::handleResult, cursor, *generation),
        ReplyReader::EmptyReply::AsNull);
}

void NewViewController::handleResult(std::int64_t cursor, PagedLoad::Token token, const ReplyResult& result)
{
    if (!m_load.isCurrent(token))
        return; // superseded by a later refresh
    const kit::Json& reply = ReplyReader::replyOf(result);
    const auto rt = replyRt(reply);
    if (rt != 1) {
        // Every way out after the token check has to end the load, because the pull-up block holds
        // back while a first page is out.
        m_load.end(token);
        m_newPictureCollectionView->endWithNoMoreContent();
        // A reply that demands a login is answered by the notification alone, without a failure
        // message.
        if (isLoginFirstReply(reply)) {
            kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
            return;
        }
        // No connection says so and a refusal ("rt" 0) says why; an empty reply, or one the app
        // does not understand, gets the general text.
        const bool saysWhy = ReplyReader::isError(result) || rt == 0;
        // An empty Json replaces a result that does not explain itself, so an "rt" of 7, for
        // example, leads to the general text.
        UIUtilTool::showHUD(ReplyReader::failureMessage(saysWhy ? result : ReplyResult(kit::Json()), "获取新图失败：没有网络！", "抱歉，服务器出错啦!"),
            1.0, *view());
        return;
    }
    auto page = readModels<NewPictureModel>(reply, "news");
    if (page.empty()) {
        m_load.end(token);
        m_newPictureCollectionView->endWithNoMoreContent();
        UIUtilTool::showHUD("抱歉没数据啦!", 1.0, *view());
        return;
    }
    // back() relies on the empty test above. This id becomes the cursor of the next further page.
    m_lastId = page.back()->picId;
    // Holds just the latest page; the grid's dataList() gathers all the pages shown.
    m_picsArr = page;
    std::weak_ptr<NewViewController> weak = kit::weakFrom(this);
    // The page owns its list; the learner's answer is taken only while its generation holds.
    m_learner = PictureSizeLearner::start(page, [weak, page, cursor, token] {
        auto self = weak.lock();
        // end() both checks the token and closes the load, so a page overtaken by a refresh during
        // measuring stops here and never reaches the grid.
        if (!self || !self->m_load.end(token))
            return;
        // The measuring is over, so the next refresh finds no learner to cancel.
        self->m_learner.reset();
        if (cursor == 0) {
            self->m_newPictureCollectionView->showFirstPage(page);
            self->m_newPictureCollectionView->setIsPullDownComplete(true);
            // A first page asked by a pull-up (before anything was loaded) arms that gesture again.
            self->m_newPictureCollectionView->setIsPullUpComplete(true);
        } else {
            self->m_newPictureCollectionView->appendPage(page);
            self->m_newPictureCollectionView->setIsPullUpComplete(true);
        }
    });
}

// The layout calls this from prepareLayout, after it has set itemWidth(). Only the row picks the
// picture, so the heights rest on the grid having a single section.
double NewViewController::heightForItemAtIndexPath(kit::CollectionView&, NewPictureFlowLayout& layout, const kit::IndexPath& indexPath)
{
    // The layout gets its delegate before the grid member is assigned, so a question during the
    // grid's construction would find it null.
    if (!m_newPictureCollectionView)
        return 100;
    return waterfallItemHeight(*m_newPictureCollectionView->dataList(), indexPath.row, layout.itemWidth());
}

void NewViewController::whenPictureSelected(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model)
{
    m_panel->select(std::move(shown), model);
}

void NewViewController::favoriteAction() { m_panel->favorite(); }

void NewViewController::sendPictureAction() { m_panel->send(); }

void NewViewController::sendPictureHideAction() { m_panel->hide(); }

void NewViewController::longGestureActionWithCell(NewPictureCollectionViewCell& cell)
{
    // The viewer pages through the whole list and fetches further "news/" pages itself.
    std::weak_ptr<NewViewController> weak = kit::weakFrom(this);
    // Both callbacks hold the controller weakly, since they may run after it is gone; the list is
    // then null and lastId is left untouched.
    m_viewerOpener.open(*this, cell,
        [weak]() -> DataListPtr {
            auto self = weak.lock();
            // This is the grid's own list and not a copy, so the viewer and the grid work on the
            // same pages.
            return self ? self->m_newPictureCollectionView->dataList() : nullptr;
        },
        [weak](PreviewViewController& preview) {
            preview.isFromPicArray = true;
            if (auto self = weak.lock())
                preview.lastId = self->m_lastId;
        });
}

} // namespace mirel
