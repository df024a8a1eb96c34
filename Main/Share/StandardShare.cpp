#include "Main/Share/StandardShare.h"

#include "Kit/Net/ImageCache.h"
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
    if (picture.file.isGif()) {
        object.type = ShareKitObject::AnimatedPicture;
        object.imageData = std::string(picture.file.data());
        object.desc = "分享gif";
    } else if (picture.image && picture.image->isAnimated()) {
        std::optional<std::string> bytes = cachedBytes(picture.cacheKey);
        if (bytes && !bytes->empty()) {
            object.type = ShareKitObject::AnimatedPicture;
            object.imageData = std::move(*bytes);
            object.desc = "分享gif";
        }
    }
    return object;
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
    // Send and save act only on a picture that has arrived, never on a placeholder or on none.
    if ((!picture.image || picture.image->frames().empty()) && picture.file.empty())
        return;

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
        // The album gets the animation when the cached file was found, else the picture.
        auto report = [confirms = picture.confirmsSave, view = picture.view](bool saved) { reportSave(saved, confirms, view); };
        if (!picture.file.empty())
            UIUtilTool::imageDataSaveToPhotoAlbum(std::string(picture.file.data()), report);
        else if (object.type == ShareKitObject::AnimatedPicture)
            UIUtilTool::imageDataSaveToPhotoAlbum(object.imageData, report);
        else
            UIUtilTool::imageSaveToPhotoAlbum(object.img, report);
        break;
    }
    }
    if (picture.sendsUsageEvents)
        LogRequestModel::postJsonLogWithAction(action, picture.eventMessage, [](bool, const auto&) {});
}

} // namespace mirel
