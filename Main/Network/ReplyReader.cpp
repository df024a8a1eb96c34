#include "Main/Network/ReplyReader.h"

#include "Kit/Core/JsonModel.h"
#include "Kit/Core/Keychain.h"
#include "Kit/Core/Text.h"

namespace mirel {

bool ReplyReader::isSuccess(const std::optional<kit::Json>& reply)
{
    if (!reply || !reply->is_object())
        return false;
    const kit::Json& rt = kit::jsonValue(*reply, "rt");
    if (rt.is_number_integer())
        return rt.is_number_unsigned() ? rt.get<std::uint64_t>() == 1 : rt.get<std::int64_t>() == 1;
    if (rt.is_number_float())
        return rt.get<double>() == 1.0;
    return false;
}

NetError ReplyReader::localError(long code, const std::string& description)
{
    NetError error;
    error.code = code;
    error.localizedDescription = description;
    return error;
}

NetError ReplyReader::unreadableReply()
{
    return localError(RequestResult::kUnreadableReply, "服务器返回的内容无法识别");
}

RequestResult ReplyReader::failureResult(const std::optional<kit::Json>& reply)
{
    if (!reply || !reply->is_object())
        return RequestResult(unreadableReply());
    return RequestResult(*reply);
}

kit::Json ReplyReader::failureDictionary(const NetError& error)
{
    return {{"message", kit::format("错误：%@", error.localizedDescription)}, {"rt", 0}};
}

RequestResult ReplyReader::failureDictionaryResult(const RequestResult& result)
{
    if (const NetError* error = result.error())
        return RequestResult(failureDictionary(*error));
    return result;
}

std::optional<std::string> ReplyReader::storedTicket()
{
    auto ticket = kit::Keychain::get("ticketStr");
    if (!ticket || ticket->empty())
        return std::nullopt;
    return ticket;
}

std::int64_t ReplyReader::lastId(const kit::Json& reply)
{
    return kit::readInt64(reply, "last_id");
}

} // namespace mirel
