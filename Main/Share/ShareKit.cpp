#include "Main/Share/ShareKit.h"

#include "Kit/Core/Weak.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Services/WeChatApi.h"
#include "Main/Foundation/UIImageHelper.h"
#include "Main/Share/QQConnect.h"
#include "Main/Share/WeChatConnect.h"
#include "Main/Support/KXCommon.h"

namespace mirel {

namespace {
constexpr std::int32_t kShareFailureStyle = 2;
// Thumbnails wider than this (in points) are halved for a web page.
constexpr double kWebPageThumbWidth = 300;

// A thumbnail's bytes: the picture's first frame as JPEG, as a phone's share library encodes a
// thumbnail picture; empty for no picture.
std::string thumbnailData(const kit::ImagePtr& thumbnail)
{
    if (!thumbnail || thumbnail->frames().empty())
        return {};
    return kit::JpegCodec::encode(thumbnail->bitmap(), 0.9).value_or("");
}

std::string halfSizeThumbnail(const kit::ImagePtr& image)
{
    return thumbnailData(UIImageHelper::scaleImage(image, 2.0f));
}
} // namespace

ShareKit::ShareKit(std::shared_ptr<QQConnect> qq)
    : m_qq(std::move(qq))
{
}

std::shared_ptr<ShareKit> ShareKit::create(std::shared_ptr<QQConnect> qq)
{
    return std::shared_ptr<ShareKit>(new ShareKit(std::move(qq)));
}

ShareKit& ShareKit::sharedInstance()
{
    // Kept for the life of the process; a waiting QQ share refers to it.
    static auto* instance = new std::shared_ptr<ShareKit>(create(nullptr));
    return **instance;
}

QQConnect& ShareKit::qq() const
{
    return m_qq ? *m_qq : QQConnect::sharedInstance();
}

bool ShareKit::shareToWeChat(const ShareKitObject& obj)
{
    return shareToWeChat(obj, false);
}

bool ShareKit::shareToWeChatMoment(const ShareKitObject& obj)
{
    return shareToWeChat(obj, true);
}

bool ShareKit::shareToWeChat(const ShareKitObject& obj, bool isMoment)
{
    if (!WeChatConnect::sharedWeChat().isInstalledWechatApp()) {
        KXCommon::showGlobalHUDWithText("请先安装微信客户端", kShareFailureStyle, 2);
        return false;
    }

    kit::WeChatSendRequest request;
    kit::WeChatMediaMessage& message = request.message;
    switch (obj.type) {
    case ShareKitObject::WebPage:
        message.title = obj.title;
        message.description = obj.desc;
        if (obj.img)
            message.thumbData = obj.img->size().width > kWebPageThumbWidth ? halfSizeThumbnail(obj.img) : thumbnailData(obj.img);
        message.mediaObject = kit::WeChatWebPage {obj.url};
        request.textOnly = false;
        break;
    case ShareKitObject::Picture:
        message.title = obj.title;
        message.description = obj.desc;
        message.thumbData = halfSizeThumbnail(obj.img);
        // The file's own bytes when the caller has them; a picture made in the app is encoded.
        message.mediaObject = kit::WeChatPicture {!obj.imageData.empty() ? obj.imageData
                : obj.img && !obj.img->frames().empty() ? kit::JpegCodec::encode(obj.img->bitmap(), 1.0).value_or("")
                                                        : std::string()};
        request.textOnly = false;
        break;
    case ShareKitObject::Text:
        message.title = obj.title;
        message.description = obj.desc;
        request.textOnly = true;
        break;
    case ShareKitObject::AnimatedPicture:
        message.title = obj.title;
        message.description = obj.desc;
        message.thumbData = halfSizeThumbnail(obj.img);
        message.mediaObject = kit::WeChatEmoticon {obj.imageData};
        request.textOnly = false;
        break;
    default:
        break; // an empty message, which WeChat refuses
    }
    request.text = obj.title;
    request.scene = isMoment ? kit::WeChatScene::Timeline : kit::WeChatScene::Session;

    if (!kit::WeChatApi::sendReq(request)) {
        KXCommon::showGlobalHUDWithText("分享失败, 请重试", kShareFailureStyle, 2);
        return false;
    }
    return true;
}

bool ShareKit::shareObject(const ShareKitObject& obj, bool toQQ, bool toQzone)
{
    QQConnect& connector = qq();
    if (connector.isAuthorized()) {
        if (toQQ)
            return connector.shareObject(obj, true, false);
        if (toQzone)
            return connector.shareObject(obj, false, true);
        return false;
    }
    // Sign in first; the share goes out once the sign-in has been stored. Only the latest
    // waiting share is kept: the connector keeps one success callback.
    ShareKitObject payload = obj;
    connector.authorizeQQSuccess(
        kit::bindWeak(this, &ShareKit::shareObject, payload, toQQ, toQzone),
        [] {});
    return false;
}

} // namespace mirel
