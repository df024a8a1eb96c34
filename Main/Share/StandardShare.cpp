#include "Main/Share/StandardShare.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Graphics/ImageDecoder.h"
#include "Kit/Net/ImageCache.h"
#include "Kit/Net/ImageDownloader.h"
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
    return object;
}

kit::ImagePtr StandardShare::thumbnailOf(const kit::PictureFile& file, const kit::DecodeLimits& full)
{
    auto thumbnail = kit::ImageDecoder::decodeForView(file.data(), 1, kThumbnailPixels, kit::ImageDecoder::Fit::Inside, full);
    if (!thumbnail || !*thumbnail)
        return nullptr;
    // Its points are its pixels: the share services size a thumbnail by its points, and one that
    // kept the file's (a camera photo's thousands) would be made large again on the main thread.
    return kit::Image::make(kit::Bitmap((*thumbnail)->bitmap()), 1.0);
}

void StandardShare::withFile(const kit::PictureFile& file, const std::weak_ptr<kit::View>& view,
    std::function<void(const kit::PictureFile&)> act)
{
    // A share belongs to the screen that asked: once its view has gone, nothing is sent or saved.
    const bool hasView = !view.expired();
    withPictureFile(file, file.address, view, [view, hasView, act = std::move(act)](const kit::PictureFile& fetched) {
        if (hasView && view.expired())
            return;
        act(fetched);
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
        if (withBytes.image || file.empty()) {
            act(tag, action, withBytes);
            return;
        }
        // Nothing shown (a share made before the page's picture arrived): the thumbnail is read
        // from the file on the worker pool, and the share goes once it is made.
        const bool hasView = !withBytes.view.expired();
        const kit::DecodeLimits full = kit::ImageDownloader::shared().decodeLimits(); // the main thread's to read
        kit::dispatchGlobalAsync(kit::QueuePriority::Default, [tag, action, hasView, full, withBytes = std::move(withBytes)]() mutable {
            withBytes.image = thumbnailOf(withBytes.file, full);
            kit::dispatchMainAsync([tag, action, hasView, withBytes = std::move(withBytes)] {
                if (hasView && withBytes.view.expired())
                    return;
                act(tag, action, withBytes);
            });
        });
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
