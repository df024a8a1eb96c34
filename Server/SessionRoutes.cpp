#include "Server/SessionRoutes.h"

#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/RouteSupport.h"

#include <httplib.h>

namespace mirel::server {

namespace {
constexpr std::size_t kMaxDeviceIdBytes = 128;

kit::Json userRecord(const CommunityUser& user)
{
    return kit::Json{{"id", user.id}, {"name", user.name}, {"avatar", user.avatar}};
}
} // namespace

void registerSessionRoutes(httplib::Server& http, Community& community)
{
    // The app signs in with its device identifier (form "device_id", "tp" = 1) and receives the
    // ticket "t" that later requests carry in their `ticket` header.
    http.Post(apiRoute("sign_in"), [&community](const httplib::Request& req, httplib::Response& res) {
        auto deviceId = formValue(req, "device_id");
        if (!deviceId || deviceId->empty()) {
            replyFailure(res, "缺少设备标识");
            return;
        }
        if (!isAcceptableText(*deviceId)) {
            replyJson(res, unacceptableText());
            return;
        }
        // Each new device id is a new user for good: an id is a short token, not a text.
        if (deviceId->size() > kMaxDeviceIdBytes) {
            replyFailure(res, "设备标识不对");
            return;
        }
        // A refusal is said as one, never as a success without a ticket.
        auto ticket = community.signInFrom(*deviceId, req.remote_addr);
        if (!ticket) {
            replyFailure(res, ticket.error());
            return;
        }
        replyOk(res, kit::Json{{"t", *ticket}});
    });

    // The record sits at the top level of the reply, beside "rt".
    http.Get(apiRoute("user/?"), [&community](const httplib::Request& req, httplib::Response& res) {
        auto user = requireUser(req, res, community);
        if (!user)
            return;
        replyOk(res, userRecord(*user));
    });
}

} // namespace mirel::server
