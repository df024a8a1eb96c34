#pragma once

#include "Kit/Core/Json.h"

#include <string>
#include <string_view>

namespace mirel {

// What a theme screen shows for a refused or failed request: the reply's "message" when it has
// one (a failure on the way arrives as "错误：..."), else `fallback`. A refusal never shows an
// empty heads-up.
inline std::string replyMessageOr(const kit::Json& reply, std::string_view fallback)
{
    if (reply.is_object()) {
        auto it = reply.find("message");
        if (it != reply.end() && it->is_string() && !it->get<std::string>().empty())
            return it->get<std::string>();
    }
    return std::string(fallback);
}

} // namespace mirel
