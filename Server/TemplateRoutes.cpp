/*
 * Binds the template paths of the API to the catalogue's queries. Each handler is wrapped in
 * signedIn(), takes its ids, page and other values from the request, and returns the JSON reply
 * the catalogue builds. The handlers ignore the user they are given, so replies do not depend on
 * who asks. The paths are regular expressions whose groups supply the ids, and a trailing slash is
 * optional.
 */
#include "Server/TemplateRoutes.h"

#include "Server/Community.h"
#include "Server/CommunityData.h"
#include "Server/RouteSupport.h"
#include "Server/TemplateCatalog.h"

#include <httplib.h>

#include <algorithm>
#include <limits>

namespace mirel::server {

namespace {
// The "page" a request asks for, from 0: a number too large for 64 bits is a page past the end
// (an empty page), never a page that wraps round; a page that is not a number is -1 (refused).
long pageNumber(const httplib::Request& req)
{
    std::string text = formValue(req, "page").value_or("");
    if (text.empty())
        return 0;
    if (auto page = formInt64(req, "page"))
        return static_cast<long>(*page);
    // Reached only when the text did not convert. "99999999999999999999" is all digits and becomes
    // the largest long, which pageOf() answers with an empty page; "abc" becomes -1, which the
    // catalogue refuses.
    bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? std::numeric_limits<long>::max() : -1;
}
} // namespace

void registerTemplateRoutes(httplib::Server& http, Community& community)
{
    // The handlers capture the catalogue by reference and run long after this function returns, so
    // the community that owns it must outlive the server's handlers.
    TemplateCatalog& catalog = community.catalog();
    http.Get(apiRoute("template/cls/?"), signedIn(community, [&catalog](const httplib::Request&, const CommunityUser&) {
        return catalog.categories();
    }));
    // The optional minus lets a negative id reach the handler and get the refusal for an unknown
    // label, instead of matching no route.
    http.Get(apiRoute(R"(template/label/(-?\d+)/home/?)"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        auto labelId = pathId(req, 1);
        return labelId ? catalog.labelHome(*labelId) : refusal("这个分类不存在");
    }));
    http.Get(apiRoute(R"(template/label/(-?\d+)/content/?)"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        auto labelId = pathId(req, 1);
        if (!labelId)
            return refusal("这个分类不存在");
        return catalog.labelContent(*labelId, std::nullopt, pageNumber(req), formNumber(req, "seq"));
    }));
    http.Get(apiRoute(R"(template/label/(-?\d+)/home/(-?\d+)/?)"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        auto labelId = pathId(req, 1), filterId = pathId(req, 2);
        // The filter id has to be checked too: passed on empty, it would mean "no filter" and list
        // the whole label.
        if (!labelId || !filterId)
            return refusal("这个分类不存在");
        return catalog.labelContent(*labelId, filterId, pageNumber(req), formNumber(req, "seq"));
    }));
    http.Get(apiRoute("template/hot/list/?"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        return catalog.hotList(formNumber(req, "cls"));
    }));
    http.Get(apiRoute("template/news/list/?"), signedIn(community, [&catalog](const httplib::Request&, const CommunityUser&) {
        return catalog.newsList();
    }));
    // The only POST here, as it is the only call that changes the catalogue.
    http.Post(apiRoute("template/click/?"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        return catalog.click(formNumber(req, "template_id"));
    }));
    http.Get(apiRoute("template/animation/(popular|latest)/?"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        // The pattern admits just these two words, so anything but "popular" is "latest".
        return catalog.animation(req.matches[1] == "popular", cursorOf(req));
    }));
    http.Get(apiRoute("template/recommend/list/?"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        return catalog.recommend(pageNumber(req));
    }));
    http.Get(apiRoute("template/tag/?"), signedIn(community, [&catalog](const httplib::Request&, const CommunityUser&) {
        return catalog.hotWords();
    }));
    // A missing "content" is passed on as empty text, which search() refuses.
    http.Get(apiRoute("template/search/list/?"), signedIn(community, [&catalog](const httplib::Request& req, const CommunityUser&) {
        return catalog.search(formValue(req, "content").value_or(""));
    }));
}

} // namespace mirel::server
