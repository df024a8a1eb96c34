#pragma once

#include "Kit/Graphics/Image.h"
#include "Kit/Net/PictureFile.h"
#include "Main/Model/NewPictureModel.h"
#include "Main/Screens/DataList.h"
#include "Main/Share/QVShareV.h"
#include "Main/Share/StandardShare.h"
#include "Main/Store/PictureKey.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
class ImageDownloadToken;
class View;
class ViewController;
} // namespace kit

namespace mirel {

class BaseCollectionView;
class NewPictureCollectionViewCell;
class PreviewViewController;
class SendPanelView;

// Opens the viewer over a waterfall's pictures on a long-pressed cell's, at once: the picture it
// shows (no file: the cell keeps none, and the viewer fetches it by the address), its path, the
// list's pictures in order with the index of the cell's, and whether it can still be made a
// favourite, read by its address: no key is worked out before the viewer opens. Nothing opens when a refresh took
// the picture out of the list. `configure` says where the viewer's further pages come from.
class WaterfallViewerOpener {
public:
    using ListSource = std::function<DataListPtr()>;
    using Configure = std::function<void(PreviewViewController&)>;

    void open(kit::ViewController& host, NewPictureCollectionViewCell& cell, ListSource list, Configure configure);
};

// Whether a waterfall cell shows one of its own stand-ins (before, while or after failing to
// load) rather than the picture itself.
bool isWaterfallPlaceholder(const kit::ImagePtr& image);

// What a waterfall screen does with its send panel: a tap puts the tapped picture in the panel
// and slides it up; send writes the recent list and opens the share sheet; favourite writes the
// recent and favourite lists. The new-pictures tab and a theme's picture wall share it; what
// differs between them is told by `Options`.
//
// The panel shows the picture (its preview fitted to its box: a GIF plays there from its file a
// frame at a time) but acts on the picture's FILE: its bytes as the cache or the network gives
// them, never the smaller picture a cell or the preview shows. The file comes with the preview's
// load (fetched by its address when that load gives a picture but no bytes; "图片加载失败" when it
// cannot be had); a preview whose load fails offers no act ("图片加载失败"), whether or not the
// file arrived. Its picture key (a first frame decoded, a JPEG encode and a digest) is worked out on the
// worker pool, and send and favourite stay disabled until it is known, so a placeholder or a
// stand-in is never stored, sent or saved.
class WaterfallPanel : public std::enable_shared_from_this<WaterfallPanel> {
public:
    struct Options {
        // Usage events of a tap, a send and a favourite, each with the picture's path as message.
        std::vector<std::string_view> tapEvents, sendEvents, favoriteEvents;
        // A tap on a cell still without its picture (or with one of no width) is ignored
        // altogether; otherwise the panel opens on the stand-in and waits for the picture.
        bool ignoresTapsBeforePicture = false;
        // The favourite also saves the picture to the photo album.
        bool favoriteSavesToAlbum = true;
        // The share events carry the picture's path; otherwise its picture key.
        bool shareEventsCarryPath = false;
    };

    // Builds the panel and adds it to `host` (above what is already there), `pageHeight` being
    // the height of the page area it slides over.
    static std::shared_ptr<WaterfallPanel> install(kit::View& host, double width, double pageHeight, Options options);

    // A picture cell was tapped: `shown` is what the cell shows now.
    void select(kit::ImagePtr shown, const std::shared_ptr<NewPictureModel>& model);
    void send();
    void favorite();
    // Slides the panel down, keeping its picture.
    void hide();
    // Slides the panel down when it is up, letting its picture go (a scroll of the grid, a
    // switch to another page).
    void lowerClearing();
    // A pull of `grid`, down or up, lowers the panel the same way (while the panel lives).
    void lowerClearingWhenPulled(BaseCollectionView& grid);

    const std::shared_ptr<SendPanelView>& view() const { return m_view; }
    const std::string& sendImageUrl() const { return m_sendImageUrl; }
    const std::string& selectImageNameStr() const { return m_selectImageNameStr; }
    // What the preview shows (maybe smaller than the picture: only to show).
    const kit::ImagePtr& sendImage() const { return m_sendImage; }
    // The file the panel acts on; empty until it is at hand.
    const kit::PictureFile& sendFile() const { return m_sendFile; }
    const QVShareV::Handler& shareHandler() const { return m_shareHandler; }

private:
    explicit WaterfallPanel(Options options)
        : m_options(std::move(options))
    {
    }
    void setPanelPicture(kit::ImagePtr image);
    void takeFile(const kit::PictureFile& file);
    void dropFile();
    StandardShare::Picture sharedPicture(bool confirmsSave) const;
    void log(const std::vector<std::string_view>& events) const;

    Options m_options;
    std::shared_ptr<SendPanelView> m_view;
    std::weak_ptr<kit::View> m_host;
    std::string m_sendImageUrl;
    std::string m_selectImageNameStr;
    kit::ImagePtr m_sendImage;
    kit::PictureFile m_sendFile;
    std::shared_ptr<kit::ImageDownloadToken> m_fileFetch;
    // The taken file's key being worked out: let go with the file, so a key nobody waits for stops.
    PictureKey::Wait m_keyWait;
    QVShareV::Handler m_shareHandler;
};

} // namespace mirel
