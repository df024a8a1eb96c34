/*
 * Reads a request's outcome as a reply or as screen text, whichever of the two kinds of value it
 * holds.
 */
#include "Main/Network/RequestResult.h"

namespace mirel {

const kit::Json& RequestResult::reply() const
{
    static const kit::Json null;
    const kit::Json* reply = std::get_if<kit::Json>(&m_value);
    return reply ? *reply : null;
}

// Asking for a writable reply discards a held error: isError() is false afterwards.
kit::Json& RequestResult::reply()
{
    if (!std::holds_alternative<kit::Json>(m_value))
        m_value = kit::Json();
    return std::get<kit::Json>(m_value);
}

std::string RequestResult::message() const
{
    if (const NetError* error = this->error())
        return error->localizedDescription;
    return kit::jsonString(reply(), "message").value_or(std::string());
}

} // namespace mirel
