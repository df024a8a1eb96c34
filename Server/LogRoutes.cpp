#include "Server/LogRoutes.h"

#include "Server/Community.h"
#include "Server/RouteSupport.h"

#include <httplib.h>

namespace mirel::server {

namespace {
constexpr std::size_t kMaxBatchBytes = 256 * 1024;
}

void registerLogRoutes(httplib::Server& http, Community& community)
{
    // One multipart field "data" holding a JSON array of event records. No ticket is needed:
    // events are sent before sign-in too.
    http.Post(logRoute("collect/action"), [&community](const httplib::Request& req, httplib::Response& res) {
        // The app sends one event at a time; a batch this size is already generous, and the
        // parsed tree of a larger one would cost many times its size before a bound could apply.
        auto data = formValue(req, "data", kMaxBatchBytes);
        if (!data) {
            replyFailure(res, "missing data");
            return;
        }
        auto parsed = kit::parseJson(*data);
        if (!parsed || !parsed->is_array()) {
            replyFailure(res, "data is not a JSON array");
            return;
        }
        for (const auto& event : *parsed) {
            if (!event.is_object() || !event.contains("action") || !event["action"].is_string()) {
                replyFailure(res, "an event without an action");
                return;
            }
        }
        for (const auto& event : *parsed)
            community.addEvent(event);
        replyOk(res);
    });
}

} // namespace mirel::server
