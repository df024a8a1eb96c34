/*
 * Forwards the app's registration, install check and opened URLs to kit::WeChatApi through one
 * connector, made on first use and never deleted.
 */
#include "Main/Share/WeChatConnect.h"

#include "Kit/Core/ParsedUrl.h"
#include "Kit/Core/Text.h"
#include "Kit/Services/WeChatApi.h"

namespace mirel {

WeChatConnect& WeChatConnect::sharedWeChat()
{
    static WeChatConnect* connector = new WeChatConnect;
    return *connector;
}

void WeChatConnect::registerWithAppKey(const std::string& appKey, const std::string&, const std::optional<std::string>&)
{
    kit::WeChatApi::registerApp(appKey);
}

bool WeChatConnect::isInstalledWechatApp() const
{
    return kit::WeChatApi::isWXAppInstalled();
}

bool WeChatConnect::handleOpenURL(const std::string& url)
{
    // An empty id refuses every URL. Only the id is lowered here, so the match needs a lower-case
    // scheme from urlScheme.
    std::string appId = kit::asciiLower(kit::WeChatApi::registeredAppId());
    if (appId.empty() || kit::urlScheme(url) != appId)
        return false;
    return kit::WeChatApi::handleOpenURL(url, *this);
}

} // namespace mirel
