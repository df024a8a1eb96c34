#pragma once

#include "Kit/Services/WeChatMessage.h"

#include <optional>
#include <string>

namespace mirel {

// Stands between the app and WeChat's open library: registers the app with its WeChat
// application id at launch and tells whether WeChat is installed. The app never signs in
// through WeChat, and WeChat's replies to a share are not acted on.
class WeChatConnect : public kit::WeChatApiDelegate {
public:
    static WeChatConnect& sharedWeChat();

    // Registers the application id. The secret and the redirect address are part of the
    // library's registration form but not needed for it: they are neither used nor kept, and
    // the app passes an empty secret so none has to be shipped.
    void registerWithAppKey(const std::string& appKey, const std::string& appSecret,
        const std::optional<std::string>& redirectURL);

    bool isInstalledWechatApp() const;

    // Passes a URL with the registered application id's scheme to the library (it reads
    // WeChat's replies); any other URL is not WeChat's and is refused.
    bool handleOpenURL(const std::string& url);

    // WeChat's requests and replies: nothing in the app acts on them.
    void onReq(const std::string& requestKind) override {}
    void onResp(const kit::WeChatResponse& response) override {}
};

} // namespace mirel
