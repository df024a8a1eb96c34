#pragma once

#include "Kit/Core/Json.h"
#include "Main/Network/CSNetWokingConnect.h"
#include "Main/Network/RequestResult.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mirel {

// The reply rules every request wrapper shares.
//
// A reply is a success when it is a dictionary whose "rt" is the number 1. Every other reply is
// a failure: "rt" 0 (the server refused, its "message" says why), and also a missing or other
// "rt", so that every request ends in exactly one callback. A body that is empty or not a
// dictionary is reported as an error, as a transport failure is.
class ReplyReader {
public:
    static bool isSuccess(const std::optional<kit::Json>& reply);
    // The result of a reply that is not a success: the reply itself when it is a dictionary,
    // else an unreadable-reply error.
    static RequestResult failureResult(const std::optional<kit::Json>& reply);
    static NetError unreadableReply();
    static NetError localError(long code, const std::string& description);

    // {"message": "错误：<description>", "rt": 0}: how the theme and thread requests report a
    // failure without a reply, so their callers only ever read "rt" and "message".
    static kit::Json failureDictionary(const NetError& error);
    static RequestResult failureDictionaryResult(const RequestResult& result);

    // The session ticket every request sends: the stored "ticketStr", or nothing before sign-in.
    static std::optional<std::string> storedTicket();

    // "last_id" of a reply as a signed 64-bit cursor; null, absent or unreadable reads as 0.
    static std::int64_t lastId(const kit::Json& reply);
};

} // namespace mirel
