#include "Main/Share/QQConnect.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/ParsedUrl.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/UserDefaults.h"
#include "Kit/Graphics/GifEncoder.h"
#include "Kit/Graphics/JpegCodec.h"
#include "Kit/Services/QQShare.h"
#include "Main/Foundation/AppSettings.h"
#include "Main/Share/KXOpenURLManager.h"

namespace mirel {

namespace {
constexpr std::int64_t kSuccessStyle = 0;
constexpr std::int64_t kFailureStyle = 2;

// JPEG of a picture (its first frame when animated); empty when there is none or it cannot be
// encoded, which QQ then refuses as content.
std::string jpegOf(const kit::ImagePtr& image, double quality)
{
    if (!image || image->frames().empty())
        return {};
    return kit::JpegCodec::encode(image->bitmap(), quality).value_or("");
}

// An animated picture as one GIF, its duration spread evenly over its frames, looping without
// end; empty for a still picture.
std::string animatedGifOf(const kit::Image& image)
{
    if (!image.isAnimated())
        return {};
    double each = image.duration() / static_cast<double>(image.frames().size());
    std::vector<double> delays(image.frames().size(), each);
    return kit::GifEncoder::encode(image.frames(), delays, 0).value_or("");
}
} // namespace

QQConnect::QQConnect(KXOpenURLManager& registry)
    : m_registry(registry)
{
}

std::shared_ptr<QQConnect> QQConnect::create(KXOpenURLManager& registry)
{
    return std::shared_ptr<QQConnect>(new QQConnect(registry));
}

QQConnect& QQConnect::sharedInstance()
{
    // Kept for the life of the process: the registry's handler holds the connector too.
    static auto* instance = new std::shared_ptr<QQConnect>(create(KXOpenURLManager::defaultManager()));
    return **instance;
}

void QQConnect::showHUD(const std::string& text, std::int64_t style, std::int64_t seconds) const
{
    if (m_messages.showGlobalHUD)
        m_messages.showGlobalHUD(text, style, seconds);
}

void QQConnect::registerWithAppKey(const std::string& appKey, const std::string&, const std::optional<std::string>&)
{
    m_tencentOAuth = kit::QQAuth::create(appKey, weak_from_this());
}

bool QQConnect::isInstalledQQApp() const
{
    return kit::QQShare::isQQInstalled();
}

kit::Json QQConnect::storedSignIn() const
{
    if (kit::Json record = AppSettings::object(storedSignInKey); record.is_object())
        return record;
    // An earlier version kept the record with the plain settings. Read it from there, and move it
    // into the keychain; it leaves the settings only once the keychain holds it.
    auto& defaults = kit::UserDefaults::standard();
    kit::Json legacy = defaults.objectForKey(storedSignInKey);
    if (!legacy.is_object())
        return nullptr;
    if (AppSettings::setObject(storedSignInKey, legacy)) {
        defaults.removeObject(storedSignInKey);
        defaults.synchronize();
    }
    return legacy;
}

bool QQConnect::isAuthorized() const
{
    kit::Json record = storedSignIn();
    auto uid = kit::jsonString(record, "qq_uid");
    auto token = kit::jsonString(record, "qq_accessToken");
    if (!uid || !token || token->empty())
        return false;
    // A record without a readable expiry cannot be shown to be valid.
    auto expires = kit::jsonDouble(record, "qq_expires");
    if (!expires)
        return false;
    return !(kit::Clock::wallNow() - *expires > 0);
}

void QQConnect::authorizeQQSuccess(Callback success, Callback fail)
{
    if (!kit::QQAuth::isQQInstalled()) {
        showHUD("请先安装QQ客户端", kFailureStyle, 2);
        return;
    }
    if (!m_tencentOAuth) {
        // Asked before the launch registered the app: QQ could not know it.
        showHUD("授权失败, 请重试", kFailureStyle, 1);
        return;
    }
    m_success = std::move(success);
    m_fail = std::move(fail);

    // Only QQ's own callback scheme for this app is handed on; the library then checks that the
    // answer belongs to the sign-in under way.
    std::shared_ptr<QQConnect> self = shared_from_this();
    m_registry.addHandler(
        [self](const std::string& url) {
            if (!self->m_tencentOAuth || kit::urlScheme(url) != kit::QQAuth::callbackScheme(self->m_tencentOAuth->appId()))
                return false;
            return kit::QQAuth::handleOpenURL(url);
        },
        urlHandlerName);

    if (!m_tencentOAuth->authorize({"get_user_info", "get_simple_userinfo"}, false))
        showHUD("授权失败, 请重试", kFailureStyle, 1);
}

void QQConnect::tencentDidLogin()
{
    // Success is told only once the sign-in is kept: a sign-in without a token, or one that
    // could not be stored, is a failure, and the user never sees "授权成功" for it.
    const std::string& token = m_tencentOAuth ? m_tencentOAuth->accessToken() : std::string();
    if (token.empty()) {
        showHUD("授权失败, 请重试, accessToken未返回", kFailureStyle, 2);
        return;
    }
    // What came back through a URL is outside input: keep it storable whatever its bytes.
    kit::Json record = {{"qq_accessToken", kit::sanitizeUtf8(token)}, {"qq_uid", kit::sanitizeUtf8(m_tencentOAuth->openId())}};
    if (auto expires = m_tencentOAuth->expirationDate())
        record["qq_expires"] = *expires;
    bool stored = AppSettings::setObject(storedSignInKey, record);
    // The waiting share asks for the sign-in again; running it on a record that was not kept,
    // or that is already unusable, would only start the next sign-in.
    if (!stored || !isAuthorized()) {
        showHUD("授权失败, 请重试", kFailureStyle, 2);
        return;
    }
    showHUD("授权成功", kSuccessStyle, 1);
    if (m_success) {
        Callback success = m_success; // it may start another sign-in, replacing the stored one
        success();
    }
}

void QQConnect::tencentDidNotLogin(bool cancelled)
{
    showHUD(cancelled ? "授权已取消" : "授权失败, 请重试", kFailureStyle, 1);
}

void QQConnect::tencentDidNotNetWork()
{
    if (m_messages.showAlertMessage)
        m_messages.showAlertMessage("亲, 网络不给力啊");
}

bool QQConnect::shareObject(const ShareKitObject& object, bool toQQ, bool toQzone)
{
    if (!toQQ && !toQzone)
        return false;
    kit::QQMessageRequest request;
    bool chatTarget = toQQ;
    switch (object.type) {
    case ShareKitObject::WebPage: {
        kit::QQNewsContent news {object.url, object.title, object.desc, {}};
        if (object.img && object.img->isAnimated())
            news.previewData = animatedGifOf(*object.img);
        else
            news.previewData = jpegOf(object.img, 0.5);
        request.content = std::move(news);
        break;
    }
    case ShareKitObject::Picture:
        // The file's own bytes when the caller has them; only the preview is made from pixels.
        request.content = kit::QQImageContent {!object.imageData.empty() ? object.imageData : jpegOf(object.img, 1.0),
            jpegOf(object.img, 0.5), object.title, object.desc};
        chatTarget = true;
        break;
    case ShareKitObject::Text:
        request.content = kit::QQTextContent {object.title};
        break;
    case ShareKitObject::AnimatedPicture:
        request.content = kit::QQImageContent {object.imageData, object.imageData, object.title, object.desc};
        chatTarget = true;
        break;
    default:
        return false;
    }
    int result = chatTarget ? kit::QQShare::sendToQQ(request) : kit::QQShare::sendToQzone(request);
    return result == kit::QQSendSent;
}

} // namespace mirel
