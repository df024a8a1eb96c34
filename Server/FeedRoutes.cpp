/*
 * Binds the GET paths of the feeds to FeedService calls that build the whole reply. Each handler
 * gets its user from signedIn and passes that user's id on, so the service can filter by viewer;
 * paged feeds also take their position from cursorOf.
 */
#include "Server/FeedRoutes.h"

#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/FeedService.h"
#include "Server/RouteSupport.h"

#include <httplib.h>

namespace mirel::server {

void registerFeedRoutes(httplib::Server& http, Community& community)
{
    // The handlers keep this reference and run after the function has returned, so the board must
    // outlive their use by http.
    CommunityData& data = community.board();
    // "theme/plaza", "/theme/plaza" and "/theme/plaza/" are one feed; each reply carries what
    // any of the square's requests reads from it.
    http.Get(apiRoute("theme/plaza/?"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        return FeedService::plaza(data, user.id, cursorOf(req));
    }));
    http.Get(apiRoute("theme/plaza/essence/?"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        return FeedService::essence(data, user.id, cursorOf(req));
    }));
    // Both spellings give the same reply: the handler never looks at which one matched.
    http.Get(apiRoute("area/recommend/(cherrypick|index)/?"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        return FeedService::recommended(data, user.id, cursorOf(req));
    }));
    http.Get(apiRoute("user/message/news/?"), signedIn(community, [&data](const httplib::Request&, const CommunityUser& user) {
        return FeedService::messageMarkers(data, user.id);
    }));
    http.Get(apiRoute("news/?"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        return FeedService::newestPictures(data, user.id, cursorOf(req));
    }));
}

} // namespace mirel::server
