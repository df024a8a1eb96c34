#include "Main/Share/StandardShare.h"

#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
#include "Kit/UI/Controls/ProgressHud.h"
#include "Kit/UI/Views/View.h"
#include "Main/Network/LogActions.h"
#include "Main/Network/LogRequestModel.h"
#include "Main/Share/ShareKit.h"
#include "Main/Support/Common.h"
#include "Main/Support/UIUtilTool.h"

namespace mirel {

namespace {
template <class Sheet>
void placeAtBottom(Sheet& sheet)
{
    const double height = sheet.height();
    sheet.setFrame({0, screenHeight() - height, screenWidth(), height});
    sheet.bindTitle("分享到");
}

// Tells the user how the album write went: a failure always, a success where the screen
// confirms saves. Nothing when the screen is gone.
void reportSave(bool saved, bool confirmsSave, const std::weak_ptr<kit::View>& weakView)
{
    auto view = weakView.lock();
    if (!view)
        return;
    if (!saved)
        UIUtilTool::showHUD("保存失败", 1, *view);
    else if (confirmsSave)
        UIUtilTool::showHUD("保存成功", 1, *view);
}

// The thumbnail's side in pixels when no picture is shown: a share sheet's preview needs no more.
constexpr double kThumbnailPixels = 240;
} // namespace

QVShareV::Handler StandardShare::present(QVShareV::Handler handler)
{
    auto sheet = QVShareV::singleton();
    if (!sheet)
        return handler;
    placeAtBottom(*sheet);
    sheet->show();
    sheet->setHandler(handler);
    return handler;
}

DiscussShareV::Handler StandardShare::presentDiscuss(DiscussShareV::Handler handler)
{
    auto sheet = DiscussShareV::singleton();
    if (!sheet)
        return handler;
    placeAtBottom(*sheet);
    sheet->showShareView();
    sheet->setHandler(handler);
    return handler;
}

QVShareV::Handler StandardShare::handler(Picture picture)
{
    return [picture = std::move(picture)](std::int64_t tag) { perform(tag, picture); };
}

DiscussShareV::Handler StandardShare::discussHandler(Picture picture)
{
    return [picture = std::move(picture)](ShareType type) { perform(static_cast<std::int64_t>(type), picture); };
}

std::optional<std::string> StandardShare::cachedBytes(const std::string& key)
{
    if (key.empty())
        return std::nullopt;
    auto bytes = kit::ImageCache::shared().bytesFromDisk(key);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

ShareKitObject StandardShare::makeObject(const Picture& picture)
{
    ShareKitObject object;
    object.type = ShareKitObject::Picture;
    object.title = picture.title;
    object.desc = "分享图片";
    object.img = picture.image;
    if (picture.file.empty())
        return object;
    // The file's bytes leave as they came: a GIF keeps its frames, a JPEG is not encoded again.
    object.imageData = std::string(picture.file.data());
    if (picture.file.isGif()) {
        object.type = ShareKitObject::AnimatedPicture;
        object.desc = "分享gif";
    }
    if (!object.img) {
        // Only the thumbnail comes from pixels: the first frame, read small within one frame's limits.
        auto thumbnail = kit::ImageDecoder::decodeForView(picture.file.data(), 1, kThumbnailPixels, kit::ImageDecoder::Fit::Inside,
            kit::ImageDownloader::shared().decodeLimits());
        if (thumbnail)
            object.img = *thumbnail;
    }
    return object;
}

void StandardShare::withFile(const kit::PictureFile& file, const std::weak_ptr<kit::View>& weakView,
    std::function<void(const kit::PictureFile&)> act)
{
    if (!file.empty()) {
        act(file);
        return;
    }
    auto view = weakView.lock();
    if (file.address.empty()) {
        if (view)
            UIUtilTool::showHUD(failedText, 1, *view);
        return;
    }
    const bool hasView = view != nullptr;
    std::shared_ptr<kit::ProgressHud> sign = view ? kit::ProgressHud::showOn(*view, true) : nullptr;
    if (sign)
        sign->setRemoveFromSuperViewOnHide(true);
    kit::ImageDownloader::shared().fetchFile(file.address, [weakView, hasView, sign, act = std::move(act)](const std::expected<kit::PictureFile, std::string>& fetched) {
        if (sign)
            sign->hide(true);
        auto view = weakView.lock();
        if (hasView && !view)
            return; // the screen has gone: its act goes with it
        if (!fetched || fetched->empty()) {
            if (view)
                UIUtilTool::showHUD(failedText, 1, *view);
            return;
        }
        act(*fetched);
    });
}

void StandardShare::perform(std::int64_t tag, const Picture& picture)
{
    std::string_view action;
    switch (tag) {
    case ShareTypeWeChat:
        action = LogAction::emotion_page_send_to_wx;
        break;
    case ShareTypeWeChatMoment:
        action = LogAction::emotion_page_send_to_moment;
        break;
    case ShareTypeQQ:
        action = LogAction::emotion_page_send_to_qq;
        break;
    case ShareTypeQzone:
        action = LogAction::emotion_page_send_to_qzone;
        break;
    case ShareTypeSaveToAlbum:
        action = LogAction::emotion_page_save_to_local;
        break;
    default:
        return;
    }
    // Send and save take the file's bytes, fetched first when the screen has only the address;
    // never a picture shown in its place.
    withFile(picture.file, picture.view, [tag, action, picture](const kit::PictureFile& file) {
        Picture withBytes = picture;
        withBytes.file = file;
        act(tag, action, withBytes);
    });
}

void StandardShare::act(std::int64_t tag, std::string_view action, const Picture& picture)
{
    ShareKitObject object = makeObject(picture);
    ShareKit& service = ShareKit::sharedInstance();
    switch (tag) {
    case ShareTypeWeChat:
        service.shareToWeChat(object);
        break;
    case ShareTypeWeChatMoment:
        service.shareToWeChatMoment(object);
        break;
    case ShareTypeQQ:
        service.shareObject(object, true, false);
        break;
    case ShareTypeQzone:
        service.shareObject(object, false, true);
        break;
    case ShareTypeSaveToAlbum: {
        // The album gets the file's bytes as they are (a GIF stays a GIF).
        auto report = [confirms = picture.confirmsSave, view = picture.view](bool saved) { reportSave(saved, confirms, view); };
        UIUtilTool::imageDataSaveToPhotoAlbum(object.imageData, report);
        break;
    }
    }
    if (picture.sendsUsageEvents)
        LogRequestModel::postJsonLogWithAction(action, picture.eventMessage, [](bool, const auto&) {});
}

} // namespace mirel
