#include "Main/Duel/DuelDetailViewController.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/TextLayout.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationBar.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Kit/UI/Navigation/NavigationItem.h"
#include "Main/Composer/ReplyComposer.h"
#include "Main/Duel/DuelMuteBanner.h"
#include "Main/Duel/DuelPrivilegeWindow.h"
#include "Main/Model/UserInfoModel.h"
#include "Main/Network/LoginModel.h"
#include "Main/Store/PictureKey.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/DuelingDetailModel.h"
#include "Main/Network/FollowThemeHttpManager.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/PostbbsModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Preview/PreviewRows.h"
#include "Main/Share/ShareType.h"
#include "Main/Share/StandardShare.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>

namespace mirel {

namespace {
const kit::Color kThreadGreen = kit::Color::hex(0x41BE73);
// A failed further page says so with the ASCII "!" the rest of this screen's texts keep.
constexpr const char* kThreadServerErrorAscii = "抱歉，服务器出错啦!";
// The banner "从上往下看" stays only when a first page fills the screen.
constexpr std::size_t kThreadBannerRows = 6;
} // namespace

DuelDetailViewController::DuelDetailViewController() = default;

DuelDetailViewController::~DuelDetailViewController()
{
    if (m_titlelabel)
        m_titlelabel->removeFromSuperview();
    if (m_titleShowButton)
        m_titleShowButton->removeFromSuperview();
    if (m_privilegeAlertWindow)
        m_privilegeAlertWindow->setHidden(true);
    deleteMemoryCache();
}

// MARK: Building

void DuelDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(kit::Color::hex(0xF5F5F5));
    m_turn = true;
    m_deleteImageArray.clear();
    initNavView();
    initViews();
    newApiGetNewDuelDetailDataWithPostListId(postListId, m_themeId, true, 0);
    m_duelDetailTableView->addGestureRecognizer(
        std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &DuelDetailViewController::tapClick)));
    initPrivilegeAlertView();
    initBandView();
    initFromUpToDowmView();
    installComposer();
}

void DuelDetailViewController::installComposer()
{
    // What the recent list holds now stays when the user leaves, whatever the composer picks.
    m_recentAtOpen.clear();
    if (auto recent = SQLiteManager::shareSQLiteManager().findAllNearByManager())
        for (const auto& entry : *recent)
            if (entry)
                m_recentAtOpen.insert(entry->imageName);
    m_composer = ReplyComposer::install(kit::sharedFrom(this), ReplyComposer::threadConfiguration());
}

void DuelDetailViewController::initNavView()
{
    const double W = screenWidth();
    m_buttonRight = std::make_shared<kit::Button>(kit::Rect {0, 0, 45, 45});
    m_buttonRight->setImage(kit::Image::named("navbar_zhiding.png"));
    m_buttonRight->setImageEdgeInsets({0, 15, 0, -10});
    m_buttonRight->setBackgroundColor(kit::Color::clear());
    m_buttonRight->setAdjustsImageWhenHighlighted(false);
    m_buttonRight->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &DuelDetailViewController::turnClick));
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(m_buttonRight));

    m_titlelabel = std::make_shared<kit::Label>(kit::Rect {67, 12, W - 134, 20});
    m_titlelabel->setText(duelDetailtitle);
    m_titlelabel->setTextAlignment(kit::TextAlignment::Center);
    m_titlelabel->setTextColor(kit::Color::white());
    m_titlelabel->setFont(kit::Font::boldSystem(17));
    const kit::Rect title = m_titlelabel->frame();
    m_titleShowButton = std::make_shared<kit::Button>(kit::Rect {title.x() + (title.width() - 50) / 2, title.maxY(), 50, 15});
    m_titleShowButton->setImage(kit::Image::named("navbar_zhankai.png"));
    m_titleShowButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &DuelDetailViewController::titleShowButtonClick));
}

void DuelDetailViewController::initViews()
{
    const double W = screenWidth(), H = screenHeight();
    m_duelDetailTableView = std::make_shared<DuelDetailTableView>(kit::Rect {0, 0, W, H - 117}, kit::TableViewStyle::Grouped);
    auto& list = *m_duelDetailTableView;
    list.setDuelDetailTableViewDelegate(kit::weakFrom(this));
    list.setIsPullDownComplete(true);
    list.setIsPullUpComplete(true);
    list.setScrollsToTop(true);
    list.setPullDownBlock(kit::bindWeakDroppingArgs(this, &DuelDetailViewController::pullDown));
    list.setPullUpBlock(kit::bindWeakDroppingArgs(this, &DuelDetailViewController::pullUp));
    list.setLoadingBlock(kit::bindWeakDroppingArgs(this, &DuelDetailViewController::endComposing));
    view()->addSubview(m_duelDetailTableView);

    // The title panel, collapsed above the list until the expand button drops it.
    m_detailTitleLabelBackView = std::make_shared<kit::View>(kit::Rect {0, 0, W, 0});
    m_detailTitleLabelBackView->setBackgroundColor(kit::Color::white());
    m_detailTitleLabelBackView->setUserInteractionEnabled(true);
    m_detailTitleLabel = std::make_shared<kit::Label>();
    m_detailTitleLabel->setText(duelDetailtitle);
    m_detailTitleLabel->setFont(kit::Font::system(15));
    m_detailTitleLabel->setTextColor(kit::Color::hex(0x646464));
    m_detailTitleLabel->setTextAlignment(kit::TextAlignment::Center);
    m_detailTitleLabel->setNumberOfLines(0);
    m_detailTitleLabel->setBackgroundColor(kit::Color::white());
    const double detailHeight = UIUtilTool::calculationTextHeightWithFont(m_detailTitleLabel->font(), duelDetailtitle, W - 30);
    m_detailTitleLabel->setFrame({15, 0, W - 30, detailHeight});
    m_detailTitleLabelBackView->addSubview(m_detailTitleLabel);
    m_bbsTitleLabel = std::make_shared<kit::Label>();
    m_bbsTitleLabel->setFont(kit::Font::system(15));
    m_bbsTitleLabel->setTextColor(kThreadGreen);
    m_bbsTitleLabel->setTextAlignment(kit::TextAlignment::Center);
    m_bbsTitleLabel->setUserInteractionEnabled(true);
    m_bbsTitleLabel->addGestureRecognizer(
        std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &DuelDetailViewController::bbsTapClick)));
    m_bbsTitleLabel->setFrame({15, m_detailTitleLabel->bottom() + 4, 10, 25});
    m_detailTitleLabelBackView->addSubview(m_bbsTitleLabel);
    const double panelHeight = detailHeight + m_bbsTitleLabel->frame().height() + 5;
    m_detailTitleLabelBackView->setFrame({0, -panelHeight, W, panelHeight});
    view()->addSubview(m_detailTitleLabelBackView);
}

void DuelDetailViewController::initFromUpToDowmView()
{
    const double W = screenWidth();
    auto banner = std::make_shared<kit::ImageView>(kit::Image::named("fromto.png"));
    const kit::Rect art = banner->frame();
    banner->setFrame({W - art.width(), 15, art.width(), art.height()});
    banner->setUserInteractionEnabled(true);
    banner->addGestureRecognizer(
        std::make_shared<kit::TapGestureRecognizer>(kit::bindWeakDroppingArgs(this, &DuelDetailViewController::lookDownFromUpDone)));
    auto label = std::make_shared<kit::Label>(kit::Rect {33, 0, 70, art.height()});
    label->setText("从上往下看");
    label->setTextColor(kThreadGreen);
    label->setFont(kit::Font::system(12));
    banner->addSubview(label);
    m_lookDownFromUpView = banner;
    view()->addSubview(m_lookDownFromUpView);
}

void DuelDetailViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The title sits on the tab's shared bar only while this screen shows.
    if (auto* nav = navigationController()) {
        nav->navigationBar().addSubview(m_titlelabel);
        nav->navigationBar().addSubview(m_titleShowButton);
    }
}

void DuelDetailViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    m_titlelabel->removeFromSuperview();
    m_titleShowButton->removeFromSuperview();
}

// MARK: Pages

void DuelDetailViewController::newApiGetNewDuelDetailDataWithPostListId(std::int64_t, std::int64_t withThemeId, bool withTurn,
    std::int64_t withLastId)
{
    const PagedLoad::Token token = m_load.startFirstPage();
    std::weak_ptr<DuelDetailViewController> weak = kit::weakFrom(this);
    // The thread asked for is always this screen's own.
    DuelingDetailModel::newApiGetDuelingDetailResultWithPostListId(postListId, withLastId, withThemeId, withTurn,
        [weak, token, withTurn](bool success, const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t cursor,
            const ReplyResult& result, std::int64_t owner) {
            if (auto self = weak.lock())
                self->handleFirstPage(token, withTurn, success, rows, cursor, result, owner);
        });
}

void DuelDetailViewController::newApiGetMoreDuelDetailDataWithPostListId(std::int64_t, std::int64_t withThemeId, bool withTurn,
    std::int64_t withLastId)
{
    auto token = m_load.startFurtherPage();
    if (!token)
        return; // a first page or another page is out; its answer re-arms the pulls
    std::weak_ptr<DuelDetailViewController> weak = kit::weakFrom(this);
    DuelingDetailModel::newApiGetDuelingDetailResultWithPostListId(postListId, withLastId, withThemeId, withTurn,
        [weak, token = *token, withTurn](bool success, const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t cursor,
            const ReplyResult& result, std::int64_t owner) {
            if (auto self = weak.lock())
                self->handleFurtherPage(token, withTurn, success, rows, cursor, result, owner);
        });
}

void DuelDetailViewController::loadNewDuelDetailData(bool turn)
{
    newApiGetNewDuelDetailDataWithPostListId(postListId, m_themeId, turn, m_lastId);
}

void DuelDetailViewController::loadMoreDuelDetailData(bool turn)
{
    if (m_lastId < 0) {
        // The last page is in: the end of the list shows, with nothing more to ask.
        showEndOfList();
        return;
    }
    newApiGetMoreDuelDetailDataWithPostListId(postListId, m_themeId, turn, m_lastId);
}

void DuelDetailViewController::reloadFirstPage()
{
    m_lastId = 0;
    loadNewDuelDetailData(m_turn);
}

void DuelDetailViewController::pullDown()
{
    auto& list = *m_duelDetailTableView;
    list.setIsMore(true);
    if (!list.isPullDownComplete())
        return;
    if (m_turn) {
        // Older replies go in front of the newest page.
        if (m_lastId >= 0 && m_load.isLoading()) {
            list.doneLoadingTableViewData();
            return;
        }
        list.setIsPullDownComplete(false);
        loadMoreDuelDetailData(true);
    } else {
        list.setIsPullDownComplete(false);
        reloadFirstPage();
    }
}

void DuelDetailViewController::pullUp()
{
    auto& list = *m_duelDetailTableView;
    list.setIsMore(true);
    if (!list.isPullUpComplete())
        return;
    if (m_turn) {
        list.setIsPullUpComplete(false);
        reloadFirstPage();
    } else {
        if (m_lastId >= 0 && m_load.isLoading())
            return;
        list.setIsPullUpComplete(false);
        loadMoreDuelDetailData(false);
    }
}

void DuelDetailViewController::releaseGuards()
{
    m_duelDetailTableView->setIsPullDownComplete(true);
    m_duelDetailTableView->setIsPullUpComplete(true);
}

void DuelDetailViewController::showEndOfList()
{
    auto& list = *m_duelDetailTableView;
    releaseGuards();
    list.reloadData();
    list.setIsMore(false);
    list.showNoMoreContent();
    list.doneLoadingTableViewData();
}

void DuelDetailViewController::applyThreadFields(const kit::Json& reply)
{
    m_themeTitle = kit::readText(reply, "theme_title");
    m_themeId = kit::readInt64(reply, "theme_id");
    m_themeCover = kit::readText(reply, "theme_cover");
    m_leftTime = kit::readInt64(reply, "left_time");
    m_baned = kit::readInt64(reply, "baned");
    updateDetailTitleLabelBackView();
    // The banner follows every first page: a mute that has ended takes it away again.
    m_bandView->setHidden(m_baned != 1);
    if (m_baned == 1)
        updateJinyanLable();
}

void DuelDetailViewController::handleFirstPage(PagedLoad::Token token, bool turn, bool success,
    const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t cursor, const ReplyResult& result, std::int64_t owner)
{
    if (!m_load.end(token))
        return; // a later first page has started
    auto& list = *m_duelDetailTableView;
    if (!success) {
        list.doneLoadingTableViewData();
        list.setIsMore(false);
        list.showNoMoreContent();
        releaseGuards();
        // Only a thread that has never shown and that the server answered for is gone: a
        // network failure, or a failed reload of a thread already shown, keeps the screen.
        if (!ReplyReader::isError(result) && !m_firstClick) {
            if (hintBlock)
                hintBlock();
            if (auto* nav = navigationController(); nav && nav->topViewController().get() == this)
                nav->popViewControllerAnimated(true);
            return;
        }
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, offlineText), 1.0, *view());
        return;
    }
    const kit::Json& reply = ReplyReader::replyOf(result);
    applyThreadFields(reply);

    list.originalPosterId = kit::readInt64(kit::readObject(reply, "owner_info"), "id");
    m_lastId = cursor;
    m_ownerId = owner;
    releaseGuards();
    list.setIsMore(false);
    m_ownReplyRows.clear(); // the page holds the server's copy of the own replies
    list.dataList()->clear();
    if (rows)
        list.dataList()->assign(rows->begin(), rows->end());
    list.topicId = postListId;
    list.reloadData();
    const std::size_t count = list.dataList()->size();
    if (count == 0) {
        list.setIsMore(false);
        list.showNoMoreContent();
    }
    list.doneLoadingTableViewData();
    if (count > 0)
        list.scrollToRowAtIndexPath(kit::IndexPath::forRow(turn ? count - 1 : 0, 0), kit::TableViewScrollPosition::Bottom, false);
    if (!m_firstClick) {
        m_firstClick = true;
        m_lookDownFromUpView->setHidden(count < kThreadBannerRows);
    }
    if (cursor == -1) {
        list.setIsMore(false);
        list.stopLoading();
    }
}

void DuelDetailViewController::handleFurtherPage(PagedLoad::Token token, bool turn, bool success,
    const std::optional<ModelList<DuelDetailComListModel>>& rows, std::int64_t cursor, const ReplyResult& result, std::int64_t owner)
{
    if (!m_load.end(token))
        return; // the list was replaced meanwhile
    auto& list = *m_duelDetailTableView;
    // Whatever the outcome, both pulls work again and the header stops.
    releaseGuards();
    list.doneLoadingTableViewData();
    if (!success) {
        list.stopLoading();
        UIUtilTool::showHUD(ReplyReader::failureMessage(result, offlineText, kThreadServerErrorAscii), 1.0, *view());
        return;
    }
    m_lastId = cursor;
    m_ownerId = owner;
    list.setIsMore(true);
    list.topicId = postListId;
    const std::size_t added = rows ? rows->size() : 0;
    if (turn) {
        if (added > 0) {
            list.dataList()->insert(list.dataList()->begin(), rows->begin(), rows->end());
            list.reloadData();
            // The reader stays where they were: the last older row ends at the top.
            list.scrollToRowAtIndexPath(kit::IndexPath::forRow(added - 1, 0), kit::TableViewScrollPosition::Top, false);
        }
    } else if (added > 0 && !m_ownReplyRows.empty()) {
        // The own replies stood at the end of what was loaded, ahead of rows still to come:
        // they now come from the server in their own place.
        auto& data = *list.dataList();
        std::erase_if(data, [&](const std::any& item) {
            auto* row = std::any_cast<std::shared_ptr<DuelDetailComListModel>>(&item);
            return row && std::ranges::find(m_ownReplyRows, *row) != m_ownReplyRows.end();
        });
        m_ownReplyRows.clear();
        data.insert(data.end(), rows->begin(), rows->end());
        list.reloadData();
    } else if (added > 0) {
        const std::size_t first = list.dataList()->size();
        list.dataList()->insert(list.dataList()->end(), rows->begin(), rows->end());
        std::vector<kit::IndexPath> paths;
        for (std::size_t i = 0; i < added; ++i)
            paths.push_back(kit::IndexPath::forRow(first + i, 0));
        list.beginUpdates();
        list.insertRowsAtIndexPaths(paths, kit::TableViewRowAnimation::Fade);
        list.endUpdates();
    }
    list.stopLoading();
}

// MARK: Order

void DuelDetailViewController::setOrder(bool turn)
{
    m_turn = turn;
    m_lastId = 0;
    m_buttonRight->setSelected(!turn);
    m_buttonRight->setImage(kit::Image::named(turn ? "navbar_zhiding.png" : "navbar_zhidi.png"));
}

void DuelDetailViewController::turnClick()
{
    auto& list = *m_duelDetailTableView;
    const std::size_t count = list.dataList()->size();
    const bool toNewestFirst = m_buttonRight->isSelected();
    if (count > 0)
        list.scrollToRowAtIndexPath(kit::IndexPath::forRow(toNewestFirst ? 0 : count - 1, 0), kit::TableViewScrollPosition::Bottom, false);
    setOrder(toNewestFirst);
    loadNewDuelDetailData(m_turn);
    endComposing();
}

void DuelDetailViewController::lookDownFromUpDone()
{
    m_lookDownFromUpView->setHidden(true);
    setOrder(false);
    loadNewDuelDetailData(false);
}

// MARK: Title panel and theme link

void DuelDetailViewController::updateDetailTitleLabelBackView()
{
    const double W = screenWidth();
    const double detailHeight = UIUtilTool::calculationTextHeightWithFont(m_detailTitleLabel->font(), duelDetailtitle, W - 30);
    m_detailTitleLabel->setFrame({15, 10, W - 30, detailHeight});
    double themeHeight = 0;
    if (m_themeTitle == commonBoardTitle) {
        m_bbsTitleLabel->setText("");
        m_bbsTitleLabel->setFrame({15, m_detailTitleLabel->bottom() + 8, 0, 0});
    } else {
        const std::string text = "#" + m_themeTitle + "#";
        m_bbsTitleLabel->setText(text);
        const double width = UIUtilTool::calculationTextSizeWithFont(m_bbsTitleLabel->font(), text).width;
        themeHeight = 15;
        m_bbsTitleLabel->setFrame({(W - width) / 2, m_detailTitleLabel->bottom() + 8, width, themeHeight});
    }
    const double panelHeight = detailHeight + themeHeight + 28;
    if (m_themeTitle == commonBoardTitle)
        m_detailTitleLabel->setFrame({15, (panelHeight - detailHeight) / 2, W - 30, detailHeight});
    m_detailTitleLabelBackView->setFrame({0, -panelHeight, W, panelHeight});
    if (m_privilegeAlertWindow)
        m_privilegeAlertWindow->setTheme(m_themeTitle, m_themeCover);
}

void DuelDetailViewController::titleShowButtonClick()
{
    auto& button = *m_titleShowButton;
    auto& panel = *m_detailTitleLabelBackView;
    if (!button.isSelected()) {
        button.setSelected(true);
        LogRequestModel::postJsonLogWithAction(LogAction::bbs_title_detai, "");
        button.setImage(kit::Image::named("navbar_shouqi.png"));
        kit::View::animate(0.3, [&] { panel.setFrame({0, 0, panel.frame().width(), panel.frame().height()}); });
    } else {
        button.setSelected(false);
        button.setImage(kit::Image::named("navbar_zhankai.png"));
        kit::View::animate(0.3, [&] { panel.setFrame({0, -panel.frame().height(), panel.frame().width(), panel.frame().height()}); });
    }
}

void DuelDetailViewController::bbsTapClick()
{
    LogRequestModel::postJsonLogWithAction(LogAction::bbs_theme_tag, "BorvikMirel");
    // The square has no theme page of its own; a thread without a theme (id 0) has nothing to open.
    if (m_themeTitle == squareThemeTitle || m_themeId <= 0)
        return;
    if (auto* nav = navigationController())
        openThemePage(*nav, m_themeId, m_themeTitle);
}

void DuelDetailViewController::tapClick() { endComposing(); }

void DuelDetailViewController::clickContentViewTapWithCell() { endComposing(); }

void DuelDetailViewController::endComposing()
{
    if (m_composer)
        m_composer->closeKeyboards();
}

// MARK: Mute banner and privilege window

void DuelDetailViewController::initBandView()
{
    m_bandView = std::make_shared<DuelMuteBanner>(screenWidth(), screenHeight() - 117);
    view()->addSubview(m_bandView);
}

void DuelDetailViewController::updateJinyanLable() { m_bandView->updateJinyanLable(m_leftTime); }

void DuelDetailViewController::initPrivilegeAlertView()
{
    m_privilegeAlertWindow = std::make_shared<DuelPrivilegeWindow>();
    m_privilegeAlertWindow->onFollow = kit::bindWeak(this, &DuelDetailViewController::followButtonClick);
    m_privilegeAlertWindow->onDecline = kit::bindWeak(this, &DuelDetailViewController::noFollowButtonClick);
    m_privilegeAlertWindow->onMaskTap = kit::bindWeak(this, &DuelDetailViewController::alertWindowTapClick);
}

void DuelDetailViewController::showPrivilegeWindow(std::function<void()> afterFollow)
{
    m_afterFollow = std::move(afterFollow);
    m_privilegeAlertWindow->setHidden(false);
}

void DuelDetailViewController::followButtonClick()
{
    std::weak_ptr<DuelDetailViewController> weak = kit::weakFrom(this);
    FollowThemeHttpManager::followThemeDoneWithThemeID(m_themeId, [weak](bool success, const kit::Json& reply) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!success) {
            // The window stays, so the user can try again or decline.
            UIUtilTool::showHUD(ReplyReader::refusalMessageOr(reply, "抱歉，服务器出错啦！"), 1.0, *self->view());
            return;
        }
        self->m_privilegeAlertWindow->setHidden(true);
        if (auto resend = self->m_afterFollow)
            resend();
    });
}

void DuelDetailViewController::noFollowButtonClick() { m_privilegeAlertWindow->setHidden(true); }

void DuelDetailViewController::alertWindowTapClick() { m_privilegeAlertWindow->setHidden(true); }

// MARK: Picture actions

std::string DuelDetailViewController::loadedAddress(const DuelDetailComListModel& row)
{
    return row.emotionStringMemoryCache.empty() ? pictureAddress(row.emotionString) : row.emotionStringMemoryCache;
}

void DuelDetailViewController::collectButtonDone(const kit::ImagePtr& image, DuelDetailTableViewCell& cell)
{
    auto row = cell.duelDetailComModel();
    if (!image || !row)
        return;
    std::weak_ptr<DuelDetailViewController> weak = kit::weakFrom(this);
    PictureKey::makeAsync(image, ".gif", [weak, image, row](const std::string& key) {
        auto self = weak.lock();
        if (!self || key.empty())
            return;
        LocalSaveModelPicModel entry;
        entry.imageName = key;
        entry.imageUrl = loadedAddress(*row);
        auto& store = SQLiteManager::shareSQLiteManager();
        store.updateNearBy(entry);
        store.updateMyFavoriteManager(entry);
        kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
        // An animation goes to the album as its cached file (all its frames), else the picture;
        // a failed save says so.
        StandardShare::Picture picture;
        picture.image = image;
        picture.cacheKey = entry.imageUrl;
        picture.eventMessage = row->emotionString;
        picture.confirmsSave = false;
        picture.view = self->view();
        StandardShare::perform(ShareTypeSaveToAlbum, picture);
    });
}

void DuelDetailViewController::sendButtonDone(const kit::ImagePtr& image, const std::optional<std::string>&, const std::string& withImageUrl,
    DuelDetailTableViewCell& cell)
{
    auto row = cell.duelDetailComModel();
    if (!image || !row || withImageUrl.empty())
        return;
    LocalSaveModelPicModel entry;
    entry.imageName = withImageUrl;
    entry.imageUrl = loadedAddress(*row);
    SQLiteManager::shareSQLiteManager().updateNearBy(entry);
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    StandardShare::Picture picture;
    picture.image = image;
    picture.cacheKey = entry.imageUrl;
    picture.eventMessage = withImageUrl;
    picture.confirmsSave = true;
    picture.view = view();
    m_shareHandler = StandardShare::present(StandardShare::handler(std::move(picture)));
}

void DuelDetailViewController::longGestureAction(DuelDetailTableViewCell& cell)
{
    auto pressed = cell.duelDetailComModel();
    auto* stack = navigationController();
    if (!pressed || !stack)
        return;
    endComposing();
    auto viewer = std::make_shared<PreviewViewController>();
    viewer->img = cell.arrivedPicture();
    viewer->imageNameUrl = loadedAddress(*pressed);
    viewer->delegate = kit::weakFrom(this);
    viewer->isFavorite = !cell.isCollected();
    viewer->userId = pressed->ownerId;
    viewer->userName = pressed->name;
    viewer->topicId = cell.topicId;
    viewer->isFromLocal = false;
    viewer->isReport = true;
    viewer->themeId = m_themeId;
    viewer->turn = m_turn;
    const DataList& rows = *m_duelDetailTableView->dataList();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto row = dataListItem<DuelDetailComListModel>(rows, i);
        if (!row || row->emotionString.empty())
            continue; // text rows are not pages of the viewer
        if (row == pressed)
            viewer->index = viewer->dataList->size();
        viewer->dataList->push_back(row);
    }
    viewer->postListId = postListId;
    viewer->lastId = m_lastId;
    stack->pushViewController(viewer, true);
}

void DuelDetailViewController::popBackAction() { reloadFirstPage(); }

void DuelDetailViewController::tapBanUserActionWithCell(DuelDetailTableViewCell& cell)
{
    auto row = cell.duelDetailComModel();
    if (!row)
        return;
    const std::int64_t author = row->ownerId;
    const bool isStarter = author == m_duelDetailTableView->originalPosterId;
    std::weak_ptr<DuelDetailViewController> weak = kit::weakFrom(this);
    std::weak_ptr<kit::View> menu = cell.popView();
    PostbbsModel::postScreenUserwithUserId(author, [weak, isStarter, menu](bool success, const ReplyResult&) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!success) {
            UIUtilTool::showHUD("屏蔽用户失败！", 1.0, *self->view());
            return;
        }
        const char* text = isStarter ? "你已经屏蔽了楼主，本帖子以及他发的其他内容都会被屏蔽。" : "屏蔽用户成功！";
        UIUtilTool::showHUDdetailsLabel(text, 1.0, *self->view(), [weak](bool) {
            if (auto screen = weak.lock())
                screen->reloadFirstPage();
        });
        if (auto open = menu.lock())
            open->setHidden(true);
    });
}

// MARK: Composer seam

void DuelDetailViewController::appendOwnReplyRows(const ModelList<DuelDetailComListModel>& rows)
{
    auto& list = *m_duelDetailTableView;
    list.dataList()->insert(list.dataList()->end(), rows.begin(), rows.end());
    m_ownReplyRows.insert(m_ownReplyRows.end(), rows.begin(), rows.end());
    list.reloadData();
    if (const std::size_t count = list.dataList()->size())
        list.scrollToRowAtIndexPath(kit::IndexPath::forRow(count - 1, 0), kit::TableViewScrollPosition::Bottom, true);
}

std::shared_ptr<kit::View> DuelDetailViewController::composerReplyList() { return m_duelDetailTableView; }

std::shared_ptr<kit::View> DuelDetailViewController::composerBarCover() { return m_bandView; }

void DuelDetailViewController::composerDidPostReply(const ComposerOwnReply& reply)
{
    // The own rows carry the signed-in user as their author, so the starter's mark and the
    // block menu read them as they read the server's rows.
    const auto& user = LoginModel::shareLoginModel().userInfoModel;
    const std::int64_t author = user ? user->userInfoModelId : 0;
    auto row = [&](const std::string& content, const std::string& picture) {
        auto model = std::make_shared<DuelDetailComListModel>();
        model->ownerId = author;
        model->name = reply.name;
        model->avatar = reply.avatar;
        model->publishTime = reply.publishTime;
        model->content = content;
        model->emotionString = picture;
        return model;
    };
    ModelList<DuelDetailComListModel> rows;
    if (reply.pictures.empty()) {
        rows.push_back(row(reply.content, ""));
    } else {
        // The picture rows carry no text: the thread shows a picture reply as its pictures.
        for (const auto& picture : reply.pictures)
            rows.push_back(row("", picture));
        keepAlbumPicksInRecentList();
    }
    appendOwnReplyRows(rows);
}

bool DuelDetailViewController::composerHandlesRefusal(const kit::Json& reply)
{
    if (replyMessage(reply) != "not_follow_this_theme")
        return false;
    std::weak_ptr<ReplyComposer> composer = m_composer;
    showPrivilegeWindow([composer] {
        if (auto c = composer.lock())
            c->sendAfterFollow();
    });
    return true;
}

void DuelDetailViewController::takeComposerAlbumPicks()
{
    if (!m_composer || !m_composer->isDelete())
        return;
    for (const auto& entry : m_composer->deleteImageArray()) {
        if (m_recentAtOpen.contains(entry.imageName))
            continue;
        if (std::ranges::none_of(m_deleteImageArray, [&](const LocalSaveModelPicModel& kept) { return kept.imageName == entry.imageName; }))
            m_deleteImageArray.push_back(entry);
    }
    m_isDelete = true;
}

// MARK: Leaving

void DuelDetailViewController::backAction()
{
    takeComposerAlbumPicks();
    if (m_isDelete && !m_deleteImageArray.empty()) {
        auto& store = SQLiteManager::shareSQLiteManager();
        for (const auto& entry : m_deleteImageArray)
            store.deleteNearByRowManager(entry);
        m_deleteImageArray.clear();
        kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    }
    BaseViewController::backAction();
}

void DuelDetailViewController::deleteMemoryCache()
{
    if (!m_duelDetailTableView)
        return;
    // The memory copies of this thread's pictures go with it; their disk copies stay.
    auto& cache = kit::ImageCache::shared();
    for (const auto& item : *m_duelDetailTableView->dataList()) {
        auto* row = std::any_cast<std::shared_ptr<DuelDetailComListModel>>(&item);
        if (!row || !*row)
            continue;
        if (!(*row)->avatarMemoryCache.empty())
            cache.removeImageFromMemory(kit::ImageCache::keyForUrl((*row)->avatarMemoryCache));
        if (!(*row)->emotionStringMemoryCache.empty())
            cache.removeImageFromMemory(kit::ImageCache::keyForUrl((*row)->emotionStringMemoryCache));
    }
}

} // namespace mirel
