#pragma once

#include "Kit/Core/Json.h"

#include <functional>
#include <string>

namespace kit {

// How the stand-ins for the outside apps behave on this machine. There is no WeChat or QQ app
// on the desktop; the stand-ins act as if one were installed (shares land in Outbox/) unless
// the configuration says otherwise.
class ServiceSettings {
public:
    static bool weChatInstalled();
    static void setWeChatInstalled(bool installed);
    static bool qqInstalled();
    static void setQQInstalled(bool installed);

    // When on, a sign-in handed to a stand-in app is answered as if the user agreed there: the
    // stand-in comes back to the app with its callback URL through the return path below, a
    // moment later on the main loop. Off (the default), a sign-in waits for a test or for
    // nothing, as it would with an app that never answers.
    static bool answersSignIn();
    static void setAnswersSignIn(bool answers);

    // The app's open-URL entry: how another app "returns" to this one. The launch sets it to the
    // same path the platform's open-URL callback takes.
    using ReturnToApp = std::function<bool(const std::string& url)>;
    static void setReturnToApp(ReturnToApp handler);
    // Hands a URL to the app as if another app had opened it; false when no return path is set
    // or the app did not take the URL.
    static bool returnToApp(const std::string& url);

    // Reads {"wechatInstalled": bool, "qqInstalled": bool, "answerSignIn": bool}; missing keys
    // and values of another kind leave the setting as it was.
    static void apply(const Json& settings);

    static void resetForTesting();
};

} // namespace kit
