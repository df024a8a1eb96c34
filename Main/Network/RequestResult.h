#pragma once

#include "Kit/Core/Json.h"
#include "Main/Network/CSNetWokingConnect.h"

#include <string>
#include <variant>

namespace mirel {

// What a request wrapper hands back besides its models: the server's reply dictionary, or the
// error when no usable reply came (transport failure, an empty or unreadable body, or a
// request the wrapper could not make). Screens tell the two apart with isError().
class RequestResult {
public:
    // Codes of the failures a wrapper reports itself, beside the transport's own.
    static constexpr long kUnreadableReply = -1100;  // empty body, or not a dictionary
    static constexpr long kNoPicture = -1101;        // nothing to upload
    static constexpr long kEncodingFailed = -1102;   // the picture could not be encoded
    static constexpr long kMissingReplyValue = -1103; // a needed value is absent from the reply

    RequestResult()
        : m_value(kit::Json::object())
    {
    }
    RequestResult(kit::Json reply)
        : m_value(std::move(reply))
    {
    }
    RequestResult(NetError error)
        : m_value(std::move(error))
    {
    }

    bool isError() const { return std::holds_alternative<NetError>(m_value); }
    // The reply dictionary; a null value after an error.
    const kit::Json& reply() const;
    kit::Json& reply();
    // The error; nullptr when a reply came.
    const NetError* error() const { return std::get_if<NetError>(&m_value); }
    // What a screen shows: the reply's "message" text, or the error's description.
    std::string message() const;

private:
    std::variant<kit::Json, NetError> m_value;
};

} // namespace mirel
