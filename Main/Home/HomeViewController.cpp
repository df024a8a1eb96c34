#include "Main/Home/HomeViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/Image.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Lists/CollectionViewFlowLayout.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Catalogue/CategoryViewController.h"
#include "Main/Catalogue/DynamicTemplateViewController.h"
#include "Main/Catalogue/HotViewController.h"
#include "Main/Catalogue/NewCategoryViewController.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Foundation/Registry.h"
#include "Main/Make/ImageEditViewController.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Network/ServerReply.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Search/SearchViewController.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <any>
#include <cstdio>

namespace mirel {

HomeViewController::HomeViewController()
{
    // Observed from construction: the duel square may announce a marker before this page's
    // view has ever loaded.
    m_subscriptions.push_back(kit::NotificationCenter::defaultCenter().subscribe(Notifications::newMessageHint,
        [this](const kit::Notification& notification) { newMessageNotification(notification); }));
}

HomeViewController::~HomeViewController() = default;

void HomeViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::rgb255(245, 245, 245));
    m_pageNum = 0;
    initNavViews();
    initSubviews();

    m_subscriptions.push_back(kit::NotificationCenter::defaultCenter().subscribe(Notifications::GetTemplate, kit::bindWeakDroppingArgs(this, &HomeViewController::loadNewTemplete)));
}

void HomeViewController::initNavViews()
{
    // The bar content spans the whole bar (a title view would be squeezed between the bar's
    // margins, leaving the album button outside it); it is shown only while this page is.
    const double W = screenWidth();
    const double b = W - 70;
    m_navHeaderView = std::make_shared<kit::View>(kit::Rect {0, 0, W, 44});
    m_navHeaderView->setBackgroundColor(kit::Color::clear());

    m_albumButton = std::make_shared<kit::Button>(kit::Rect {W - 40, 9.5, 28, 25});
    m_albumButton->setImage(kit::Image::named("main_editor.png"), kit::ControlStateNormal);
    m_albumButton->setAdjustsImageWhenHighlighted(false);
    m_albumButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &HomeViewController::makePictureAction));
    m_navHeaderView->addSubview(m_albumButton);

    auto box = std::make_shared<kit::ImageView>(kit::Rect {15, 7, b, 30});
    if (auto art = kit::Image::named("search_box.png"))
        box->setImage(art->resizable({0, 17, 0, 17}, kit::ResizingMode::Stretch));
    box->setUserInteractionEnabled(true);
    box->addGestureRecognizer(std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &HomeViewController::tapSearchBarAction)));
    m_navHeaderView->addSubview(box);
    auto placeholder = std::make_shared<kit::Label>(kit::Rect {17, 8, b - 52, 14});
    placeholder->setText("点击搜索模板");
    placeholder->setFont(kit::Font::system(14));
    placeholder->setTextColor(kit::Color::hex(0xBBBBBB));
    box->addSubview(placeholder);
    auto separator = std::make_shared<kit::View>(kit::Rect {b - 36, 7, 0.5, 16});
    separator->setBackgroundColor(kit::Color::hex(0xBBBBBB));
    box->addSubview(separator);
    auto icon = std::make_shared<kit::Button>(kit::Rect {b - 36, 0, 36, 30});
    icon->setImage(kit::Image::named("search.png"), kit::ControlStateNormal);
    icon->setUserInteractionEnabled(false);
    box->addSubview(icon);

}

void HomeViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (auto* stack = navigationController(); stack && m_navHeaderView) {
        if (m_navHeaderView->superview() != &stack->navigationBar())
            stack->navigationBar().addSubview(m_navHeaderView);
        m_navHeaderView->setHidden(false);
    }
}

void HomeViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    if (m_navHeaderView)
        m_navHeaderView->setHidden(true);
}

void HomeViewController::initSubviews()
{
    m_templateArrs.clear();
    auto layout = std::make_shared<kit::CollectionViewFlowLayout>();
    layout->sectionInset = {12, 15, 0, 15};
    const double tabPageHeight = screenHeight() - topBarsHeight - tabBarHeight;
    m_homeCollectionView = std::make_shared<HomeCollectionView>(kit::Rect {0, 0, screenWidth(), tabPageHeight}, layout);
    m_homeCollectionView->setEventDelegate(kit::weakFrom(this));
    m_homeCollectionView->setLastTid(m_lastTid);
    view()->addSubview(m_homeCollectionView);
    m_homeCollectionView->setIsPullUpComplete(true);

    // Without a ticket the request would be refused; the sign-in's notification brings it.
    if (LoginModel::storedTicket())
        loadNewTemplateData();

    std::weak_ptr<HomeViewController> weak = kit::weakFrom(this);
    m_homeCollectionView->setPullDownReload(kit::bindWeak(this, &HomeViewController::reloadFromPullDown));
    m_homeCollectionView->setPullUpBlock([weak](BaseCollectionView& grid) {
        auto self = weak.lock();
        // While page 0 is out the list is about to be replaced: a load-more now would ask for a
        // page of the old count, so it waits (its gesture stays armed).
        if (!self || !grid.isPullUpComplete() || self->m_load.isFirstPageOut())
            return;
        self->deleteMemoryCache();
        self->loadMoreTemplateData();
        grid.setIsPullUpComplete(false);
    });
}

void HomeViewController::tapSearchBarAction()
{
    LogRequestModel::postJsonLogWithAction(LogAction::combination_home_search, std::string());
    if (auto* nav = navigationController())
        nav->pushViewController(std::make_shared<SearchViewController>(), true);
}

void HomeViewController::loadNewTemplete() { loadNewTemplateData(); }

void HomeViewController::reloadFromPullDown()
{
    loadNewTemplateData();
    m_homeCollectionView->setIsPullUpComplete(true);
}

void HomeViewController::loadNewTemplateData()
{
    m_pageNum = 0;
    getTemplateNetWorkRequestWithPageNum(0);
}

void HomeViewController::loadMoreTemplateData() { getTemplateNetWorkRequestWithPageNum(m_pageNum); }

void HomeViewController::getTemplateNetWorkRequestWithPageNum(int page)
{
    // A new first page supersedes every reply still out.
    const std::optional<PagedLoad::Token> generation = page == 0 ? m_load.startFirstPage() : m_load.startFurtherPage();
    if (!generation)
        return;
    ReplyReader::requestApi("template/recommend/list/", {{"page", std::int64_t {page}}}, "GET",
        kit::bindWeak(this, &HomeViewController::handleResult, page, *generation), ReplyReader::EmptyReply::AsNull);
}

void HomeViewController::handleResult(int page, PagedLoad::Token token, const ReplyResult& result)
{
    if (!m_load.end(token))
        return; // superseded by a later first page
    auto& grid = *m_homeCollectionView;
    const kit::Json& reply = ReplyReader::replyOf(result);
    const auto rt = replyRt(reply);
    if (ReplyReader::isError(result) || rt == 0) {
        // No connection, or a refusal: the list ends here, with why.
        m_homeCollectionView->endWithNoMoreContent();
        if (isLoginFirstReply(reply)) {
            kit::NotificationCenter::defaultCenter().post(Notifications::loginFirst);
            return;
        }
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, "获取模板内容失败：没有网络！", "抱歉，服务器出错啦!"), 1.0, *view());
        return;
    }
    if (rt != 1) {
        // Not a reply the app understands: the gesture that asked ends and is armed again.
        if (page == 0) {
            grid.doneLoadingTableViewData();
            grid.setIsPullDownComplete(true);
        } else {
            grid.stopLoading();
            grid.setIsPullUpComplete(true);
        }
        return;
    }
    auto templates = readModels<TemplateModel>(reply, "templates");
    if (templates.empty()) {
        m_homeCollectionView->endWithNoMoreContent();
        return;
    }
    m_templateArrs = std::move(templates);
    ++m_pageNum;
    if (page == 0) {
        reLoadTempleteData();
        grid.setIsPullDownComplete(true);
        // Page 0 may have been asked by a load-more (nothing was loaded yet): that gesture is
        // armed again too, or it would wait for a pull-down.
        grid.setIsPullUpComplete(true);
    } else {
        loadTempleteData();
        grid.setIsPullUpComplete(true);
    }
}

void HomeViewController::reLoadTempleteData()
{
    auto& grid = *m_homeCollectionView;
    grid.dataList()->assign(m_templateArrs.begin(), m_templateArrs.end());
    grid.setLastTid(m_lastTid);
    grid.reloadData();
    grid.doneLoadingTableViewData();
}

void HomeViewController::loadTempleteData()
{
    auto& grid = *m_homeCollectionView;
    grid.setIsMore(true);
    grid.dataList()->insert(grid.dataList()->end(), m_templateArrs.begin(), m_templateArrs.end());
    m_memoryCacheArray = m_templateArrs;
    grid.setLastTid(m_lastTid);
    grid.reloadData();
    grid.stopLoading();
}

void HomeViewController::deleteMemoryCache()
{
    for (const auto& model : m_memoryCacheArray)
        kit::ImageCache::shared().removeImageFromMemory(kit::ImageCache::keyForUrl(picBaseURL() + model->thumb));
    m_memoryCacheArray.clear();
}

std::shared_ptr<kit::View> HomeViewController::newestTile() const
{
    auto head = m_homeCollectionView ? m_homeCollectionView->headView() : nullptr;
    return head ? head->viewWithTag(newestTileTag) : nullptr;
}

bool HomeViewController::isNewMessageCircleShown() const
{
    return m_homeCollectionView && m_homeCollectionView->isNewMessageCircleShown();
}

void HomeViewController::newMessageNotification(const kit::Notification& notification)
{
    const auto* marker = std::any_cast<std::int64_t>(&notification.object);
    if (!marker)
        return;
    m_lastTid = *marker;
    if (m_homeCollectionView)
        m_homeCollectionView->setLastTid(m_lastTid);
    if (m_lastTid != AppSettings::integerValue(SettingsKeys::last_tid) && m_homeCollectionView)
        m_homeCollectionView->showNewMessageCircle(true);
}

void HomeViewController::tapViewActionWithTapBgView(kit::View& tapBgView)
{
    auto* nav = navigationController();
    switch (tapBgView.tag()) {
    case HomeCollectionView::firstTileTag: // "分类"
        LogRequestModel::postJsonLogWithAction(LogAction::combination_tab_classify, std::string());
        if (nav)
            nav->pushViewController(std::make_shared<CategoryViewController>(), true);
        return;
    case hotTileTag: // "热门"
        LogRequestModel::postJsonLogWithAction(LogAction::combination_tab_hot, std::string());
        if (nav)
            nav->pushViewController(std::make_shared<HotViewController>(), true);
        return;
    case newestTileTag: // "最新": the newest topic counts as seen
        LogRequestModel::postJsonLogWithAction(LogAction::combination_tab_latest, std::string());
        if (m_homeCollectionView)
            m_homeCollectionView->showNewMessageCircle(false);
        AppSettings::setInteger(SettingsKeys::last_tid, m_lastTid);
        kit::NotificationCenter::defaultCenter().post(Notifications::hiddenNewMessageCircle);
        if (nav)
            nav->pushViewController(std::make_shared<NewCategoryViewController>(), true);
        return;
    case animatedTileTag: // "动态模板" (the same usage event as "最新")
        LogRequestModel::postJsonLogWithAction(LogAction::combination_tab_latest, std::string());
        if (nav)
            nav->pushViewController(std::make_shared<DynamicTemplateViewController>(), true);
        return;
    default:
        return;
    }
}

void HomeViewController::makePictureAction()
{
    // The picker shows the same list the screen keeps, so it opens with nothing chosen.
    m_currentSelectPictures.clear();
    QPImagePickerPresentation presentation;
    presentation.maximumNumberOfPhotosToBeSelected = 1;
    presentation.idFromHome = true; // one tick finishes the choice
    presentation.shouldShowSavedPhotosOnTop = false;
    presentation.shouldChangeStatusBarStyle = true;
    QPImagePickerController::sharedInstance()->present(*this, std::move(presentation),
        kit::bindWeak(this, &HomeViewController::pickerDidFinish),
        kit::bindWeak(this, &HomeViewController::pickerDidFail));
}

void HomeViewController::pickerDidFinish(const std::vector<kit::PhotoAssetPtr>& assets)
{
    for (const auto& asset : assets) {
        const bool known = std::any_of(m_currentSelectPictures.begin(), m_currentSelectPictures.end(),
            [&](const kit::PhotoAssetPtr& chosen) { return kit::sameAsset(chosen, asset); });
        if (asset && !known)
            m_currentSelectPictures.push_back(asset);
    }
    dismissViewControllerAnimated(true, kit::bindWeak(this, &HomeViewController::openEditorsOnSelection));
}

void HomeViewController::pickerDidFail(const std::optional<kit::PhotoLibrary::Error>& error)
{
    // No error: the user cancelled.
    if (!error) {
        m_currentSelectPictures.clear();
        dismissViewControllerAnimated(true);
        return;
    }
    // An album that could not be read: the picker shows why for a moment, then closes; the
    // choice so far stays for the next finish.
    kit::dispatchAfter(0.5, kit::bindWeak(this, [](HomeViewController& self) { self.dismissViewControllerAnimated(true); }));
}

void HomeViewController::openEditorsOnSelection()
{
    // Photos can be large: each file is read and measured off the main thread, its first frame
    // made at the editor's size (a GIF's frames are left in its bytes, which the editor plays
    // and saves a frame at a time); then the editors are pushed in the order the pictures were
    // chosen. A file that cannot be opened so (damaged, or a few bytes declaring a frame larger
    // than any ordinary one) opens no editor and costs no more than its header.
    std::vector<kit::PhotoAssetPtr> assets = m_currentSelectPictures;
    if (assets.empty())
        return;
    const double scale = kit::Screen::main().scale(), side = ImageEditViewController::pictureViewPixels();
    std::weak_ptr<HomeViewController> weak = kit::weakFrom(this);
    kit::dispatchGlobalAsync(kit::QueuePriority::High, [weak, assets = std::move(assets), scale, side] {
        struct Pick {
            kit::PictureFile file;
            ImageEditViewController::OpenedPicture opened;
        };
        auto picks = std::make_shared<std::vector<Pick>>();
        int failures = 0;
        for (const auto& asset : assets) {
            auto bytes = asset->sharedBytes();
            if (!bytes) {
                std::fprintf(stderr, "mirel: a picked picture could not be read: %s\n", bytes.error().c_str());
                ++failures;
                continue;
            }
            kit::PictureFile file {std::move(*bytes), asset->url()};
            auto opened = ImageEditViewController::openPictureFile(file, scale, side);
            if (!opened) {
                std::fprintf(stderr, "mirel: a picked picture could not be opened: %s\n", opened.error().c_str());
                ++failures;
                continue;
            }
            picks->push_back({std::move(file), std::move(*opened)});
        }
        kit::dispatchMainAsync([weak, picks, failures] {
            auto self = weak.lock();
            if (!self)
                return;
            auto* nav = self->navigationController();
            for (auto& pick : *picks) {
                auto editor = std::make_shared<ImageEditViewController>();
                // A picture with several frames is edited as an animation; one frame is a still.
                editor->fromGif = pick.opened.animation.has_value();
                editor->editImage = pick.opened.shown;
                editor->pictureFile = std::move(pick.file);
                editor->openedPicture = std::move(pick.opened);
                if (nav)
                    nav->pushViewController(editor, true);
            }
            if (failures > 0)
                UIUtilTool::showHUD(pickReadFailedText, 1.5, *self->view());
        });
    });
}

} // namespace mirel
