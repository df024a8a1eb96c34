#include "Main/Duel/DuelDetailViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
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
#include "Main/Duel/DuelPrivilegeWindow.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/PostbbsModel.h"
#include "Main/Openings/ThemeOpening.h"
#include "Main/Preview/PreviewRows.h"
#include "Main/Share/CollectPicture.h"
#include "Main/Share/ShareType.h"
#include "Main/Share/StandardShare.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace mirel {

namespace {
const kit::Color kThreadGreen = kit::Color::hex(0x41BE73);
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
    initTitlePanel();
}

// The title panel, collapsed above the list until the expand button drops it.
void DuelDetailViewController::initTitlePanel()
{
    const double W = screenWidth();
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
    // Back from the viewer or the favourites page: the rows show what the favourites hold now.
    if (m_duelDetailTableView)
        m_duelDetailTableView->refreshCollected();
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

// MARK: Picture actions

std::string DuelDetailViewController::loadedAddress(const DuelDetailComListModel& row)
{
    return row.emotionStringMemoryCache.empty() ? pictureAddress(row.emotionString) : row.emotionStringMemoryCache;
}

LocalSaveModelPicModel DuelDetailViewController::recordedPicture(const std::string& key, const DuelDetailComListModel& row)
{
    LocalSaveModelPicModel entry;
    entry.imageName = key;
    entry.imageUrl = loadedAddress(row);
    return entry;
}

StandardShare::Picture DuelDetailViewController::sharedPicture(const kit::PictureFile& file, const kit::ImagePtr& shown,
    std::string eventMessage, bool confirmsSave)
{
    StandardShare::Picture picture;
    picture.file = file;
    picture.image = shown;
    picture.eventMessage = std::move(eventMessage);
    picture.confirmsSave = confirmsSave;
    picture.view = view();
    return picture;
}

void DuelDetailViewController::collectButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply,
    const kit::ImagePtr& shown)
{
    if (file.empty() || key.empty())
        return;
    // The album gets the file as it is (a GIF stays that GIF); a failed save says so. A picture
    // the favourites hold already (posted again at a new address) is not saved again.
    const StandardShare::Picture album = sharedPicture(file, shown, reply.emotionString, false);
    collectPicture(recordedPicture(key, reply), view(), &album);
}

void DuelDetailViewController::sendButtonDone(const kit::PictureFile& file, const std::string& key, const DuelDetailComListModel& reply,
    const kit::ImagePtr& shown)
{
    if (file.empty() || key.empty())
        return;
    SQLiteManager::shareSQLiteManager().updateNearBy(recordedPicture(key, reply));
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    m_shareHandler = StandardShare::present(StandardShare::handler(sharedPicture(file, shown, key, true)));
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
    // No file is handed over: the row keeps none, and the viewer fetches it by its address.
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
        UIUtilTool::showHUDdetailsLabel(text, 1.0, *self->view(), kit::bindWeakDroppingArgs(weak, &DuelDetailViewController::reloadFirstPage));
        if (auto open = menu.lock())
            open->setHidden(true);
    });
}

// MARK: Leaving

void DuelDetailViewController::backAction()
{
    takeComposerAlbumPicks();
    // A pick still being stored lands after this: it takes its own rows out then.
    if (m_composer)
        m_composer->leaveTakingPicksOut();
    if (m_isDelete && !m_deleteImageArray.empty()) {
        // Off the main thread in one transaction: a commit per row, each with its syncs, held the
        // way back for tens of milliseconds. The lists reload once the rows are gone.
        kit::dispatchGlobalAsync(kit::QueuePriority::Default, [rows = std::exchange(m_deleteImageArray, {})] {
            if (!SQLiteManager::shareSQLiteManager().deleteNearByRows(rows))
                std::fprintf(stderr, "mirel: the thread's album picks could not be taken out of the recent list\n");
            kit::dispatchMainAsync([] { kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate); });
        });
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
