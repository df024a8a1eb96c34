/*
 * Hands app registration, the installed check and opened URLs to kit::WeChatApi, passing one
 * shared object as the receiver for the URLs it accepts.
 */
#include "Main/ToolClass/WeChatConnect.h"

#include "Kit/Core/UrlParts.h"
#include "Kit/Services/WeChatApi.h"

#include <cctype>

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
    std::string appId = kit::WeChatApi::registeredAppId();
    for (char& c : appId)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Without the empty test, a URL whose scheme comes back empty would match an id that was not
    // registered.
    if (appId.empty() || kit::urlScheme(url) != appId)
        return false;
    return kit::WeChatApi::handleOpenURL(url, *this);
}

} // namespace mirel
