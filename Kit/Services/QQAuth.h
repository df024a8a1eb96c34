#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct ParsedUrl;

// What the QQ sign-in tells its owner once QQ has returned to the app.
class QQAuthDelegate {
public:
    virtual ~QQAuthDelegate() = default;
    virtual void tencentDidLogin() = 0;
    virtual void tencentDidNotLogin(bool cancelled) = 0;
    virtual void tencentDidNotNetWork() = 0;
};

// The stand-in for QQ's sign-in object. It is made with the app's QQ application id; authorize
// hands over to the QQ app, which returns to this app with a URL of the scheme
// "tencent<appid>". The class-level handleOpenURL reads that URL, keeps the token, open id and
// expiry it carries, and tells the delegate. A returning URL is taken only when it carries the
// state value of the sign-in under way, so no other app can plant a sign-in.
class QQAuth {
public:
    // How a stand-in QQ can answer (for the test hook below).
    enum class Outcome { Agreed, AgreedWithoutToken, Cancelled, Failed, NoNetwork };

    static std::shared_ptr<QQAuth> create(const std::string& appId, std::weak_ptr<QQAuthDelegate> delegate);

    // The scheme QQ returns to the app with.
    static std::string callbackScheme(const std::string& appId);
    // The id of the last sign-in object made: the app QQ knows this one as.
    static std::string registeredAppId();
    static bool isQQInstalled();
    // Answers whether it took the URL (a sign-in answer for a sign-in under way).
    static bool handleOpenURL(const std::string& url);

    const std::string& appId() const { return m_appId; }
    // Starts the sign-in: false when QQ is not installed (and no browser sign-in was asked
    // for), the application id cannot be a QQ one, or no permission is asked for.
    bool authorize(const std::vector<std::string>& permissions, bool inBrowser);
    bool isSigningIn() const { return m_pendingState.has_value(); }

    // After a sign-in: the access token, the user's open id and when the token expires
    // (seconds since 1970). Empty until QQ answered with them.
    const std::string& accessToken() const { return m_accessToken; }
    const std::string& openId() const { return m_openId; }
    std::optional<double> expirationDate() const { return m_expirationDate; }

    // The URL QQ would return with for the sign-in under way; nothing when none is under way.
    std::optional<std::string> returnUrlForTesting(Outcome outcome, double expiresInSeconds = 7776000) const;

    static void resetForTesting();

private:
    QQAuth(std::string appId, std::weak_ptr<QQAuthDelegate> delegate);
    bool take(const ParsedUrl& parts);
    std::string returnUrl(Outcome outcome, double expiresInSeconds) const;

    std::string m_appId;
    std::weak_ptr<QQAuthDelegate> m_delegate;
    std::optional<std::string> m_pendingState;
    std::string m_accessToken;
    std::string m_openId;
    std::optional<double> m_expirationDate;
};

} // namespace kit
