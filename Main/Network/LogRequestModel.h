#pragma once

#include "Main/Network/ServerReply.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// Sends one usage event to the log collector ("collect/action" on the log host) and forgets it:
// no queue, no retry, no batching. The event carries no ticket and none of the request layer's
// headers, and sends no events about itself.
class LogRequestModel {
public:
    // (success, the decoded reply or the error). Runs on the main thread.
    using Completion = std::function<void(bool success, const ReplyResult& result)>;

    // action: one of LogAction; message: left out of the record when none. The completion may
    // be empty; when given it runs exactly once.
    static void postJsonLogWithAction(std::string_view action, const std::optional<std::string>& message, Completion blok = {});

    // The record in its key order, as sent inside a one-element array.
    static nlohmann::ordered_json makeRecord(std::string_view action, const std::optional<std::string>& message);
};

} // namespace mirel
