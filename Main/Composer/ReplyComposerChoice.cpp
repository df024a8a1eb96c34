#include "Main/Composer/ReplyComposer.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/UI/Controls/ActivityIndicator.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Controls/Label.h"
#include "Kit/UI/Controls/PageControl.h"
#include "Kit/UI/Lists/ScrollView.h"
#include "Kit/UI/Navigation/ViewController.h"
#include "Kit/UI/Views/Screen.h"
#include "Main/Foundation/Registry.h"
#include "Main/Keyboard/FaceSegment.h"
#include "Main/Picker/QPImagePickerController.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace mirel {

namespace {

std::vector<std::string> composerUrlsNewestFirst(const std::optional<LocalSaveModelPicList>& rows)
{
    std::vector<std::string> urls;
    if (rows)
        for (auto it = rows->rbegin(); it != rows->rend(); ++it)
            urls.push_back((*it)->imageUrl);
    return urls;
}

void composerMarkPages(EmojiFacePages& pages, const std::vector<std::string>& chosen)
{
    for (auto& page : pages)
        for (auto& tile : page)
            if (tile->addLocalPhoto.empty())
                tile->selectViewHide = std::find(chosen.begin(), chosen.end(), tile->imgUrl) == chosen.end();
}

} // namespace

// MARK: Lists

void ReplyComposer::getKeyBoardData()
{
    auto chosen = m_postImageArrays;
    m_keyBoardFaceView->fillFromLocalLists([chosen](const std::string& url) { return std::ranges::find(chosen, url) != chosen.end(); });
    m_pgCtrlKeyBoard->setNumberOfPages(static_cast<int>(m_keyBoardFaceView->dataListNearBy.size()));
}

void ReplyComposer::refreshList(int section)
{
    auto& store = SQLiteManager::shareSQLiteManager();
    auto chosen = m_postImageArrays;
    KeyBoardPages::IsChosen isChosen = [chosen](const std::string& url) { return std::ranges::find(chosen, url) != chosen.end(); };
    auto& table = *m_keyBoardFaceView;
    if (section == 0)
        table.dataListNearBy = KeyBoardPages::recentPages(composerUrlsNewestFirst(store.findAllNearByManager()), isChosen);
    else if (section == 1)
        table.dataListFavorite = KeyBoardPages::listPages(composerUrlsNewestFirst(store.findAllMyFavoriteManager()), isChosen);
    else
        table.dataListMade = KeyBoardPages::listPages(composerUrlsNewestFirst(store.findAllMadeManager()), isChosen);
    table.reloadSections({static_cast<std::size_t>(section)}, kit::TableViewRowAnimation::None);
    // The dots belong to the list on screen: a list refreshed behind it leaves them alone.
    if (m_faceSegment->lastSelectedIndex() == section)
        showPageCount(section);
}

void ReplyComposer::showPageCount(int section)
{
    const auto& table = *m_keyBoardFaceView;
    const auto& pages = section == 0 ? table.dataListNearBy : section == 1 ? table.dataListFavorite : table.dataListMade;
    m_pgCtrlKeyBoard->setNumberOfPages(static_cast<int>(pages.size()));
}

void ReplyComposer::updateKeyBoardNearBy() { refreshList(0); }
void ReplyComposer::updateKeyBoardFavoriteDataList() { refreshList(1); }
void ReplyComposer::updateKeyBoardMadeDataList() { refreshList(2); }

void ReplyComposer::markChoice()
{
    auto& table = *m_keyBoardFaceView;
    composerMarkPages(table.dataListNearBy, m_postImageArrays);
    composerMarkPages(table.dataListFavorite, m_postImageArrays);
    composerMarkPages(table.dataListMade, m_postImageArrays);
    table.reloadData();
}

void ReplyComposer::updateBadge()
{
    const std::size_t n = m_postImageArrays.size();
    m_numLabel->setText(std::to_string(n));
    m_circleImgView->setHidden(n == 0);
}

void ReplyComposer::reloadSelectViewHideDataList()
{
    m_postImageArrays.clear();
    updateSendFaceLabel();
    updateBadge();
    markChoice();
}

// MARK: Choosing

void ReplyComposer::keyBoardFaceViewClick(const std::string& imgUrl, KeyBoardCollectionViewCell&)
{
    if (imgUrl.empty())
        return;
    m_picturesTouchedLast = true;
    auto found = std::ranges::find(m_postImageArrays, imgUrl);
    if (found != m_postImageArrays.end()) {
        m_postImageArrays.erase(found);
    } else if (m_postImageArrays.size() >= maximumPictures) {
        UIUtilTool::showHUD(tooManyPicturesText, 1.0, *m_seekKeyBoard);
        return;
    } else {
        m_postImageArrays.push_back(imgUrl);
    }
    // Every tile showing the picture (it may stand in two lists) follows the choice.
    markChoice();
    updateSendFaceLabel();
    updateBadge();
}

// MARK: Segment and dots

void ReplyComposer::segmentAction()
{
    const int k = m_faceSegment->lastSelectedIndex();
    if (k < 0 || k > 2)
        return;
    const auto section = static_cast<std::size_t>(k);
    m_keyBoardFaceView->reloadSections({section}, kit::TableViewRowAnimation::None);
    m_keyBoardFaceView->scrollToRowAtIndexPath(kit::IndexPath::forRow(0, section), kit::TableViewScrollPosition::Bottom, false);
    m_pgCtrlKeyBoard->setCurrentPage(0);
    showPageCount(k);
}

void ReplyComposer::scroviewDidEndDecelerat(std::int64_t pageIndex, KeyBoardTableView& table)
{
    faceScrollViewCurrentPageIndex(pageIndex, table);
}

void ReplyComposer::faceScrollViewCurrentPageIndex(std::int64_t pageIndex, kit::View& scrollView)
{
    if (scrollView.tag() != keyboardTableTag || pageIndex < 0)
        return;
    // Sections are counted by the rows the keyboard shows: an empty list still shows its note.
    const auto rows = m_keyBoardFaceView->rowCounts();
    const auto page = static_cast<std::size_t>(pageIndex);
    if (page >= rows[0] + rows[1] + rows[2])
        return;
    const int section = m_keyBoardFaceView->sectionForPage(page);
    std::size_t first = 0;
    for (int s = 0; s < section; ++s)
        first += rows[static_cast<std::size_t>(s)];
    m_faceSegment->setCurrentIndex(section);
    showPageCount(section);
    m_pgCtrlKeyBoard->setCurrentPage(static_cast<int>(page - first));
}

void ReplyComposer::scrollViewDidScroll(kit::ScrollView& scrollView)
{
    // Only the panel's own pager moves the segment; no scroll of the composer reaches the
    // screen's reply list.
    if (scrollView.tag() != panelScrollTag)
        return;
    m_faceSegment->setCurrentIndex(static_cast<std::int32_t>(scrollView.contentOffset().x / screenWidth()));
}

// MARK: Album pictures

void ReplyComposer::addLocalPhotoDone()
{
    auto host = m_host.lock();
    if (!host)
        return;
    if (m_preparingPick) {
        // A pick being stored is not replaced half-way; the tap is not lost in silence either.
        UIUtilTool::showHUD(preparingPickText, 1.0, *m_seekKeyBoard);
        return;
    }
    // Every opening configures the shared picker completely, so its result comes back here.
    QPImagePickerPresentation presentation;
    presentation.delegate = std::weak_ptr<QPImagePickerControllerDelegate>(kit::weakFrom(this));
    presentation.maximumNumberOfPhotosToBeSelected = maximumPictures;
    presentation.selection = m_currentSelectPictures;
    presentation.idFromHome = false;
    presentation.shouldShowSavedPhotosOnTop = false;
    presentation.shouldChangeStatusBarStyle = true;
    const bool shown = QPImagePickerController::sharedInstance()->present(host->composerScreen(), std::move(presentation),
        kit::bindWeak(this, &ReplyComposer::pickerDidFinish),
        kit::bindWeak(this, [](ReplyComposer& self, const std::optional<kit::PhotoLibrary::Error>& error) { self.pickerDidFail(!error.has_value()); }));
    if (!shown)
        return;
    // A finished pick replaces the whole choice: it goes now, with its marks, badge and label.
    m_currentSelectPictures.clear();
    reloadSelectViewHideDataList();
}

void ReplyComposer::pickerDidFinish(const std::vector<kit::PhotoAssetPtr>& assets)
{
    // "完成" is the user's last touch of the pictures: the text box touched while the pick is
    // stored makes the reply a text one again, whenever the pick lands.
    m_picturesTouchedLast = true;
    m_selectedPhotos = assets;
    for (const auto& asset : assets) {
        const bool known = std::ranges::any_of(m_currentSelectPictures, [&](const kit::PhotoAssetPtr& a) { return kit::sameAsset(a, asset); });
        if (asset && !known)
            m_currentSelectPictures.push_back(asset);
    }
    auto host = m_host.lock();
    if (!host)
        return;
    host->composerScreen().dismissViewControllerAnimated(true, kit::bindWeak(this, &ReplyComposer::storePickedPictures));
}

void ReplyComposer::pickerDidFail(bool cancelled)
{
    auto host = m_host.lock();
    if (!host)
        return;
    if (cancelled) {
        m_selectedPhotos.clear();
        host->composerScreen().dismissViewControllerAnimated(true);
        return;
    }
    kit::dispatchAfter(0.5, kit::bindWeak(host, [](ReplyComposerHost& h) { h.composerScreen().dismissViewControllerAnimated(true); }));
}

void ReplyComposer::storePickedPictures()
{
    auto assets = m_currentSelectPictures;
    if (assets.empty()) {
        refreshList(0);
        return;
    }
    // Album files can be large: each is read, decoded for its key and let go on the worker pool,
    // one at a time, so a pick holds at most one whole picture; its bytes go to the image cache's
    // disk store and its row into the recent list in one transaction, all off the main thread.
    // Until it lands, the bar shows that the pick is being prepared and a send waits for it.
    const std::uint64_t pick = ++m_pickGeneration;
    showPreparingPick(true);
    auto weak = kit::weakFrom(this);
    // Each picked photo is keyed: a camera photo's key takes seconds, so the pick waits its turn
    // where keys are made and never takes the last worker from the cells.
    PictureKey::dispatchKeyWork([weak, pick, leaving = m_leaving, assets = std::move(assets)]() mutable {
        StoredPick stored = composerStorePick(assets);
        kit::dispatchMainAsync([weak, pick, leaving, stored = std::move(stored)]() mutable {
            // The screen was left while the pick was stored: the recent rows it made go as the
            // screen's other picks went, though nobody is left to choose them.
            if (leaving->takesPicksOut) {
                takeOutCreatedRows(stored);
                return;
            }
            if (auto self = weak.lock())
                self->pickStored(pick, std::move(stored));
        });
    });
}

void ReplyComposer::takeOutCreatedRows(const StoredPick& stored)
{
    std::vector<LocalSaveModelPicModel> rows;
    for (std::size_t i = 0; i < stored.keys.size(); ++i)
        if (stored.created[i])
            rows.push_back({stored.keys[i], stored.keys[i], nullptr});
    if (rows.empty())
        return;
    kit::dispatchGlobalAsync(kit::QueuePriority::Default, [rows = std::move(rows)] {
        if (!SQLiteManager::shareSQLiteManager().deleteNearByRows(rows))
            std::fprintf(stderr, "mirel: a pick that landed after its screen was left could not be taken out of the recent list\n");
        kit::dispatchMainAsync([] { kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate); });
    });
}

void ReplyComposer::leaveTakingPicksOut()
{
    m_leaving->takesPicksOut = true;
    // A send that waits for the pick does not go from a screen that has been left.
    m_sendWhenPrepared = false;
}

ReplyComposer::StoredPick ReplyComposer::composerStorePick(const std::vector<kit::PhotoAssetPtr>& assets)
{
    StoredPick stored;
    for (const auto& asset : assets) {
        auto bytes = asset ? asset->sharedBytes() : std::expected<kit::SharedBytes, std::string>(std::unexpected("no asset"));
        if (!bytes || !*bytes) {
            ++stored.failures;
            continue;
        }
        // Keyed by its first frame alone, measured before it is decoded (an animation's other
        // frames are never read here; a few bytes declaring a frame no ordinary file has are
        // refused at the cost of their header); what is kept, and later sent, is the file.
        const std::string key = PictureKey::make(kit::PictureFile {*bytes, asset->url()}, ".gif");
        if (key.empty()) {
            ++stored.failures;
            continue;
        }
        // Two picks of one picture count once.
        if (std::ranges::find(stored.keys, key) != stored.keys.end())
            continue;
        // The disk store only: a whole photo in the memory store would push out what the lists
        // show, and the keyboard's tiles read the file at their own size.
        kit::ImageCache::shared().storeImage(nullptr, std::vector<std::uint8_t>((*bytes)->begin(), (*bytes)->end()), key);
        stored.keys.push_back(key);
    }
    // The last picked is written first, so the first picked is the newest row: the recent list
    // then shows the pick in the order it was made.
    std::vector<LocalSaveModelPicModel> rows;
    for (auto it = stored.keys.rbegin(); it != stored.keys.rend(); ++it)
        rows.push_back({*it, *it, nullptr});
    if (auto added = SQLiteManager::shareSQLiteManager().addNearByRows(rows)) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            stored.created.push_back((*added)[rows.size() - 1 - i]);
    } else {
        stored.failures += static_cast<int>(stored.keys.size());
        stored.keys.clear();
    }
    return stored;
}

void ReplyComposer::pickStored(std::uint64_t pick, StoredPick stored)
{
    if (pick != m_pickGeneration)
        return; // a later pick replaces this one
    showPreparingPick(false);
    // Only rows this pick created go when the screen is left: a picture the user already had in
    // the recent list stays there.
    for (std::size_t i = 0; i < stored.keys.size(); ++i) {
        if (!stored.created[i])
            continue;
        const auto& key = stored.keys[i];
        if (std::ranges::none_of(m_deleteImageArray, [&](const LocalSaveModelPicModel& row) { return row.imageName == key; }))
            m_deleteImageArray.push_back({key, key, nullptr});
    }
    m_isDelete = m_isDelete || !stored.keys.empty();
    // Once per picture, each on a turn of its own: a screen that reloads its lists for each one
    // does not stack them into one long turn.
    for (std::size_t i = 0; i < stored.keys.size(); ++i)
        kit::dispatchMainAsync([] { kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate); });
    // The pick becomes the whole choice, the first picked first.
    m_postImageArrays.clear();
    for (const auto& key : stored.keys)
        if (m_postImageArrays.size() < maximumPictures)
            m_postImageArrays.push_back(key);
    refreshList(0);
    markChoice();
    m_pgCtrlKeyBoard->setNumberOfPages(static_cast<int>(m_keyBoardFaceView->dataListNearBy.size()));
    updateSendFaceLabel();
    updateBadge();
    const bool sendWaits = std::exchange(m_sendWhenPrepared, false);
    if (stored.failures > 0) {
        // A send tapped meanwhile does not go without what was chosen: nothing is sent, the text
        // stays in the box, and the message says why.
        if (auto* view = hostView())
            UIUtilTool::showHUD(m_configuration.texts.unreadablePicture, 1.0, *view);
        return;
    }
    if (sendWaits)
        sendButtonAction();
}

void ReplyComposer::showPreparingPick(bool preparing)
{
    m_preparingPick = preparing;
    if (!preparing) {
        m_pickSpinner->stopAnimating();
        return;
    }
    m_sendWhenPrepared = false;
    // Over the bar's picture field or button, where the user looks after "完成".
    m_pickSpinner->setCenter(pickSpinnerCentre());
    m_seekKeyBoard->bringSubviewToFront(m_pickSpinner.get());
    m_pickSpinner->startAnimating();
}

} // namespace mirel
