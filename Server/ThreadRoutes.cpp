/*
 * Binds the addresses of single threads, announcements and likes to ThreadService for signed-in
 * users. Several addresses lead to the same service method and differ in the arguments fixed here:
 * the order of the floors, the starting cursor, or whether a like is meant for a post or a
 * comment. Path ids that cannot be read are refused before the service is called.
 */
#include "Server/ThreadRoutes.h"

#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/RouteSupport.h"
#include "Server/ThreadService.h"

#include <httplib.h>

namespace mirel::server {

namespace {
// A flag as the app writes it: "1" or "0" (and "true"/"false" from other clients).
bool flagOf(const httplib::Request& req, const std::string& name)
{
    // A missing field counts as 0. The comparison is exact, so TRUE or yes also reads as false.
    auto value = formValue(req, name).value_or("0");
    return value == "1" || value == "true";
}

kit::Json noThreadPost()
{
    return refusal("帖子不存在或已被删除");
}
} // namespace

void registerThreadRoutes(httplib::Server& http, Community& community)
{
    CommunityData& data = community.board();
    http.Get(apiRoute(R"(theme/topic/(-?\d+)/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto topicId = pathId(req, 1);
        return topicId ? ThreadService::duelPage(data, user.id, *topicId, flagOf(req, "backward"), cursorOf(req)) : noThreadPost();
    }));
    http.Get(apiRoute(R"(theme/topic/(-?\d+)/new_type/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto topicId = pathId(req, 1);
        // The fixed 0 asks for posting order; an order_by in the request has no effect at this
        // address.
        return topicId ? ThreadService::discussionPage(data, user.id, *topicId, 0, cursorOf(req)) : noThreadPost();
    }));
    http.Get(apiRoute(R"(theme/topic/(-?\d+)/seek/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto topicId = pathId(req, 1);
        // Everything but 1 becomes 2, so order_by=7 or no value at all gives newest first, and
        // posting order cannot be asked for here.
        long order = formNumber(req, "order_by", 2) == 1 ? 1 : 2;
        return topicId ? ThreadService::discussionPage(data, user.id, *topicId, order, cursorOf(req)) : noThreadPost();
    }));
    http.Get(apiRoute(R"(bbs/jpost/(-?\d+)/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto topicId = pathId(req, 1);
        // The cursor is fixed at 0, so this address answers with the first page only; later pages
        // come from the comment address below. Without turn the newest replies come first, the
        // reverse of the duel page's default.
        return topicId ? ThreadService::jpostPage(data, user.id, *topicId, flagOf(req, "turn"), 0) : noThreadPost();
    }));
    http.Get(apiRoute(R"(bbs/jpost/(-?\d+)/comment/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto topicId = pathId(req, 1);
        return topicId ? ThreadService::jpostPage(data, user.id, *topicId, flagOf(req, "turn"), cursorOf(req)) : noThreadPost();
    }));
    http.Get(apiRoute("bbs/announce/?"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser&) {
        return ThreadService::announcement(data, formNumber(req, "aid"));
    }));
    http.Post(apiRoute(R"(theme/(-?\d+)/topic/(-?\d+)/(like|unlike))"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto themeId = pathId(req, 1), topicId = pathId(req, 2);
        if (!themeId || !topicId)
            return noThreadPost();
        // Comment id 0 with false aims the like at the post itself. The service also refuses a
        // post that belongs to another theme than the one in the path.
        return ThreadService::like(data, user.id, req.remote_addr, *themeId, *topicId, 0, false, req.matches[3] == "like");
    }));
    http.Post(apiRoute(R"(theme/(-?\d+)/topic/(-?\d+)/comment/(-?\d+)/(like|unlike))"),
        signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
            auto themeId = pathId(req, 1), topicId = pathId(req, 2), commentId = pathId(req, 3);
            if (!themeId || !topicId || !commentId)
                return noThreadPost();
            // The comment id takes group 3, which moves the verb to group 4. The service checks
            // that the comment belongs to this thread.
            return ThreadService::like(data, user.id, req.remote_addr, *themeId, *topicId, *commentId, true, req.matches[4] == "like");
        }));
}

} // namespace mirel::server
