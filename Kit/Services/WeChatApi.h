#pragma once

#include "Kit/Services/WeChatMessage.h"

#include <optional>
#include <string>

namespace kit {

// The stand-in for WeChat's open library. The app registers its WeChat application id, asks
// whether WeChat is installed ("installed" is a setting here, see ServiceSettings), sends
// messages and may ask for a sign-in. Sending writes the message into Outbox/ and counts as
// accepted once it is written. WeChat returns to the app with a URL whose scheme is the
// application id; handleOpenURL reads it and tells the delegate.
class WeChatApi {
public:
    static bool registerApp(const std::string& appId);
    static std::string registeredAppId();
    static bool isWXAppInstalled();

    // Answers whether WeChat accepted the request: false when no app id is registered, WeChat is
    // not installed, the request carries nothing to send, or it could not be handed over.
    static bool sendReq(const WeChatSendRequest& request);
    // Starts a sign-in in WeChat; WeChat comes back through the open URL. False as for sendReq,
    // or when the request has no scope or state.
    static bool sendAuthReq(const WeChatAuthRequest& request);

    // Takes a URL with which WeChat returned: only the registered id's scheme, and a sign-in
    // answer only for the sign-in under way with the same state. Answers whether it took the URL.
    static bool handleOpenURL(const std::string& url, WeChatApiDelegate& delegate);

    // The URL WeChat would return with for the sign-in under way (errorCode 0 agreed, -2
    // cancelled); nothing when no sign-in is under way.
    static std::optional<std::string> authReturnUrlForTesting(int errorCode);
    static void resetForTesting();
};

} // namespace kit
