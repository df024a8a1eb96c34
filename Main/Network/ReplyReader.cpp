/*
 * Sorts request results into success, refusal and transport failure, and picks the text a screen
 * shows for them. resultOf puts a reply or an error into one ReplyResult, and the other helpers
 * read that value without changing it. requestApi sends with the stored ticket and brings the
 * answer into the same form, while the cursor helpers build the parameters of page requests.
 * Nothing is remembered between calls.
 */
#include "Main/Network/ReplyReader.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/Text.h"
#include "Main/Network/LoginModel.h"

namespace mirel {

// replyRt does the reading, so 1, true and "1" all count as success; a missing "rt" gives nullopt,
// which never equals 1.
bool ReplyReader::isSuccess(const std::optional<kit::Json>& reply)
{
    return reply && reply->is_object() && replyRt(*reply) == 1;
}

bool ReplyReader::isSuccess(const ReplyResult& result)
{
    const kit::Json* reply = std::get_if<kit::Json>(&result);
    return reply && reply->is_object() && replyRt(*reply) == 1;
}

NetError ReplyReader::localError(long code, const std::string& description)
{
    NetError error;
    error.code = code;
    error.localizedDescription = description;
    return error;
}

ReplyResult ReplyReader::resultOf(const std::optional<kit::Json>& reply)
{
    if (!reply || !reply->is_object())
        return localError(kEmptyReply, "服务器没有返回内容。");
    return *reply;
}

// The static null outlives the call, so a reference can be returned after an error too. A reply is
// returned from inside result and is valid only as long as result is.
const kit::Json& ReplyReader::replyOf(const ReplyResult& result)
{
    static const kit::Json null;
    const kit::Json* reply = std::get_if<kit::Json>(&result);
    return reply ? *reply : null;
}

std::string ReplyReader::messageOf(const ReplyResult& result)
{
    if (const NetError* error = std::get_if<NetError>(&result))
        return error->localizedDescription;
    return replyMessage(replyOf(result));
}

std::string ReplyReader::refusalMessageOr(const ReplyResult& result, std::string_view fallback)
{
    const auto* reply = std::get_if<kit::Json>(&result);
    std::string message = reply ? replyMessage(*reply) : std::string();
    return message.empty() ? std::string(fallback) : message;
}

// Looks only for a missing answer, so a success gives true as well; ask about failed results only.
bool ReplyReader::isServerRefusal(const ReplyResult& result)
{
    const NetError* error = std::get_if<NetError>(&result);
    return !error || error->code == NetErrorCode::BadServerResponse;
}

std::string ReplyReader::serverWords(const ReplyResult& result)
{
    if (const NetError* error = std::get_if<NetError>(&result))
        return error->code == NetErrorCode::BadServerResponse ? error->serverMessage : std::string();
    return replyMessage(replyOf(result));
}

// The order decides: a 413 whose body says nothing gives kTooLarge, one with a "message" shows
// that instead, and a reply with "rt" 0 and no "message" gives serverError.
std::string ReplyReader::failureMessage(const ReplyResult& result, std::string_view offline, std::string_view serverError)
{
    if (!isServerRefusal(result))
        return std::string(offline);
    if (std::string words = serverWords(result); !words.empty())
        return words;
    const NetError* error = std::get_if<NetError>(&result);
    return std::string(error && error->httpStatus == 413 ? kTooLarge : serverError);
}

kit::Json ReplyReader::failureDictionary(const NetError& error)
{
    return {{"message", kit::format("错误：%@", error.localizedDescription)}, {"rt", 0}};
}

kit::Json ReplyReader::dictionaryOf(const ReplyResult& result)
{
    if (const NetError* error = std::get_if<NetError>(&result))
        return failureDictionary(*error);
    return std::get<kit::Json>(result);
}

void ReplyReader::requestApi(const std::string& path, Params params, const std::string& method, ResultHandler handler, EmptyReply empty)
{
    // Exactly one of the two blocks runs; both reach the handler through one shared slot.
    auto once = std::make_shared<ResultHandler>(std::move(handler));
    CSNetWokingConnect::requestWithURLForHeader(path, std::move(params), method, LoginModel::storedTicket(),
        [handler = once, empty](const std::optional<kit::Json>& reply) {
            // With AsNull the handler gets a null value, which isSuccess rejects yet
            // isServerRefusal accepts.
            if (empty == EmptyReply::AsNull)
                std::move(*handler)(ReplyResult(reply.value_or(kit::Json())));
            else
                std::move(*handler)(resultOf(reply));
        },
        [handler = once](const NetError& error) { std::move(*handler)(ReplyResult(error)); });
}

std::int64_t ReplyReader::lastId(const kit::Json& reply)
{
    return kit::readInt64(reply, "last_id");
}

// A cursor of 0 leaves params untouched, even a "last_id" already in it; another value overwrites
// that entry.
void ReplyReader::addCursor(Params& params, std::int64_t lastId, CursorForm form)
{
    if (lastId == 0)
        return;
    if (form == CursorForm::Unsigned)
        params["last_id"] = std::to_string(static_cast<std::uint64_t>(lastId));
    else
        params["last_id"] = lastId;
}

Params ReplyReader::cursorParams(std::int64_t lastId, CursorForm form)
{
    Params params;
    addCursor(params, lastId, form);
    return params;
}

std::vector<std::string> ReplyReader::pictures(const kit::Json& object)
{
    std::vector<std::string> out;
    for (const kit::Json& item : kit::readList(object, "emotions")) {
        if (item.is_string())
            out.push_back(item.get<std::string>());
    }
    return out;
}

} // namespace mirel
