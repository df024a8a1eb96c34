#include "Main/Waterfall/WaterfallPanel.h"

#include "Kit/Core/NotificationCenter.h"
#include "Kit/Core/Weak.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/Button.h"
#include "Kit/UI/Controls/ImageView.h"
#include "Kit/UI/Navigation/NavigationController.h"
#include "Main/Foundation/Registry.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Preview/PreviewViewController.h"
#include "Main/Share/CollectPicture.h"
#include "Main/Share/StandardShare.h"
#include "Main/Store/CollectionModel.h"
#include "Main/Store/LocalSaveModelPicModel.h"
#include "Main/Store/PictureKey.h"
#include "Main/Store/SQLiteManager.h"
#include "Main/Support/PictureAddress.h"
#include "Main/Support/PictureFileAct.h"
#include "Main/Support/UIUtilTool.h"
#include "Main/Waterfall/NewPictureCollectionView.h"
#include "Main/Waterfall/SendPanelView.h"

namespace mirel {

bool isWaterfallPlaceholder(const kit::ImagePtr& image)
{
    return !image || image == kit::Image::named("loading.png") || image == kit::Image::named("loading2.png")
        || image == kit::Image::named("example.png");
}

namespace {

// The viewer over `list` at `model`, or none when a refresh took the picture out of the list.
std::shared_ptr<PreviewViewController> makeWaterfallViewer(const std::shared_ptr<NewPictureModel>& model,
    const kit::ImagePtr& picture, const std::string& key, const DataList& list)
{
    auto preview = std::make_shared<PreviewViewController>();
    preview->img = picture;
    preview->imageNameUrl = model->url;
    preview->isFromLocal = false;
    preview->isReport = false;
    bool listed = false;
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
        return nullptr;
    preview->isFavorite = !SQLiteManager::shareSQLiteManager().isFavouritePicture(key, pictureAddress(model->url, PictureHosts::PictureHostOnly));
    return preview;
}

} // namespace

void WaterfallViewerOpener::open(kit::ViewController& host, NewPictureCollectionViewCell& cell, ListSource list, Configure configure)
{
    auto model = cell.picModel();
    auto* stack = host.navigationController();
    DataListPtr pictures = list();
    if (!model || !stack || !pictures)
        return;
    // The viewer opens at once: whether the picture is a favourite is read by its address; the
    // cell keeps no file to hand over, so the viewer fetches it by its address (from the disk
    // store the cell's load left it in) and works the key out itself, off the main thread, for
    // its acts.
    // A cell still loading (or failed) shows its stand-in: the viewer gets nothing to show then,
    // never the stand-in, which would be a share's thumbnail or the editor's first picture.
    const kit::ImagePtr shown = isWaterfallPlaceholder(cell.picture()) ? nullptr : cell.picture();
    auto preview = makeWaterfallViewer(model, shown, std::string(), *pictures);
    if (!preview)
        return;
    configure(*preview);
    stack->pushViewController(preview, true);
}

std::shared_ptr<WaterfallPanel> WaterfallPanel::install(kit::View& host, double width, double pageHeight, Options options)
{
    std::shared_ptr<WaterfallPanel> panel(new WaterfallPanel(std::move(options)));
    panel->m_host = host.shared_from_this();
    panel->m_view = std::make_shared<SendPanelView>(width, pageHeight);
    host.addSubview(panel->m_view);
    auto* self = panel.get();
    panel->m_view->sendButton()->addTarget(self, kit::TouchUpInside, kit::bindWeakDroppingArgs(self, &WaterfallPanel::send));
    panel->m_view->favoriteButton()->addTarget(self, kit::TouchUpInside, kit::bindWeakDroppingArgs(self, &WaterfallPanel::favorite));
    panel->m_view->hideButton()->addTarget(self, kit::TouchUpInside, kit::bindWeakDroppingArgs(self, &WaterfallPanel::hide));
    return panel;
}

void WaterfallPanel::log(const std::vector<std::string_view>& events) const
{
    for (auto event : events)
        LogRequestModel::postJsonLogWithAction(event, m_sendImageUrl);
}

void WaterfallPanel::select(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model)
{
    if (!model)
        return;
    const bool placeholder = isWaterfallPlaceholder(shown) || shown->size().width <= 0;
    // A picture still on its way has no size to fit and no key of its own.
    if (placeholder && m_options.ignoresTapsBeforePicture)
        return;
    m_sendImageUrl = model->url;
    log(m_options.tapEvents);

    // What the cell shows goes up at once (a placeholder only as a preview); the acts wait for
    // the file.
    dropFile();
    setPanelPicture(placeholder ? nullptr : shown);
    if (placeholder && shown)
        m_view->showPreview(shown);

    // The picture from the cache its measuring download filled (or the network), fitted to the
    // preview, and with it the file.
    const std::string address = pictureAddress(model->url, PictureHosts::PictureHostOnly);
    std::weak_ptr<WaterfallPanel> weak = weak_from_this();
    auto preview = m_view->previewImageView();
    preview->setDecodesForItsSize(true); // only shown: what is sent and favourited is the file
    preview->setHandsFileBytes(true); // the acts take the file; a memory hit reads it too
    std::weak_ptr<kit::ImageView> weakPreview = preview;
    preview->setImageWithUrl(address, preview->image(), [weak, weakPreview, address, url = model->url](const kit::ImageDownloadResult& result) {
        // The preview holds its own picture; memory keeps no copy of it at the preview's size
        // (the cells' pictures stay).
        if (auto preview = weakPreview.lock())
            preview->forgetLoadFromMemory();
        auto self = weak.lock();
        // Dropped when another picture was tapped meanwhile.
        if (!self || self->m_sendImageUrl != url || result.cancelled)
            return;
        if (result.image && result.image->size().width > 0 && !self->m_sendImage)
            self->setPanelPicture(result.image);
        if (!self->m_sendFile.empty())
            return;
        if (!result.succeeded()) {
            // The preview cannot show the picture: the panel offers no act on it, whether or not
            // its file arrived (send and favourite stay disabled).
            sayUnavailable(self->m_host);
            return;
        }
        if (result.succeeded() && result.image && result.bytes && !result.bytes->empty()) {
            kit::PictureFile file = result.file();
            file.address = address;
            self->takeFile(file);
            return;
        }
        // No bytes with the picture (a memory hit whose disk copy is gone): the file is fetched
        // by its address, and its failure said. The panel stays up on another
        // tab, so the fetch goes on when the user leaves the page.
        self->m_fileFetch = withPictureFile({}, address, self->m_host, [weak, url](const kit::PictureFile& file) {
            auto self = weak.lock();
            if (self && self->m_sendImageUrl == url)
                self->takeFile(file);
        }, OnLeaving::GoesOn);
    });

    if (m_view->isHidden())
        m_view->slide(true);
}

void WaterfallPanel::setPanelPicture(kit::ImagePtr image)
{
    m_sendImage = std::move(image);
    if (m_sendImage)
        m_view->showPreview(m_sendImage);
}

void WaterfallPanel::dropFile()
{
    if (m_fileFetch)
        m_fileFetch->cancel();
    m_fileFetch.reset();
    m_keyWait.reset();
    m_sendFile = {};
    m_selectImageNameStr.clear();
    m_view->sendButton()->setEnabled(false);
    m_view->favoriteButton()->setEnabled(false);
}

void WaterfallPanel::takeFile(const kit::PictureFile& file)
{
    m_fileFetch.reset();
    m_sendFile = file;
    std::weak_ptr<WaterfallPanel> weak = weak_from_this();
    m_keyWait = PictureKey::makeAsync(file, ".gif", [weak, bytes = file.bytes](const std::string& key) {
        auto self = weak.lock();
        // Dropped when another picture took the panel meanwhile.
        if (!self || self->m_sendFile.bytes != bytes)
            return;
        if (key.empty()) {
            if (auto host = self->m_host.lock())
                UIUtilTool::showHUD(kPictureFileUnavailable, 1, *host);
            return;
        }
        self->m_selectImageNameStr = key;
        self->m_view->sendButton()->setEnabled(true);
        self->m_view->favoriteButton()->setEnabled(!SQLiteManager::shareSQLiteManager().findIsExistdMyFavoriteManager(key));
    });
}

void WaterfallPanel::favorite()
{
    if (m_options.ignoresTapsBeforePicture && (m_sendFile.empty() || m_selectImageNameStr.empty()))
        return;
    log(m_options.favoriteEvents);
    if (m_sendFile.empty() || m_selectImageNameStr.empty())
        return;
    LocalSaveModelPicModel row;
    row.imageName = m_selectImageNameStr;
    row.imageUrl = pictureAddress(m_sendImageUrl, PictureHosts::PictureHostOnly);
    m_view->favoriteButton()->setEnabled(false);
    // The album gets the file as it is (a GIF stays that GIF); only a failure is reported. A
    // picture the favourites hold already is not saved again: "已收藏" says so.
    const StandardShare::Picture album = sharedPicture(false);
    collectPicture(row, m_host, m_options.favoriteSavesToAlbum ? &album : nullptr);
}

StandardShare::Picture WaterfallPanel::sharedPicture(bool confirmsSave) const
{
    StandardShare::Picture picture;
    picture.file = m_sendFile;
    // The arrived picture for the thumbnail, never the preview's placeholder: without one the
    // share makes its thumbnail from the file.
    picture.image = m_sendImage;
    picture.eventMessage = m_options.shareEventsCarryPath ? m_sendImageUrl : m_selectImageNameStr;
    picture.confirmsSave = confirmsSave;
    picture.view = m_host.lock();
    return picture;
}

void WaterfallPanel::send()
{
    if (m_options.ignoresTapsBeforePicture && (m_sendFile.empty() || m_selectImageNameStr.empty()))
        return;
    log(m_options.sendEvents);
    if (m_view->isShown())
        m_view->slide(false);
    if (m_sendFile.empty() || m_selectImageNameStr.empty())
        return;
    LocalSaveModelPicModel row;
    row.imageName = m_selectImageNameStr;
    row.imageUrl = pictureAddress(m_sendImageUrl, PictureHosts::PictureHostOnly);
    SQLiteManager::shareSQLiteManager().updateNearBy(row);
    kit::NotificationCenter::defaultCenter().post(Notifications::shandBoxDataUpdate);
    m_shareHandler = StandardShare::present(StandardShare::handler(sharedPicture(true)));
}

void WaterfallPanel::hide() { m_view->slide(false); }

void WaterfallPanel::lowerClearingWhenPulled(BaseCollectionView& grid)
{
    grid.setPullingBlock(kit::bindWeakDroppingArgs(kit::weakFrom(this), &WaterfallPanel::lowerClearing));
}

void WaterfallPanel::lowerClearing()
{
    if (!m_view->isShown())
        return;
    auto panel = m_view;
    // A load still under way for the preview would fill it again: it ends here too, and the
    // file is let go with it.
    dropFile();
    panel->slide(false, [panel] {
        panel->previewImageView()->cancelImageLoad();
        panel->previewImageView()->setImage(nullptr);
    });
}

} // namespace mirel
