#include "Main/Preview/PreviewViewController.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Controls/TapGestureRecognizer.h"
#include "Kit/UI/Navigation/BarButtonItem.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Foundation/Registry.h"
#include "Main/Make/ImageEditViewController.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Network/PostbbsModel.h"
#include "Main/Network/ReplyReader.h"
#include "Main/Share/CollectPicture.h"
#include "Main/Share/StandardShare.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace mirel {

namespace {

constexpr const char* kServerError = PreviewPageLoader::serverErrorText;
// Pictures from elsewhere are filed under keys with this ending.
constexpr const char* kKeyEnding = ".gif";
// Lets the pager's menu-hiding tap recognise alongside the pages' double taps.
class RecogniseTogether : public kit::GestureRecognizerDelegate {
public:
    bool shouldRecognizeSimultaneously(kit::GestureRecognizer&, kit::GestureRecognizer&) override { return true; }
};

} // namespace

PreviewViewController::Source PreviewViewController::source() const
{
    if (isFromPicArray)
        return isFromThemeWall ? Source::Wall : Source::Feed;
    if (isFromLocal)
        return Source::Local;
    if (isfromWhere == 3)
        return Source::Discussion;
    if (isfromWhere == 2)
        return Source::PictureRequest;
    return Source::Duel;
}

// The new-pictures feed and a theme's wall hold pictures by their path, not by a thread's reply.
bool PreviewViewController::isPictureFeed() const
{
    return source() == Source::Feed || source() == Source::Wall;
}

// MARK: Building

void PreviewViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    view()->setBackgroundColor(rgbaColor(245, 245, 245, 1));
    // The viewer lets pictures of pages out of sight go: on rows of its own, so the opener's
    // rows (a grid still on screen underneath) keep theirs.
    dataList = std::make_shared<PreviewList>(PreviewRows::ownCopies(*dataList));
    // The opener's file belongs to the opener's row (never to another row an index clamped to).
    if (!pictureFile.empty() && index < dataList->size()) {
        kit::PictureFile given = pictureFile;
        given.address = PreviewRows::loadAddress((*dataList)[index]);
        m_keptFiles[given.address] = std::move(given);
    }
    initPages();
    initNavView();
    initSubview();
    initHorizontalTableView();
}

void PreviewViewController::initPages()
{
    PreviewPageLoader::Origin origin {.source = source(), .topicId = topicId, .themeId = themeId, .postListId = postListId,
        .timeOrHot = timeOrHot, .turn = turn};
    m_pages = std::make_shared<PreviewPageLoader>(origin, lastId);
    m_pages->onRows = kit::bindWeak(this, &PreviewViewController::pageArrived);
    m_pages->onMessage = kit::bindWeak(this, &PreviewViewController::pageMessage);
}

void PreviewViewController::initNavView()
{
    if (!isReport)
        return;
    moreButton = std::make_shared<kit::Button>(kit::Rect {0, 0, 37, 44});
    moreButton->setImage(kit::Image::named("datu_more.png"));
    moreButton->setImageEdgeInsets({0, 0, 0, -5});
    moreButton->addTarget(this, kit::TouchUpInside, kit::bindWeakDroppingArgs(this, &PreviewViewController::showPopAction));
    navigationItem()->setRightBarButtonItem(kit::BarButtonItem::withCustomView(moreButton));
}

void PreviewViewController::initSubview()
{
    bottomBgView = PreviewActionBar::make(screenWidth(), screenHeight() - 184);
    bottomBgView->onAction = kit::bindWeak(this, &PreviewViewController::barAction);
    auto& bar = *bottomBgView;
    std::tie(sendButton, favoriteButton, saveButton, editButton) = std::tie(bar.sendButton, bar.favoriteButton, bar.saveButton, bar.editButton);
    std::tie(sendLabel, favoriteLabel, saveLabel, editLabel) = std::tie(bar.sendLabel, bar.favoriteLabel, bar.saveLabel, bar.editLabel);
    view()->addSubview(bottomBgView);
}

void PreviewViewController::initHorizontalTableView()
{
    horizontalTableView = HorizontalTableView::make({0, 0, screenWidth(), screenHeight() - 184});
    horizontalTableView->dataList = dataList;
    horizontalTableView->isFromPicArray = isFromPicArray;
    horizontalTableView->isFromLocal = isFromLocal;
    horizontalTableView->horizontalTableViewDelegate = kit::sharedFrom(this);
    auto tap = std::make_shared<kit::TapGestureRecognizer>();
    tap->addTarget(this, kit::bindWeak(this, [](PreviewViewController& self, kit::GestureRecognizer& g) {
        if (g.state() == kit::GestureState::Ended)
            self.hiddenPopView();
    }));
    m_tapTogether = std::make_shared<RecogniseTogether>();
    tap->setDelegate(m_tapTogether);
    horizontalTableView->addGestureRecognizer(tap);
    view()->addSubview(horizontalTableView);
    horizontalTableView->reloadData();
    showFirstPage();

    // The menu, above the pager.
    popView = PreviewMenuView::make(screenWidth());
    popView->onBlock = kit::bindWeak(this, &PreviewViewController::screenClick);
    popView->onReport = kit::bindWeak(this, &PreviewViewController::reportAction);
    blockRow = popView->blockRow;
    reportRow = popView->reportRow;
    view()->addSubview(popView);
}

void PreviewViewController::showFirstPage()
{
    // The opener's position, clamped to the list; paging rests on it without animation.
    m_current = dataList->empty() ? 0 : std::min(index, dataList->size() - 1);
    horizontalTableView->setContentOffset({0, m_current * screenWidth()}, false);
    const bool openersPage = !dataList->empty() && m_current == index;
    const kit::ImagePtr given = img;
    // The row's own picture, address and key, also when the index was clamped to another row.
    showPage(m_current);
    if (!openersPage)
        return;
    if (!m_hasPicture && given) {
        // The picture the opener's cell showed is shown until the page has loaded its own; the
        // acts wait for the file.
        img = given;
        m_hasPicture = true;
    }
    if (source() != Source::Local) {
        m_isFavourite = !isFavorite;
        m_favouriteFromStore = false;
    }
    refreshActions();
}

void PreviewViewController::refreshActions()
{
    // A page showing a picture can be acted on: the act waits for the file (and its key).
    if (bottomBgView)
        bottomBgView->refresh(canAct(), canAct(), m_isFavourite);
}

void PreviewViewController::barAction(PreviewActionBar::Action action)
{
    hiddenPopView();
    switch (action) {
    case PreviewActionBar::Action::Send: sendButtonDone(); break;
    case PreviewActionBar::Action::Favourite: collectButtonDone(); break;
    case PreviewActionBar::Action::Save: saveAction(); break;
    case PreviewActionBar::Action::Edit: editAction(); break;
    }
}

void PreviewViewController::message(const std::string& text)
{
    if (isViewLoaded())
        UIUtilTool::showHUD(text, 1.0, *view());
}

// MARK: The menu

void PreviewViewController::hiddenPopView()
{
    if (popView)
        popView->setHidden(true);
}

void PreviewViewController::showPopAction()
{
    if (popView)
        popView->toggle();
}

void PreviewViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    stopWaiting();
}

void PreviewViewController::touchesBegan(const kit::TouchSet& touches, const kit::Event& event)
{
    hiddenPopView();
    BaseViewController::touchesBegan(touches, event);
}

// MARK: Paging

void PreviewViewController::showPage(std::size_t page)
{
    // An empty list shows nothing, and every action waits.
    m_favouriteFromStore = true;
    m_current = dataList->empty() ? 0 : std::min(page, dataList->size() - 1);
    const PreviewRow* row = dataList->empty() ? nullptr : &(*dataList)[m_current];
    img = row ? PreviewRows::image(*row) : nullptr;
    m_hasPicture = img != nullptr;
    imageNameUrl = row ? PreviewRows::shownAddress(*row) : std::string();
    // A local row brings its key; other pictures get theirs worked out from their files when an
    // act needs it (one worked out before is taken at once).
    imgName = row && source() == Source::Local ? PreviewRows::identity(*row) : std::string();
    requestFile(row ? PreviewRows::loadAddress(*row) : std::string());
    takeKnownKey();
    m_isFavourite = shownIsFavourite();
    horizontalTableView->releaseFarPictures(m_current);
    keepNearFiles();
    refreshActions();
}

void PreviewViewController::keepNearFiles()
{
    // The files of the pages whose pictures the pager keeps: paging back acts at once, and a key
    // worked out for a file's bytes is found again.
    std::set<std::string> near;
    for (std::size_t i = 0; i < dataList->size(); ++i) {
        std::size_t distance = i > m_current ? i - m_current : m_current - i;
        if (distance <= HorizontalTableView::keptPages)
            near.insert(PreviewRows::loadAddress((*dataList)[i]));
    }
    std::erase_if(m_keptFiles, [&](const auto& entry) { return !near.contains(entry.first); });
}

void PreviewViewController::requestFile(const std::string& address)
{
    if (address == m_fileAddress && (hasFile() || m_fileFetch))
        return; // here, or on its way
    if (address != m_fileAddress) {
        // Another picture: an act waiting for the one before is dropped with it.
        stopWaiting();
        m_file = {};
        m_keyFailed = false;
        m_keyAsked = false;
        m_keyWait.reset(); // the key of a picture paged away from stops, unless another act waits
        if (m_fileFetch)
            m_fileFetch->cancel();
        m_fileFetch.reset();
        m_fileAddress = address;
    }
    m_fileFailed = address.empty();
    if (address.empty())
        return;
    if (auto kept = m_keptFiles.find(address); kept != m_keptFiles.end()) {
        m_file = kept->second;
        m_keyAsked = false;
        return;
    }
    const std::uint64_t fetch = ++m_fileGeneration;
    m_fileFetch = kit::ImageDownloader::shared().fetchFile(address,
        kit::bindWeak(this, [fetch](PreviewViewController& self, const std::expected<kit::PictureFile, std::string>& file) {
            if (fetch == self.m_fileGeneration)
                self.fileArrived(file);
        }));
}

void PreviewViewController::fileArrived(const std::expected<kit::PictureFile, std::string>& file)
{
    m_fileFetch.reset();
    if (file && !file->empty()) {
        m_file = *file;
        m_keyAsked = false;
        m_keptFiles[m_fileAddress] = m_file;
        takeKnownKey();
    } else {
        m_fileFailed = true;
    }
    resumeWaiting();
    refreshActions();
}

bool PreviewViewController::takeKnownKey()
{
    if (source() == Source::Local || !hasFile())
        return false;
    auto known = PictureKey::knownKey(m_file, kKeyEnding);
    if (!known)
        return false;
    imgName = *known;
    m_keyFailed = known->empty();
    return true;
}

void PreviewViewController::requestKey()
{
    // A key costs more than a frame (a decode, a JPEG encode and a digest; a camera photo's takes
    // over half a second): never on the main thread, and only for an act that needs it, never
    // for paging. It is made from the file, never from what the page shows.
    if (source() == Source::Local || !hasFile() || hasKey() || m_keyFailed || takeKnownKey() || m_keyAsked)
        return;
    m_keyAsked = true;
    m_keyWait = PictureKey::makeAsync(m_file, kKeyEnding, kit::bindWeak(this, &PreviewViewController::keyArrived, m_file.bytes));
}

void PreviewViewController::keyArrived(const kit::SharedBytes& bytes, const std::string& key)
{
    if (bytes != m_file.bytes || source() == Source::Local)
        return; // the page moved on meanwhile
    imgName = key;
    m_keyFailed = key.empty();
    // A collect waiting for this key makes it and says what it found: the key may show the
    // picture as a favourite already (collected at another address), which the tap could not know.
    if (m_favouriteFromStore && m_waiting != PreviewActionBar::Action::Favourite)
        m_isFavourite = shownIsFavourite();
    resumeWaiting();
    refreshActions();
}

bool PreviewViewController::readyFor(PreviewActionBar::Action action) const
{
    const bool needsKey = action == PreviewActionBar::Action::Send || action == PreviewActionBar::Action::Favourite;
    return hasFile() && (!needsKey || hasKey());
}

void PreviewViewController::wait(PreviewActionBar::Action action)
{
    m_waiting = action;
    if (!m_waitSign && isViewLoaded()) {
        m_waitSign = kit::ProgressHud::showOn(*view(), true);
        m_waitSign->setRemoveFromSuperViewOnHide(true);
    }
    // A file that failed before is asked for again: the tap is the user's retry.
    if (!hasFile() && !m_fileFetch)
        requestFile(m_fileAddress);
    resumeWaiting();
}

void PreviewViewController::resumeWaiting()
{
    if (!m_waiting)
        return;
    const PreviewActionBar::Action action = *m_waiting;
    const bool needsKey = action == PreviewActionBar::Action::Send || action == PreviewActionBar::Action::Favourite;
    // The act is what asks for the key, once its file is here.
    if (needsKey)
        requestKey();
    if (readyFor(action)) {
        stopWaiting();
        barAction(action);
        return;
    }
    if (m_fileFailed || (hasFile() && needsKey && m_keyFailed)) {
        stopWaiting();
        message(StandardShare::failedText);
    }
}

void PreviewViewController::stopWaiting()
{
    m_waiting.reset();
    if (m_waitSign)
        m_waitSign->hide(true);
    m_waitSign.reset();
}

void PreviewViewController::scrollViewDidEndSwip(HorizontalTableView& pager)
{
    showPage(pager.currentPage());
}

void PreviewViewController::pictureDidArrive(HorizontalTableView&, std::size_t row)
{
    if (row == m_current && !dataList->empty())
        showPage(row);
}

void PreviewViewController::pictureDidFail(HorizontalTableView&, std::size_t row)
{
    if (row != m_current || dataList->empty())
        return;
    // The shown page cannot show its picture: it offers no act (its row holds no picture now),
    // and an act waiting for its file is dropped with the failure said. With no act asked for,
    // the failure picture says it: a message over every such page would stand in the way of the
    // user paging on.
    const bool actWaited = isWaiting();
    stopWaiting();
    showPage(row);
    if (actWaited)
        message(StandardShare::failedText);
}

void PreviewViewController::scrollViewSwipToRight(HorizontalTableView&)
{
    m_pages->pullPastFirst();
    lastId = m_pages->lastId();
}

void PreviewViewController::scrollViewSwipToLeft(HorizontalTableView&)
{
    m_pages->pullPastLast();
    lastId = m_pages->lastId();
}

void PreviewViewController::pageMessage(const std::string& text)
{
    lastId = m_pages->lastId();
    message(text);
}

void PreviewViewController::pageArrived(PreviewPageLoader::Placement placement, PreviewList rows)
{
    lastId = m_pages->lastId();
    auto& pager = *horizontalTableView;
    switch (placement) {
    case PreviewPageLoader::Placement::Replace:
        pager.replaceRows(std::move(rows));
        showPage(pager.currentPage());
        break;
    case PreviewPageLoader::Placement::Append:
        pager.appendRows(PreviewRows::absentFrom(*dataList, std::move(rows)));
        break;
    case PreviewPageLoader::Placement::Front:
        // Newer pictures go in front; the page shown is the last of them, just before the
        // picture the user pulled from.
        if (std::size_t count = pager.insertRowsInFront(PreviewRows::absentFrom(*dataList, std::move(rows))))
            showPage(count - 1);
        break;
    }
}

// MARK: Actions

LocalSaveModelPicModel PreviewViewController::listRow() const
{
    // The shown picture's key (a local row's own): the lists find it again, no second key appears.
    LocalSaveModelPicModel row;
    row.imageName = imgName;
    row.imageUrl = isPictureFeed() ? pictureAddress(imageNameUrl, PictureHosts::PictureHostOnly) : imageNameUrl;
    return row;
}

bool PreviewViewController::shownIsFavourite() const
{
    // A page shows whether it is a favourite before its key is worked out, as a list's line does.
    const std::string address = listRow().imageUrl;
    return (hasKey() || !address.empty()) && SQLiteManager::shareSQLiteManager().isFavouritePicture(imgName, address);
}

bool PreviewViewController::canAct() const
{
    // Only what the page shows: a file that arrived is not enough, since the page may not be
    // able to show it (a header that lies, damaged data), and nothing acts on what it cannot show.
    return m_hasPicture;
}

void PreviewViewController::sendButtonDone()
{
    if (!canAct())
        return;
    if (!readyFor(PreviewActionBar::Action::Send))
        return wait(PreviewActionBar::Action::Send);
    LogRequestModel::postJsonLogWithAction("emotion_send_bigPic", imageNameUrl);
    SQLiteManager::shareSQLiteManager().updateNearBy(listRow());
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    StandardShare::Picture picture;
    picture.file = m_file;
    picture.image = img;
    picture.eventMessage = imageNameUrl;
    picture.confirmsSave = false;
    picture.view = view();
    shareHandler = StandardShare::present(StandardShare::handler(std::move(picture)));
}

void PreviewViewController::collectButtonDone()
{
    if (!canAct() || m_isFavourite)
        return;
    if (!readyFor(PreviewActionBar::Action::Favourite))
        return wait(PreviewActionBar::Action::Favourite);
    LogRequestModel::postJsonLogWithAction("emotion_star_bigPic", imageNameUrl);
    if (auto del = delegate.lock())
        del->didClickFavoriteButtonAction(*favoriteButton);
    // A picture the favourites hold already (posted again at a new address) says so, and its
    // address is kept beside it.
    collectPicture(listRow(), view());
    m_isFavourite = true;
    refreshActions();
}

void PreviewViewController::saveFinished(bool ok)
{
    message(ok ? "保存成功!" : "保存失败");
}

void PreviewViewController::saveAction()
{
    if (!canAct())
        return;
    if (!readyFor(PreviewActionBar::Action::Save))
        return wait(PreviewActionBar::Action::Save);
    LogRequestModel::postJsonLogWithAction("emotion_page_save_to_local", imageNameUrl);
    // The file's bytes as they are: a GIF stays that GIF, a JPEG is not encoded again.
    UIUtilTool::imageDataSaveToPhotoAlbum(std::string(m_file.data()), kit::bindWeak(this, &PreviewViewController::saveFinished));
}

void PreviewViewController::editAction()
{
    if (!canAct())
        return;
    if (!readyFor(PreviewActionBar::Action::Edit))
        return wait(PreviewActionBar::Action::Edit);
    // The editor opens the file (a GIF a frame at a time); the page's picture only shows first.
    auto editor = std::make_shared<ImageEditViewController>();
    editor->pictureFile = m_file;
    editor->fromGif = m_file.isGif();
    // Shown until the editor has read the file on its worker (nothing when the page has none yet).
    editor->editImage = img;
    if (auto* nav = navigationController())
        nav->pushViewController(editor, true);
}

void PreviewViewController::screenClick()
{
    if (isPictureFeed() || source() == Source::Local)
        return;
    PostbbsModel::postScreenEmojiwithEmojiUrl(imageNameUrl, kit::bindWeak(this, [](PreviewViewController& self, bool success, const ReplyResult& result) {
        if (!success)
            return self.message(ReplyReader::failureMessage(result, "屏蔽表情失败：没有网络！", kServerError));
        UIUtilTool::showHUDdetailsLabel("屏蔽成功！", 1.0, *self.view(), kit::bindWeakDroppingArgs(&self, &PreviewViewController::blocked));
    }));
}

void PreviewViewController::blocked()
{
    if (auto del = delegate.lock())
        del->popBackAction();
    if (auto* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void PreviewViewController::reportAction()
{
    PostbbsModel::postReportTopicId(topicId, userId, userName, kit::bindWeak(this, [](PreviewViewController& self, bool success, const ReplyResult& result) {
        self.message(success ? std::string("举报成功！") : ReplyReader::failureMessage(result, "举报用户失败：没有网络！", kServerError));
    }));
}

} // namespace mirel
