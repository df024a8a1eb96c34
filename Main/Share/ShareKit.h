#pragma once

#include "Kit/Services/WeChatMessage.h"
#include "Main/Share/ShareKitObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kit { class AlertController; }

namespace mirel {

class QQConnect;

// The share service: turns one ShareKitObject into a message for a WeChat chat, the WeChat
// timeline, a QQ chat or Qzone. WeChat messages are built here; QQ and Qzone messages are built
// by the QQ connector, after a QQ sign-in when none is stored. Main thread only. The answers say
// whether the message was handed over in this call; the service shows its own failure messages
// (global heads-up) and never a success message.
class ShareKit : public kit::WeChatApiDelegate, public std::enable_shared_from_this<ShareKit> {
public:
    static ShareKit& sharedInstance();
    // A service of its own over the given QQ connector (tests).
    static std::shared_ptr<ShareKit> create(std::shared_ptr<QQConnect> qq);

    // The payload to a WeChat chat.
    bool shareToWeChat(const ShareKitObject& obj);
    // The payload to the WeChat timeline.
    bool shareToWeChatMoment(const ShareKitObject& obj);
    // YES when WeChat accepted the request; WeChat missing or a refused request show a failure
    // message and answer NO.
    bool shareToWeChat(const ShareKitObject& obj, bool isMoment);
    // To a QQ chat (toQQ, which wins) or to Qzone. Without a usable QQ sign-in it starts one and
    // answers NO at once; the share then goes out when the sign-in has been stored. YES only
    // when the message was handed to QQ in this call.
    bool shareObject(const ShareKitObject& obj, bool toQQ, bool toQzone);

    // WeChat's request callback: nothing in the app acts on it.
    void onReq(const std::string& requestKind) override {}

    // Declared with the service; no operation reads or writes them.
    std::shared_ptr<kit::AlertController> actionSheet;
    std::shared_ptr<ShareKitObject> obj;
    std::int64_t type = 0;

private:
    explicit ShareKit(std::shared_ptr<QQConnect> qq);
    QQConnect& qq() const;

    std::shared_ptr<QQConnect> m_qq; // empty: the shared connector
};

} // namespace mirel
