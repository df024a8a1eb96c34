/*
 * Turns a QQ share request into a JSON message with picture attachments, decides whether it can go
 * out, hands it to Outbox and answers a QQSendResult code. Both public sends run through the one
 * private send and differ only in the target name they pass. The checks take the installed flag
 * from ServiceSettings and the application id from QQAuth. Each send is recorded once its result
 * is known, whether or not it went out.
 */
#include "Kit/Services/QQShare.h"

#include "Kit/Core/ParsedUrl.h"
#include "Kit/Services/Outbox.h"
#include "Kit/Services/QQAuth.h"
#include "Kit/Services/ServiceRecorder.h"
#include "Kit/Services/ServiceSettings.h"

#include <algorithm>
#include <cctype>

namespace kit {

namespace {
constexpr const char* kQQShareService = "qq";

bool isDecimal(const std::string& text)
{
    // all_of answers true for an empty range, so empty text is ruled out first. The cast is needed
    // because isdigit is undefined for negative char values. "1104" passes, "11a4" does not.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}
// The message as the person receiving it would see it: each picture's size and kind.
Json withPictures(Json message, const std::vector<Outbox::Attachment>& attachments)
{
    for (const Outbox::Attachment& attachment : attachments)
        message[attachment.role] = Outbox::describePicture(attachment.bytes);
    return message;
}
} // namespace

bool QQShare::isQQInstalled()
{
    bool installed = ServiceSettings::qqInstalled();
    ServiceRecorder::shared().record(kQQShareService, "shareIsQQInstalled", {{"answer", installed}});
    return installed;
}

int QQShare::sendToQQ(const QQMessageRequest& request)
{
    return send(request, "chat");
}

int QQShare::sendToQzone(const QQMessageRequest& request)
{
    return send(request, "qzone");
}

int QQShare::send(const QQMessageRequest& request, const char* target)
{
    Json message;
    std::vector<Outbox::Attachment> attachments;
    bool valid = false;
    if (auto* news = std::get_if<QQNewsContent>(&request.content)) {
        std::string scheme = urlScheme(news->url);
        message = {{"kind", "news"}, {"url", news->url}, {"title", news->title}, {"description", news->description}};
        valid = (scheme == "http" || scheme == "https") && ParsedUrl::parse(news->url).has_value();
        if (!news->previewData.empty())
            attachments.push_back({"preview", news->previewData});
    } else if (auto* image = std::get_if<QQImageContent>(&request.content)) {
        message = {{"kind", "image"}, {"title", image->title}, {"description", image->description}};
        valid = !image->data.empty();
        // Attached even when empty: valid is then false and delivery is never reached.
        attachments.push_back({"picture", image->data});
        if (!image->previewData.empty())
            attachments.push_back({"preview", image->previewData});
    } else if (auto* text = std::get_if<QQTextContent>(&request.content)) {
        message = {{"kind", "text"}, {"text", text->text}};
        valid = !text->text.empty();
    }

    // The order of the checks decides which code wins: an empty text sent while QQ is not
    // installed answers 1, not 3. Delivery is tried only after the other checks pass.
    int result = QQSendSent;
    if (!ServiceSettings::qqInstalled())
        result = QQSendNotInstalled;
    else if (!isDecimal(QQAuth::registeredAppId()))
        result = QQSendAppNotRegistered;
    else if (!valid)
        result = QQSendContentInvalid;
    else if (!Outbox::deliver(kQQShareService, target, withPictures(message, attachments), attachments))
        result = QQSendFailed;

    // withPictures worked on its own copy, so the record holds the texts, target and result but no
    // picture descriptions.
    Json described = message;
    described["target"] = target;
    described["result"] = result;
    ServiceRecorder::shared().record(kQQShareService, "send", described);
    return result;
}

} // namespace kit
