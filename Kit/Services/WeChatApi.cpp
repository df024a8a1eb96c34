#include "Kit/Services/WeChatApi.h"

#include "Kit/Core/RunLoop.h"
#include "Kit/Core/Text.h"
#include "Kit/Core/UrlParts.h"
#include "Kit/Core/Uuid.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceSettings.h"

#include <cctype>
#include <charconv>

namespace kit {

namespace {
constexpr const char* kService = "wechat";

struct State {
    std::string appId;
    std::optional<std::string> pendingAuthState;
};

State& state()
{
    static State s;
    return s;
}

// An application id becomes the scheme WeChat returns with, so it must be one.
bool isValidAppId(const std::string& appId)
{
    return !appId.empty() && appId.size() <= 64 && urlScheme(appId + ":") == asciiLower(appId);
}

int errorCodeOf(const UrlParts& parts)
{
    std::string text = parts.queryValue("errCode").value_or("0");
    int code = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
    return ec == std::errc() && end == text.data() + text.size() ? code : -1;
}

std::string returnUrl(int errorCode, const std::string& authState)
{
    std::string url = asciiLower(state().appId) + "://oauth?errCode=" + std::to_string(errorCode) + "&state=" + percentEncode(authState);
    if (errorCode == 0)
        url += "&code=" + randomHex();
    return url;
}
} // namespace

bool WeChatApi::registerApp(const std::string& appId)
{
    ServiceRecorder::shared().record(kService, "registerApp", {{"appId", appId}});
    if (!isValidAppId(appId))
        return false;
    state().appId = appId;
    return true;
}

std::string WeChatApi::registeredAppId()
{
    return state().appId;
}

bool WeChatApi::isWXAppInstalled()
{
    bool installed = ServiceSettings::weChatInstalled();
    ServiceRecorder::shared().record(kService, "isWXAppInstalled", {{"answer", installed}});
    return installed;
}

bool WeChatApi::sendReq(const WeChatSendRequest& request)
{
    const WeChatMediaMessage& message = request.message;
    std::string target = request.scene == WeChatScene::Timeline ? "timeline" : "session";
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
    ServiceRecorder::shared().record(kService, "sendReq", described);
    if (state().appId.empty() || !ServiceSettings::weChatInstalled() || !hasContent)
        return false;
    // The message as the person receiving it would see it: the picture's and the thumbnail's
    // size and kind beside their files.
    described.erase("thumbBytes");
    described["scene"] = static_cast<int>(request.scene);
    described["sceneName"] = target;
    for (const Outbox::Attachment& attachment : attachments)
        described[attachment.role] = Outbox::describePicture(attachment.bytes);
    return Outbox::deliver(kService, target, described, attachments).has_value();
}

bool WeChatApi::sendAuthReq(const WeChatAuthRequest& request)
{
    ServiceRecorder::shared().record(kService, "sendAuthReq", {{"scope", request.scope}});
    if (state().appId.empty() || !ServiceSettings::weChatInstalled() || request.scope.empty() || request.state.empty())
        return false;
    state().pendingAuthState = request.state;
    if (ServiceSettings::answersSignIn()) {
        std::string url = returnUrl(0, request.state);
        dispatchAfter(0.3, [url] { ServiceSettings::returnToApp(url); });
    }
    return true;
}

bool WeChatApi::handleOpenURL(const std::string& url, WeChatApiDelegate& delegate)
{
    auto parts = UrlParts::parse(url);
    if (!parts || state().appId.empty() || parts->scheme != asciiLower(state().appId))
        return false;
    if (parts->host == "oauth") {
        auto returned = parts->queryValue("state");
        if (!state().pendingAuthState || returned != state().pendingAuthState)
            return false;
        state().pendingAuthState.reset();
        WeChatAuthResponse response;
        response.errorCode = errorCodeOf(*parts);
        response.state = *returned;
        if (response.errorCode == 0)
            response.code = parts->queryValue("code").value_or("");
        ServiceRecorder::shared().record(kService, "onResp", {{"kind", "auth"}, {"errorCode", response.errorCode}});
        delegate.onResp(response);
        return true;
    }
    if (parts->host == "sendreply") {
        WeChatSendResponse response {errorCodeOf(*parts)};
        ServiceRecorder::shared().record(kService, "onResp", {{"kind", "send"}, {"errorCode", response.errorCode}});
        delegate.onResp(response);
        return true;
    }
    return false;
}

std::optional<std::string> WeChatApi::authReturnUrlForTesting(int errorCode)
{
    if (!state().pendingAuthState)
        return std::nullopt;
    return returnUrl(errorCode, *state().pendingAuthState);
}

void WeChatApi::resetForTesting()
{
    state() = State{};
}

} // namespace kit
