/*
 * Binds the theme addresses of the HTTP server to ThemeService. Handlers are wrapped in signedIn,
 * which passes them the user; they take ids, cursor and form fields out of the request and return
 * the service's JSON as it is. A theme id that cannot be read from the path is answered here, with
 * the same refusal the service gives for an unknown theme. The only thing shared between handlers
 * is a reference to the community's board.
 */
#include "Server/ThemeRoutes.h"

#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/RouteSupport.h"
#include "Server/ThemeService.h"

#include <httplib.h>

namespace mirel::server {

namespace {
kit::Json noTheme()
{
    return refusal("主题不存在");
}
} // namespace

void registerThemeRoutes(httplib::Server& http, Community& community)
{
    // The handlers keep this reference after the function has returned, so the board must outlive
    // the last request served.
    CommunityData& data = community.board();
    http.Get(apiRoute("area/theme/index/?"), signedIn(community, [&data](const httplib::Request&, const CommunityUser& user) {
        return ThemeService::index(data, user.id);
    }));
    http.Get(apiRoute("theme/follow/list/un/?"), signedIn(community, [&data](const httplib::Request&, const CommunityUser& user) {
        return ThemeService::unfollowed(data, user.id);
    }));
    http.Post(apiRoute(R"(theme/follow/(-?\d+)/(add|del))"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto themeId = pathId(req, 1);
        if (!themeId)
            return noTheme();
        // The pattern admits only add or del, so whatever is not add is an unfollow; a third verb
        // in the pattern would need its own branch here.
        return req.matches[2] == "add" ? ThemeService::follow(data, user.id, req.remote_addr, *themeId) : ThemeService::unfollow(data, user.id, *themeId);
    }));
    http.Post(apiRoute("activity/assist_admin/information/?"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        ThemeService::Application application;
        // A missing field becomes an empty string. ThemeService::apply refuses an empty name,
        // subject or reason, while qq and introduction may stay empty.
        application.name = formValue(req, "name").value_or("");
        application.qq = formValue(req, "qq").value_or("");
        application.introduction = formValue(req, "introduction").value_or("");
        application.subject = formValue(req, "subject").value_or("");
        application.reason = formValue(req, "reason").value_or("");
        return ThemeService::apply(data, user.id, req.remote_addr, application);
    }));
    http.Get(apiRoute("activity/assist_admin/checkin_status/?"), signedIn(community, [&data](const httplib::Request&, const CommunityUser& user) {
        return ThemeService::applicationStatus(data, user.id);
    }));
    http.Get(apiRoute(R"(theme/(-?\d+)/topic/(home|essence)/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto themeId = pathId(req, 1);
        if (!themeId)
            return noTheme();
        // home and essence share one service method; the second group only decides whether posts
        // not marked fine are left out.
        return ThemeService::page(data, user.id, *themeId, cursorOf(req), req.matches[2] == "essence");
    }));
    http.Get(apiRoute(R"(theme/(-?\d+)/emotion/wall/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser& user) {
        auto themeId = pathId(req, 1);
        return themeId ? ThemeService::wall(data, user.id, *themeId, cursorOf(req)) : noTheme();
    }));
    http.Get(apiRoute(R"(theme/(-?\d+)/member/summary/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser&) {
        auto themeId = pathId(req, 1);
        return themeId ? ThemeService::memberSummary(data, *themeId) : noTheme();
    }));
    http.Get(apiRoute(R"(theme/(-?\d+)/member/list/?)"), signedIn(community, [&data](const httplib::Request& req, const CommunityUser&) {
        auto themeId = pathId(req, 1);
        return themeId ? ThemeService::memberList(data, *themeId, cursorOf(req)) : noTheme();
    }));
}

} // namespace mirel::server
