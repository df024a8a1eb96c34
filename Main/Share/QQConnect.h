#pragma once

#include "Kit/Core/Json.h"
#include "Kit/Services/QQAuth.h"
#include "Main/Foundation/Registry.h"
#include "Main/Share/ShareKitObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mirel {

class KXOpenURLManager;

// Stands between the app and QQ's open library: registers the app with its QQ application id
// at launch, tells whether QQ is installed, signs the user in with QQ before a share to QQ or
// Qzone, keeps that sign-in ("qq_data", in the keychain) across launches, and builds and sends
// the QQ share messages. The sign-in serves sharing only; the user's profile is never asked for.
class QQConnect : public kit::QQAuthDelegate, public std::enable_shared_from_this<QQConnect> {
public:
    using Callback = std::function<void()>;

    // How the connector tells the user what happened: the global heads-up message (style 0
    // success, 2 failure; seconds it stays) and the alert with one button. The launch points
    // these at the app's own; without them the connector shows nothing.
    struct Messages {
        std::function<void(const std::string& text, std::int64_t style, std::int64_t seconds)> showGlobalHUD;
        std::function<void(const std::string& text)> showAlertMessage;
    };

    static constexpr const char* storedSignInKey = SettingsKeys::qq_data;
    static constexpr const char* urlHandlerName = "QQURLHandler";

    static QQConnect& sharedInstance();
    // A connector of its own that registers its handler in the given registry (tests).
    static std::shared_ptr<QQConnect> create(KXOpenURLManager& registry);

    // Makes QQ's sign-in object for the application id with this connector as its delegate. The
    // key and the redirect address are part of the registration form but not needed: neither is
    // used or kept, and the app passes an empty key so none has to be shipped.
    void registerWithAppKey(const std::string& appKey, const std::string& appSecret,
        const std::optional<std::string>& redirectURL);

    bool isInstalledQQApp() const;
    // Whether a usable sign-in is stored: complete and not expired. A token that expires at this
    // very second still counts.
    bool isAuthorized() const;
    // Starts a QQ sign-in. `success` runs once the sign-in has been stored; `fail` is kept
    // beside it. A later sign-in replaces both. Nothing is kept when QQ is not installed.
    void authorizeQQSuccess(Callback success, Callback fail);

    // Builds the QQ content for the payload and hands it to QQ: to a QQ chat when toQQ, else to
    // Qzone when toQzone (pictures go to the QQ chat either way). YES when QQ reports it sent.
    bool shareObject(const ShareKitObject& object, bool toQQ, bool toQzone);

    // QQ's sign-in answers.
    void tencentDidLogin() override;
    void tencentDidNotLogin(bool cancelled) override;
    void tencentDidNotNetWork() override;

    void setMessages(Messages messages) { m_messages = std::move(messages); }

    // The stored sign-in record, moving one an earlier version left in the user defaults into
    // the keychain first; null when there is none.
    kit::Json storedSignIn() const;

    const std::shared_ptr<kit::QQAuth>& tencentOAuth() const { return m_tencentOAuth; }

private:
    explicit QQConnect(KXOpenURLManager& registry);
    void showHUD(const std::string& text, std::int64_t style, std::int64_t seconds) const;

    Callback m_success;
    Callback m_fail;
    std::shared_ptr<kit::QQAuth> m_tencentOAuth;
    KXOpenURLManager& m_registry;
    Messages m_messages;
};

} // namespace mirel
