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
#include "Main/Store/LocalSaveModelPicModel.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Waterfall/PictureSizeLearner.h"
#include "Main/Support/Common.h"
#include "Main/Waterfall/SendPanelView.h"
#include "Main/Share/StandardShare.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

NewViewController::~NewViewController()
{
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

    if (LoginModel::storedTicket())
        getNewPicturesNetWorkRequest(0);

    std::weak_ptr<NewViewController> weak = kit::weakFrom(this);
    m_newPictureCollectionView->setPullDownReload(kit::bindWeak(this, &NewViewController::reloadFromPullDown));
    m_newPictureCollectionView->setPullUpBlock([weak](BaseCollectionView& grid) {
        auto self = weak.lock();
        // While a refresh is out the list is about to be replaced: a further page now would ask
        // after the old list's last picture, so it waits (its gesture stays armed).
        if (!self || !grid.isPullUpComplete() || self->m_load.isFirstPageOut())
            return;
        self->loadMorePictureData();
        grid.setIsPullUpComplete(false);
    });
    m_newPictureCollectionView->setPullingBlock([weak](BaseCollectionView&) {
        auto self = weak.lock();
        if (self && self->m_sendView && self->m_sendView->isShown()) {
            auto panel = self->m_sendView;
            // A load still under way for the preview would fill it again: it ends here too.
            panel->slide(false, [panel] {
                panel->previewImageView()->cancelImageLoad();
                panel->previewImageView()->setImage(nullptr);
            });
        }
    });
    initSendView();
    m_newPictureCollectionView->setMadeDelegate(kit::sharedFrom(this));
}

void NewViewController::initSendView()
{
    const double tabPageHeight = screenHeight() - topBarsHeight - tabBarHeight;
    // Added after the grid, so it lies above it.
    m_sendView = std::make_shared<SendPanelView>(screenWidth(), tabPageHeight);
    view()->addSubview(m_sendView);
    m_sendView->sendButton()->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &NewViewController::sendPictureAction));
    m_sendView->favoriteButton()->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &NewViewController::favoriteAction));
    m_sendView->hideButton()->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &NewViewController::sendPictureHideAction));
}

void NewViewController::loadNewPictureData() { getNewPicturesNetWorkRequest(0); }

void NewViewController::reloadFromPullDown()
{
    loadNewPictureData();
    m_newPictureCollectionView->setIsPullUpComplete(true);
}

void NewViewController::loadMorePictureData() { getNewPicturesNetWorkRequest(m_lastId); }

void NewViewController::getNewPicturesNetWorkRequest(std::int64_t cursor)
{
    // A refresh supersedes every page still being fetched or measured.
    const std::optional<PagedLoad::Token> generation = cursor == 0 ? m_load.startFirstPage() : m_load.startFurtherPage();
    if (!generation)
        return;
    if (cursor == 0 && m_learner) {
        m_learner->cancel();
        m_learner.reset();
    }
    Params params;
    if (cursor != 0)
        params["last_id"] = cursor;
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
        m_load.end(token);
        m_newPictureCollectionView->endWithNoMoreContent();
        if (isLoginFirstReply(reply)) {
            kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
            return;
        }
        // No connection says so and a refusal ("rt" 0) says why; an empty reply, or one the app
        // does not understand, gets the general text.
        const bool saysWhy = ReplyReader::isError(result) || rt == 0;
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
    m_lastId = page.back()->picId;
    m_picsArr = page;
    std::weak_ptr<NewViewController> weak = kit::weakFrom(this);
    // The page owns its list; the learner's answer is taken only while its generation holds.
    m_learner = PictureSizeLearner::start(page, [weak, page, cursor, token] {
        auto self = weak.lock();
        if (!self || !self->m_load.end(token))
            return;
        self->m_learner.reset();
        if (cursor == 0) {
            self->reLoadTempleteData(page);
            self->m_newPictureCollectionView->setIsPullDownComplete(true);
            // A first page asked by a pull-up (before anything was loaded) arms that gesture again.
            self->m_newPictureCollectionView->setIsPullUpComplete(true);
        } else {
            self->loadTempleteData(page);
            self->m_newPictureCollectionView->setIsPullUpComplete(true);
        }
    });
}

void NewViewController::reLoadTempleteData(const ModelList<NewPictureModel>& page)
{
    auto& grid = *m_newPictureCollectionView;
    if (grid.dataList()->size() >= 50) {
        grid.setIsMore(true);
        grid.stopLoading();
    }
    grid.dataList()->assign(page.begin(), page.end());
    grid.reloadData();
    grid.doneLoadingTableViewData();
}

void NewViewController::loadTempleteData(const ModelList<NewPictureModel>& page)
{
    auto& grid = *m_newPictureCollectionView;
    grid.setIsMore(true);
    grid.dataList()->insert(grid.dataList()->end(), page.begin(), page.end());
    grid.reloadData();
    grid.stopLoading();
}

double NewViewController::heightForItemAtIndexPath(kit::CollectionView&, NewPictureFlowLayout& layout, const kit::IndexPath& indexPath)
{
    auto model = m_newPictureCollectionView ? dataListItem<NewPictureModel>(*m_newPictureCollectionView->dataList(), indexPath.row) : nullptr;
    const double c = layout.itemWidth();
    if (!model || model->picSize.width == 0 || c == 0)
        return 100;
    const double ratio = model->picSize.width / c;
    if (ratio == 0)
        return 100;
    const double h = model->picSize.height / ratio;
    return h == 0 ? 100 : h;
}

void NewViewController::whenPictureSelected(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model)
{
    if (!model)
        return;
    m_sendImageUrl = model->url;
    LogRequestModel::postJsonLogWithAction(LogAction::new_pic_click, model->url);
    LogRequestModel::postJsonLogWithAction(LogAction::emotion_click_new, model->url);

    // A cell still showing its placeholder hands that on: the panel then acts on nothing until
    // the picture itself has arrived, so a placeholder is never stored, sent or saved.
    const bool placeholder = !shown || shown == kit::Image::named("loading.png") || shown == kit::Image::named("loading2.png");
    setPanelPicture(placeholder ? nullptr : shown);
    if (placeholder && shown)
        m_sendView->showPreview(shown);

    // The picture itself, from the cache its measuring download filled (or the network).
    const std::string address = newPictureAddress(model->url);
    std::weak_ptr<NewViewController> weak = kit::weakFrom(this);
    auto preview = m_sendView->previewImageView();
    preview->setImageWithUrl(address, preview->image(), [weak, address, url = model->url](const kit::ImageDownloadResult& result) {
        // The preview holds its own picture; memory keeps no copy of a feed picture (as the cells).
        kit::ImageCache::shared().removeImageFromMemory(kit::ImageCache::keyForUrl(address));
        auto self = weak.lock();
        // Dropped when another picture was tapped meanwhile, or when the panel holds the
        // picture the cell showed already (the same picture: its key is being worked out once).
        if (!self || !result.succeeded() || !result.image || self->m_sendImageUrl != url || self->m_sendImage)
            return;
        self->setPanelPicture(result.image);
    });

    if (m_sendView->isHidden())
        m_sendView->slide(true);
}

void NewViewController::setPanelPicture(kit::ImagePtr image)
{
    m_sendImage = std::move(image);
    m_selectImageNameStr.clear();
    if (m_sendImage)
        m_sendView->showPreview(m_sendImage);
    // Send and favourite need the picture and its key; the key is worked out on the worker pool
    // (a JPEG encode and a digest cost more than a frame), so both wait for it, disabled.
    m_sendView->sendButton()->setEnabled(false);
    m_sendView->favoriteButton()->setEnabled(false);
    if (!m_sendImage)
        return;
    std::weak_ptr<NewViewController> weak = kit::weakFrom(this);
    PictureKey::makeAsync(m_sendImage, ".gif", [weak, picture = m_sendImage](const std::string& key) {
        auto self = weak.lock();
        // Dropped when another picture took the panel meanwhile.
        if (!self || self->m_sendImage != picture || key.empty())
            return;
        self->m_selectImageNameStr = key;
        self->m_sendView->sendButton()->setEnabled(true);
        self->m_sendView->favoriteButton()->setEnabled(!SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(key));
    });
}

void NewViewController::favoriteAction()
{
    LogRequestModel::postJsonLogWithAction(LogAction::emotion_star_new, m_sendImageUrl);
    LogRequestModel::postJsonLogWithAction(LogAction::new_pic_star, m_sendImageUrl);
    if (!m_sendImage || m_selectImageNameStr.empty())
        return;
    LocalSaveModelPicModel row;
    row.imageName = m_selectImageNameStr;
    row.imageUrl = newPictureAddress(m_sendImageUrl);
    auto& store = SQLiteManager::shareSQLiteManager();
    store.updateNearBy(row);
    store.updateMyFavoriteManager(row);
    m_sendView->favoriteButton()->setEnabled(false);
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    // The album gets the cached file of an animated picture (all its frames), else the picture;
    // only a failure is reported.
    StandardShare::Picture picture;
    picture.image = m_sendImage;
    picture.cacheKey = row.imageUrl;
    picture.eventMessage = m_selectImageNameStr;
    picture.confirmsSave = false;
    picture.view = view();
    StandardShare::perform(ShareTypeSaveToAlbum, picture);
}

void NewViewController::sendPictureAction()
{
    LogRequestModel::postJsonLogWithAction(LogAction::new_pic_send, m_sendImageUrl);
    LogRequestModel::postJsonLogWithAction(LogAction::emotion_send_new, m_sendImageUrl);
    if (m_sendView->isShown())
        m_sendView->slide(false);
    if (!m_sendImage || m_selectImageNameStr.empty())
        return;
    LocalSaveModelPicModel row;
    row.imageName = m_selectImageNameStr;
    row.imageUrl = newPictureAddress(m_sendImageUrl);
    SQLiteManager::shareSQLiteManager().updateNearBy(row);
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    StandardShare::Picture picture;
    picture.image = m_sendImage;
    picture.cacheKey = row.imageUrl;
    picture.eventMessage = m_selectImageNameStr;
    picture.confirmsSave = true;
    picture.view = view();
    m_shareHandler = StandardShare::present(StandardShare::handler(std::move(picture)));
}

void NewViewController::sendPictureHideAction() { m_sendView->slide(false); }

void NewViewController::longGestureActionWithCell(NewPictureCollectionViewCell& cell)
{
    auto model = cell.picModel();
    auto* stack = navigationController();
    if (!model || !stack)
        return;
    kit::ImagePtr picture = cell.picImgView()->image();
    // The viewer is told whether the picture can still be made a favourite, which needs the
    // picture's key: known already, or worked out on the worker pool, the viewer opening then.
    const std::uint64_t press = ++m_longPressCount;
    if (!picture) {
        openViewer(model, nullptr, {});
        return;
    }
    if (auto key = PictureKey::knownKey(picture, ".gif")) {
        openViewer(model, picture, *key);
        return;
    }
    std::weak_ptr<NewViewController> weak = kit::weakFrom(this);
    std::weak_ptr<kit::ViewController> top = stack->topViewController();
    PictureKey::makeAsync(picture, ".gif", [weak, top, model, picture, press](const std::string& key) {
        auto self = weak.lock();
        // Dropped after a later press, and when the user has gone elsewhere meanwhile.
        if (!self || press != self->m_longPressCount || !self->navigationController()
            || self->navigationController()->topViewController() != top.lock())
            return;
        self->openViewer(model, picture, key);
    });
}

void NewViewController::openViewer(const std::shared_ptr<NewPictureModel>& model, const kit::ImagePtr& picture, const std::string& key)
{
    auto* stack = navigationController();
    if (!stack)
        return;
    // The viewer pages through the whole list and fetches further "news/" pages itself.
    auto preview = std::make_shared<PreviewViewController>();
    preview->img = picture;
    preview->imageNameUrl = model->url;
    preview->isFromLocal = false;
    preview->isReport = false;
    bool listed = false;
    const DataList& list = *m_newPictureCollectionView->dataList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto item = dataListItem<NewPictureModel>(list, i);
        if (!item)
            continue;
        if (item == model) {
            preview->index = preview->dataList->size();
            listed = true;
        }
        preview->dataList->push_back(item);
    }
    if (!listed)
        return; // a refresh replaced the list while the key was worked out
    preview->isFromPicArray = true;
    preview->lastId = m_lastId;
    preview->isFavorite = picture && !SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(key);
    stack->pushViewController(preview, true);
}

} // namespace mirel
