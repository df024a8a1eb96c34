#pragma once

#include <string>
#include <variant>

namespace kit {

// What a share to WeChat is made of. Bytes are held as std::string.

struct WeChatWebPage {
    std::string url;
};

struct WeChatPicture {
    std::string data;   // the encoded picture
};

struct WeChatEmoticon {
    std::string data;   // the file bytes, an animated GIF as it is
};

using WeChatMediaObject = std::variant<std::monostate, WeChatWebPage, WeChatPicture, WeChatEmoticon>;

// The media message: title, description, thumbnail (encoded picture bytes) and one media object.
struct WeChatMediaMessage {
    std::string title;
    std::string description;
    std::string thumbData;
    WeChatMediaObject mediaObject;
};

enum class WeChatScene { Session = 0, Timeline = 1 };

// A request to send a message: a text (shown alone when textOnly is set) or the media message,
// to a chat or the timeline.
struct WeChatSendRequest {
    std::string text;
    bool textOnly = false;
    WeChatMediaMessage message;
    WeChatScene scene = WeChatScene::Session;
};

// A request to sign in through WeChat: the permissions asked for and a value of the caller's
// that comes back unchanged, so the caller can tell its own answer from a planted one.
struct WeChatAuthRequest {
    std::string scope;
    std::string state;
};

// WeChat's answers when it returns to the app.
struct WeChatAuthResponse {
    int errorCode = 0;      // 0 agreed, -2 the user cancelled, -4 refused
    std::string code;       // the one-time code to exchange on the app's server
    std::string state;
};

struct WeChatSendResponse {
    int errorCode = 0;      // 0 sent, -2 the user cancelled
};

using WeChatResponse = std::variant<WeChatAuthResponse, WeChatSendResponse>;

// Who WeChat's answers go to.
class WeChatApiDelegate {
public:
    virtual ~WeChatApiDelegate() = default;
    // WeChat asks the app for something (a message to send back); the app may ignore it.
    virtual void onReq(const std::string& requestKind) {}
    virtual void onResp(const WeChatResponse& response) {}
};

} // namespace kit
