#pragma once

#include <string>
#include <variant>

namespace kit {

// What a share to QQ is made of. Bytes are held as std::string.

// A link with a title, a description and a preview picture.
struct QQNewsContent {
    std::string url;
    std::string title;
    std::string description;
    std::string previewData;
};

// A picture (any encoded form, an animated GIF as it is) with its preview.
struct QQImageContent {
    std::string data;
    std::string previewData;
    std::string title;
    std::string description;
};

struct QQTextContent {
    std::string text;
};

using QQContent = std::variant<QQNewsContent, QQImageContent, QQTextContent>;

struct QQMessageRequest {
    QQContent content;
};

// The share interface's answers; 0 is the only one that means sent.
enum QQSendResult : int {
    QQSendSent = 0,
    QQSendNotInstalled = 1,
    QQSendAppNotRegistered = 2,
    QQSendContentInvalid = 3,
    QQSendFailed = 4,
};

} // namespace kit
