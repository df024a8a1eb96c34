#pragma once

#include "Kit/Services/QQMessage.h"

namespace kit {

// The stand-in for QQ's share interface: hands a message to a QQ chat or to Qzone and answers
// a result code (QQSendSent when it went out). A sent message is written into Outbox/. QQ must
// know the app: a sign-in object (QQAuth) with a valid application id has to exist first.
class QQShare {
public:
    static bool isQQInstalled();
    static int sendToQQ(const QQMessageRequest& request);
    static int sendToQzone(const QQMessageRequest& request);

private:
    static int send(const QQMessageRequest& request, const char* target);
};

} // namespace kit
