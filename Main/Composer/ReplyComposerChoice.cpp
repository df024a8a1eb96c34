#include "Main/Composer/ReplyComposer.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Weak.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageCache.h"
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
    // Every opening configures the shared picker completely, so its result comes back here.
    QPImagePickerPresentation presentation;
    presentation.delegate = std::weak_ptr<QPImagePickerControllerDelegate>(kit::weakFrom(this));
    presentation.maximumNumberOfPhotosToBeSelected = maximumPictures;
    presentation.selection = m_currentSelectPictures;
    presentation.idFromHome = false;
    presentation.shouldShowSavedPhotosOnTop = false;
    presentation.shouldChangeStatusBarStyle = true;
    auto weak = kit::weakFrom(this);
    const bool shown = QPImagePickerController::sharedInstance()->present(host->composerScreen(), std::move(presentation),
        [weak](const std::vector<kit::PhotoAssetPtr>& assets) {
            if (auto self = weak.lock())
                self->pickerDidFinish(assets);
        },
        [weak](const std::optional<kit::PhotoLibrary::Error>& error) {
            if (auto self = weak.lock())
                self->pickerDidFail(!error.has_value());
        });
    if (!shown)
        return;
    // A finished pick replaces the whole choice: it goes now, with its marks, badge and label.
    m_currentSelectPictures.clear();
    reloadSelectViewHideDataList();
}

void ReplyComposer::pickerDidFinish(const std::vector<kit::PhotoAssetPtr>& assets)
{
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
    std::weak_ptr<ReplyComposerHost> weakHost = host;
    kit::dispatchAfter(0.5, [weakHost] {
        if (auto h = weakHost.lock())
            h->composerScreen().dismissViewControllerAnimated(true);
    });
}

void ReplyComposer::storePickedPictures()
{
    auto assets = m_currentSelectPictures;
    if (assets.empty()) {
        refreshList(0);
        return;
    }
    // Album files can be large: they are read, decoded and given their keys on the worker pool.
    const double scale = kit::Screen::main().scale();
    auto weak = kit::weakFrom(this);
    kit::dispatchGlobalAsync(kit::QueuePriority::High, [weak, assets = std::move(assets), scale]() mutable {
        std::vector<std::pair<std::string, ReadPicture>> picks;
        int failures = 0;
        for (const auto& asset : assets) {
            auto bytes = asset ? asset->bytes() : std::expected<std::string, std::string>(std::unexpected("no asset"));
            kit::DecodeOptions options;
            options.scale = scale;
            auto image = bytes ? kit::ImageDecoder::decode(*bytes, options) : std::expected<kit::ImagePtr, std::string>(std::unexpected(bytes.error()));
            std::string key = image && *image ? PictureKey::make(*image, ".gif") : std::string();
            if (key.empty()) {
                ++failures;
                continue;
            }
            picks.emplace_back(std::move(key), ReadPicture {std::move(*image), std::move(*bytes)});
        }
        kit::dispatchMainAsync([weak, picks = std::move(picks), failures]() mutable {
            if (auto self = weak.lock())
                self->storeDecodedPicks(std::move(picks), failures);
        });
    });
}

void ReplyComposer::storeDecodedPicks(std::vector<std::pair<std::string, ReadPicture>> picks, int failures)
{
    auto& cache = kit::ImageCache::shared();
    auto& store = SQLiteManager::shareSQLiteManager();
    std::vector<std::string> stored;
    for (auto& [key, picture] : picks) {
        cache.storeImage(picture.image, std::vector<std::uint8_t>(picture.bytes.begin(), picture.bytes.end()), key);
        LocalSaveModelPicModel row {key, key, nullptr};
        if (store.updateNearBy(row)) {
            m_deleteImageArray.push_back(row);
            stored.push_back(key);
        }
        kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    }
    m_isDelete = m_isDelete || !stored.empty();
    // The stored pictures become the choice by their keys, newest stored first as the recent
    // list shows them; two picks of one picture count once.
    m_postImageArrays.clear();
    for (auto it = stored.rbegin(); it != stored.rend() && m_postImageArrays.size() < maximumPictures; ++it)
        if (std::ranges::find(m_postImageArrays, *it) == m_postImageArrays.end())
            m_postImageArrays.push_back(*it);
    m_picturesTouchedLast = true;
    refreshList(0);
    markChoice();
    m_pgCtrlKeyBoard->setNumberOfPages(static_cast<int>(m_keyBoardFaceView->dataListNearBy.size()));
    updateSendFaceLabel();
    updateBadge();
    if (failures > 0 || stored.size() < picks.size()) {
        if (auto* view = hostView())
            UIUtilTool::showHUD(m_configuration.texts.unreadablePicture, 1.0, *view);
    }
}

} // namespace mirel
