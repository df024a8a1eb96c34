/*
 * Plays through a QQ sign-in without the real service: authorize creates a random state, and the
 * answer comes back as a URL carrying it. handleOpenURL offers that URL to the live objects until
 * one's take recognises its own scheme and state, stores the token, id and expiry, and tells the
 * delegate. Callers own the QQAuth objects; the shared registry holds weak references, so an
 * object that has been released simply stops receiving answers.
 */
#include "Kit/Services/QQAuth.h"

#include "Kit/Core/Clock.h"
#include "Kit/Core/ParsedUrl.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Uuid.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceSettings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace kit {

namespace {
constexpr const char* kQQAuthService = "qq";

struct Registry {
    // The id from the latest create call, whichever objects are still alive.
    std::string appId;
    std::vector<std::weak_ptr<QQAuth>> live;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// QQ application ids are decimal numbers; only those give a usable callback scheme.
bool isValidQQAppId(const std::string& appId)
{
    return !appId.empty() && appId.size() <= 20
        && std::all_of(appId.begin(), appId.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}
} // namespace

QQAuth::QQAuth(std::string appId, std::weak_ptr<QQAuthDelegate> delegate)
    : m_appId(std::move(appId))
    , m_delegate(std::move(delegate))
{
}

std::shared_ptr<QQAuth> QQAuth::create(const std::string& appId, std::weak_ptr<QQAuthDelegate> delegate)
{
    ServiceRecorder::shared().record(kQQAuthService, "createAuth", {{"appId", appId}});
    std::shared_ptr<QQAuth> auth(new QQAuth(appId, std::move(delegate)));
    Registry& r = registry();
    // Dead entries are cleared at each creation, so the list doesn't grow with objects long gone.
    std::erase_if(r.live, [](const std::weak_ptr<QQAuth>& w) { return w.expired(); });
    r.live.push_back(auth);
    r.appId = appId;
    return auth;
}

std::string QQAuth::callbackScheme(const std::string& appId)
{
    return "tencent" + appId;
}

std::string QQAuth::registeredAppId()
{
    return registry().appId;
}

bool QQAuth::isQQInstalled()
{
    bool installed = ServiceSettings::qqInstalled();
    ServiceRecorder::shared().record(kQQAuthService, "isQQInstalled", {{"answer", installed}});
    return installed;
}

bool QQAuth::authorize(const std::vector<std::string>& permissions, bool inBrowser)
{
    ServiceRecorder::shared().record(kQQAuthService, "authorize", {{"permissions", permissions}, {"inBrowser", inBrowser}});
    // A refusal returns before the state changes, so a sign-in already under way stays valid.
    if (!isValidQQAppId(m_appId) || permissions.empty())
        return false;
    // Only the route through the QQ app needs it installed.
    if (!inBrowser && !ServiceSettings::qqInstalled())
        return false;
    // Replaces any earlier state, so a late answer to a previous attempt no longer matches.
    m_pendingState = randomHex();
    if (ServiceSettings::answersSignIn()) {
        // Built now, while the state is current; the timer carries just the text and doesn't need
        // this object to live on. 7776000 seconds are 90 days.
        std::string url = returnUrl(Outcome::Agreed, 7776000);
        dispatchAfter(0.3, [url] { ServiceSettings::returnToApp(url); });
    }
    return true;
}

std::string QQAuth::returnUrl(Outcome outcome, double expiresInSeconds) const
{
    std::string url = callbackScheme(m_appId) + "://auth?state=" + percentEncode(m_pendingState.value_or(""));
    switch (outcome) {
    case Outcome::Agreed:
        // Token and id are fresh on each call. The cast drops fractions, so 3600.5 is sent as
        // "3600".
        url += "&result=ok&access_token=" + randomHex() + "&openid=" + randomHex() + "&expires_in="
            + std::to_string(static_cast<long long>(expiresInSeconds));
        break;
    case Outcome::AgreedWithoutToken:
        url += "&result=ok&openid=" + randomHex();
        break;
    case Outcome::Cancelled:
        url += "&result=cancel";
        break;
    case Outcome::Failed:
        url += "&result=fail";
        break;
    case Outcome::NoNetwork:
        url += "&result=network";
        break;
    }
    return url;
}

std::optional<std::string> QQAuth::returnUrlForTesting(Outcome outcome, double expiresInSeconds) const
{
    if (!m_pendingState)
        return std::nullopt;
    return returnUrl(outcome, expiresInSeconds);
}

bool QQAuth::take(const ParsedUrl& parts)
{
    // True means the URL belonged to this object, even when it reports a failure; false lets
    // handleOpenURL try the next one.
    if (!m_pendingState || parts.scheme != callbackScheme(m_appId) || parts.host != "auth")
        return false;
    // A mismatch leaves the sign-in pending, so a stray URL doesn't end it.
    if (parts.queryValue("state") != m_pendingState)
        return false;
    // One answer per sign-in: the same URL handed over again finds nothing under way.
    m_pendingState.reset();
    std::string result = parts.queryValue("result").value_or("");
    ServiceRecorder::shared().record(kQQAuthService, "signInAnswer", {{"result", result}});
    // The lock keeps the delegate alive during the call. If it is already gone, the fields below
    // are still updated.
    auto delegate = m_delegate.lock();
    if (result == "ok") {
        // An agreed answer without a token stores empty text and still reaches tencentDidLogin.
        m_accessToken = parts.queryValue("access_token").value_or("");
        m_openId = parts.queryValue("openid").value_or("");
        m_expirationDate.reset();
        std::string expiresIn = parts.queryValue("expires_in").value_or("");
        char* end = nullptr;
        // The whole text must be a finite number: "3600" sets an expiry an hour ahead, while
        // "90x", "inf" or a missing value leaves none.
        double seconds = expiresIn.empty() ? NAN : std::strtod(expiresIn.c_str(), &end);
        if (std::isfinite(seconds) && end && *end == '\0')
            m_expirationDate = Clock::wallNow() + seconds;
        if (delegate)
            delegate->tencentDidLogin();
    } else if (result == "network") {
        if (delegate)
            delegate->tencentDidNotNetWork();
    } else if (delegate) {
        // Unknown or absent results land here as well; the argument is true only for a
        // cancellation.
        delegate->tencentDidNotLogin(result == "cancel");
    }
    return true;
}

bool QQAuth::handleOpenURL(const std::string& url)
{
    auto parts = ParsedUrl::parse(url);
    // A coarse filter on the prefix; take compares the full scheme, including the app id.
    if (!parts || !parts->scheme.starts_with("tencent"))
        return false;
    // Copy the live objects first: a delegate may start another sign-in while being told.
    std::vector<std::shared_ptr<QQAuth>> live;
    for (const auto& weak : registry().live)
        if (auto auth = weak.lock())
            live.push_back(auth);
    for (const auto& auth : live)
        if (auth->take(*parts))
            return true;
    return false;
}

void QQAuth::resetForTesting()
{
    // Existing objects stay with their owners but no longer receive URLs.
    registry() = Registry{};
}

} // namespace kit
