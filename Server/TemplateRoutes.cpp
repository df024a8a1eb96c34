#include "Server/TemplateRoutes.h"

#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/RouteSupport.h"
#include "Server/TemplateCatalog.h"

#include <httplib.h>

namespace mirel::server {

void registerTemplateRoutes(httplib::Server& http, Community& community)
{
    TemplateCatalog& catalog = community.catalog();
    http.Get(apiRoute("template/cls/?"), signedIn(community, [&catalog](const httplib::Request&, const CommunityUser&) {
        return catalog.categories();
    }));
    http.Get(apiRoute(R"(template/label/(-?\d+)/home/?)"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        auto labelId = pathId(req, 1);
        return labelId ? catalog.labelHome(*labelId) : refusal("这个分类不存在");
    }));
    http.Get(apiRoute(R"(template/label/(-?\d+)/content/?)"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        auto labelId = pathId(req, 1);
        if (!labelId)
            return refusal("这个分类不存在");
        return catalog.labelContent(*labelId, std::nullopt, formNumber(req, "page"), formNumber(req, "seq"));
    }));
    http.Get(apiRoute(R"(template/label/(-?\d+)/home/(-?\d+)/?)"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        auto labelId = pathId(req, 1), filterId = pathId(req, 2);
        if (!labelId || !filterId)
            return refusal("这个分类不存在");
        return catalog.labelContent(*labelId, filterId, formNumber(req, "page"), formNumber(req, "seq"));
    }));
    http.Get(apiRoute("template/hot/list/?"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        return catalog.hotList(formNumber(req, "cls"));
    }));
    http.Get(apiRoute("template/news/list/?"), signedIn(community, [&catalog](const httplib::Request&, const CommunityUser&) {
        return catalog.newsList();
    }));
    http.Post(apiRoute("template/click/?"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        return catalog.click(formNumber(req, "template_id"));
    }));
    http.Get(apiRoute("template/animation/(popular|latest)/?"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        return catalog.animation(req.matches[1] == "popular", cursorOf(req));
    }));
    http.Get(apiRoute("template/recommend/list/?"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        return catalog.recommend(formNumber(req, "page"));
    }));
    http.Get(apiRoute("template/tag/?"), signedIn(community, [&catalog](const httplib::Request&, const CommunityUser&) {
        return catalog.hotWords();
    }));
    http.Get(apiRoute("template/search/list/?"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        return catalog.search(formValue(req, "content").value_or(""));
    }));
}

} // namespace mirel::server
