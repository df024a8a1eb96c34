/*
 * Plays WeChat's side of registering, sharing and signing in, around one shared state: the
 * registered id and the state value of the sign-in under way. registerApp has to succeed first,
 * since requests and returning URLs are refused while the id is empty. sendAuthReq stores the
 * state value, and handleOpenURL accepts a sign-in answer that carries it, clears it and calls the
 * delegate. The automatic answer and the test hook build their URL with the same returnUrl.
 */
#include "Kit/Services/WeChatApi.h"

#include "Kit/Core/ParsedUrl.h"
#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/Uuid.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceSettings.h"

#include <cctype>
#include <charconv>

namespace kit {

namespace {
constexpr const char* kWeChatApiService = "wechat";

struct WeChatState {
    std::string appId;
    // Set by sendAuthReq and cleared by the matching answer. A second sign-in overwrites it, so a
    // late answer to the first no longer matches if the state values differ.
    std::optional<std::string> pendingAuthState;
};

WeChatState& weChatState()
{
    static WeChatState s;
    return s;
}

// An application id becomes the scheme WeChat returns with, so it must be one.
bool isValidWeChatAppId(const std::string& appId)
{
    // The added colon lets the id be read as a URL's scheme, which must give back the entire id in
    // lower case. "wx12" passes; "a:b" does not, as its scheme ends at the first colon.
    return !appId.empty() && appId.size() <= 64 && urlScheme(appId + ":") == asciiLower(appId);
}

int errorCodeOf(const ParsedUrl& parts)
{
    std::string text = parts.queryValue("errCode").value_or("0");
    int code = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
    // The number must fill the whole text: "12x", an empty value or one too large for int gives
    // -1, so a garbled code is not taken for 0, agreed. A URL without errCode does count as 0.
    return ec == std::errc() && end == text.data() + text.size() ? code : -1;
}

std::string returnUrl(int errorCode, const std::string& authState)
{
    // The scheme is lowered to match the comparison in handleOpenURL, and the state is encoded so
    // that an "&" inside it cannot end the value early.
    std::string url = asciiLower(weChatState().appId) + "://oauth?errCode=" + std::to_string(errorCode) + "&state=" + percentEncode(authState);
    if (errorCode == 0)
        url += "&code=" + randomHex();
    return url;
}
} // namespace

bool WeChatApi::registerApp(const std::string& appId)
{
    // Recorded before the check, so refused ids show up too. A refused id leaves the one
    // registered earlier in place.
    ServiceRecorder::shared().record(kWeChatApiService, "registerApp", {{"appId", appId}});
    if (!isValidWeChatAppId(appId))
        return false;
    weChatState().appId = appId;
    return true;
}

std::string WeChatApi::registeredAppId()
{
    return weChatState().appId;
}

bool WeChatApi::isWXAppInstalled()
{
    bool installed = ServiceSettings::weChatInstalled();
    ServiceRecorder::shared().record(kWeChatApiService, "isWXAppInstalled", {{"answer", installed}});
    return installed;
}

bool WeChatApi::sendReq(const WeChatSendRequest& request)
{
    const WeChatMediaMessage& message = request.message;
    std::string target = request.scene == WeChatScene::Timeline ? "timeline" : "session";
    // Stays null for a text-only request and for a message with no media object; the latter also
    // leaves hasContent false and is refused below.
    Json media = nullptr;
    std::vector<Outbox::Attachment> attachments;
    bool hasContent = false;
    if (request.textOnly) {
        hasContent = !request.text.empty();
    } else if (auto* page = std::get_if<WeChatWebPage>(&message.mediaObject)) {
        media = {{"kind", "webPage"}, {"url", page->url}};
        hasContent = !page->url.empty();
    } else if (auto* picture = std::get_if<WeChatPicture>(&message.mediaObject)) {
        media = {{"kind", "picture"}};
        hasContent = !picture->data.empty();
        attachments.push_back({"picture", picture->data});
    } else if (auto* emoticon = std::get_if<WeChatEmoticon>(&message.mediaObject)) {
        media = {{"kind", "emoticon"}};
        hasContent = !emoticon->data.empty();
        attachments.push_back({"picture", emoticon->data});
    }
    if (!message.thumbData.empty())
        attachments.push_back({"thumb", message.thumbData});

    Json described = {{"scene", target}, {"text", request.text}, {"textOnly", request.textOnly}, {"title", message.title},
        {"description", message.description}, {"media", media}, {"thumbBytes", message.thumbData.size()}};
    // Recorded ahead of the checks, so a refused request is seen as well.
    ServiceRecorder::shared().record(kWeChatApiService, "sendReq", described);
    if (weChatState().appId.empty() || !ServiceSettings::weChatInstalled() || !hasContent)
        return false;
    // The message as the person receiving it would see it: the picture's and the thumbnail's
    // size and kind beside their files.
    described.erase("thumbBytes");
    // The record names the scene, while the delivered message carries its number with the name
    // beside it: 1 and "timeline", or 0 and "session".
    described["scene"] = static_cast<int>(request.scene);
    described["sceneName"] = target;
    for (const Outbox::Attachment& attachment : attachments)
        described[attachment.role] = Outbox::describePicture(attachment.bytes);
    return Outbox::deliver(kWeChatApiService, target, described, attachments).has_value();
}

bool WeChatApi::sendAuthReq(const WeChatAuthRequest& request)
{
    ServiceRecorder::shared().record(kWeChatApiService, "sendAuthReq", {{"scope", request.scope}});
    if (weChatState().appId.empty() || !ServiceSettings::weChatInstalled() || request.scope.empty() || request.state.empty())
        return false;
    // Must be stored before any answer comes back, or handleOpenURL would refuse it.
    weChatState().pendingAuthState = request.state;
    if (ServiceSettings::answersSignIn()) {
        std::string url = returnUrl(0, request.state);
        // The URL is captured by value because the lambda runs after this call has returned.
        dispatchAfter(0.3, [url] { ServiceSettings::returnToApp(url); });
    }
    return true;
}

bool WeChatApi::handleOpenURL(const std::string& url, WeChatApiDelegate& delegate)
{
    auto parts = ParsedUrl::parse(url);
    if (!parts || weChatState().appId.empty() || parts->scheme != asciiLower(weChatState().appId))
        return false;
    if (parts->host == "oauth") {
        auto returned = parts->queryValue("state");
        // A URL without a state gives an empty optional, which differs from the pending value, so
        // past this line returned holds a value.
        if (!weChatState().pendingAuthState || returned != weChatState().pendingAuthState)
            return false;
        // Cleared before the delegate is told, so onResp can start a new sign-in without losing
        // its state, and the same URL opened a second time is refused.
        weChatState().pendingAuthState.reset();
        WeChatAuthResponse response;
        response.errorCode = errorCodeOf(*parts);
        response.state = *returned;
        if (response.errorCode == 0)
            response.code = parts->queryValue("code").value_or("");
        ServiceRecorder::shared().record(kWeChatApiService, "onResp", {{"kind", "auth"}, {"errorCode", response.errorCode}});
        delegate.onResp(response);
        return true;
    }
    if (parts->host == "sendreply") {
        WeChatSendResponse response {errorCodeOf(*parts)};
        ServiceRecorder::shared().record(kWeChatApiService, "onResp", {{"kind", "send"}, {"errorCode", response.errorCode}});
        delegate.onResp(response);
        return true;
    }
    return false;
}

std::optional<std::string> WeChatApi::authReturnUrlForTesting(int errorCode)
{
    if (!weChatState().pendingAuthState)
        return std::nullopt;
    // Building the URL does not use up the sign-in: the pending state stays until handleOpenURL
    // takes an answer.
    return returnUrl(errorCode, *weChatState().pendingAuthState);
}

void WeChatApi::resetForTesting()
{
    weChatState() = WeChatState{};
}

} // namespace kit
