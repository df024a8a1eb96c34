#pragma once

#include "Kit/Core/Json.h"
#include "Main/Network/CSNetWokingConnect.h"
#include "Main/Network/ServerReply.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel {

// The reply rules every request wrapper shares.
//
// A reply is a success when it is a dictionary whose "rt" is 1. Every other reply is a failure:
// "rt" 0 (the server refused, its "message" says why), and also a missing or other "rt", so
// that every request ends in exactly one callback. An empty body is reported as an error, as a
// transport failure is.
class ReplyReader {
public:
    // Codes of the failures a wrapper reports itself, beside the request layer's NetErrorCode.
    static constexpr long kEmptyReply = -1100;       // the server answered with no reply object
    static constexpr long kNoPicture = -1101;        // nothing to upload
    static constexpr long kEncodingFailed = -1102;   // the picture could not be encoded
    static constexpr long kMissingReplyValue = -1103; // a reply lacks a value the next step needs

    static bool isSuccess(const std::optional<kit::Json>& reply);
    static bool isSuccess(const ReplyResult& result);
    // The result a wrapper hands on for a reply: the reply, or an empty-reply error.
    static ReplyResult resultOf(const std::optional<kit::Json>& reply);
    static NetError localError(long code, const std::string& description);

    static bool isError(const ReplyResult& result) { return std::holds_alternative<NetError>(result); }
    // The reply dictionary of a result; a null value after an error.
    static const kit::Json& replyOf(const ReplyResult& result);
    // What a screen shows: the reply's "message", or the error's description.
    static std::string messageOf(const ReplyResult& result);
    // What a screen shows for a refused or unreadable reply: the reply's "message", or
    // `fallback` when it has none (an error's description is never shown here).
    static std::string refusalMessageOr(const ReplyResult& result, std::string_view fallback);
    // What a screen shows for a failed request: `offline` after a transport failure (no reply at
    // all, e.g. "获取新图失败：没有网络！"), else the server's words (the reply's "message", or
    // that of a refusal with an HTTP status: serverWords), else kTooLarge for a refusal as too
    // large, else `serverError`. Each caller passes its own texts: the screens use both "!"
    // and "！".
    static std::string failureMessage(const ReplyResult& result, std::string_view offline,
        std::string_view serverError = "抱歉，服务器出错啦！");
    // What a refusal as too large (HTTP 413) that says nothing itself is shown as.
    static constexpr const char* kTooLarge = "内容太大，服务器拒绝接收";
    // Whether the result is an answer of the server refusing the request (an envelope with "rt"
    // other than 1, or a status outside 200-299), as opposed to no answer at all.
    static bool isServerRefusal(const ReplyResult& result);
    // The server's own words for a failed result: the reply's "message", or the envelope's of a
    // refusal with an HTTP status; "" when it said none.
    static std::string serverWords(const ReplyResult& result);

    // {"message": "错误：<description>", "rt": 0}: how the theme and thread requests report a
    // failure without a reply, so their callers only ever read "rt" and "message".
    static kit::Json failureDictionary(const NetError& error);
    // The reply of a result, or the failure dictionary of its error.
    static kit::Json dictionaryOf(const ReplyResult& result);

    // The opening of a theme or thread reply handler whose block takes (success, values...,
    // dictionary): true when the handler has nothing more to do, because no block waits or the
    // result is a failure. The block then gets NO, `absent` for its values, and dictionaryOf.
    template<class Block, class... Absent>
    static bool reportedFailure(const ReplyResult& result, const Block& block, const Absent&... absent)
    {
        if (!block)
            return true;
        if (isSuccess(result))
            return false;
        block(false, absent..., dictionaryOf(result));
        return true;
    }

    // Sends a request to the API host with the stored ticket; the handler runs exactly once, on
    // the main thread, with the reply or the error. An empty body is an error (kEmptyReply) by
    // default; with EmptyReply::AsNull it comes as a null reply instead, for screens that show it
    // as they show a refusal and keep the error for a transport failure (failureMessage then
    // gives the general text for it, not the offline one).
    using ResultHandler = kit::OnceCallback<void(const ReplyResult& result)>;
    enum class EmptyReply { AsError, AsNull };
    static void requestApi(const std::string& path, Params params, const std::string& method, ResultHandler handler,
        EmptyReply empty = EmptyReply::AsError);

    // "last_id" of a reply as a signed 64-bit cursor; null, absent or unreadable reads as 0.
    static std::int64_t lastId(const kit::Json& reply);

    // How a page request sends its cursor: as a number, or as the text of its unsigned value
    // (the theme pages and most of the square's feeds: -1 goes out as 18446744073709551615).
    enum class CursorForm { Signed, Unsigned };
    // Adds "last_id" to a page request's parameters unless the cursor is 0 (the first page).
    static void addCursor(Params& params, std::int64_t lastId, CursorForm form = CursorForm::Signed);
    static Params cursorParams(std::int64_t lastId, CursorForm form = CursorForm::Signed);

    // The texts of an object's "emotions" list (picture addresses); other entries are left out.
    static std::vector<std::string> pictures(const kit::Json& object);
};

} // namespace mirel
