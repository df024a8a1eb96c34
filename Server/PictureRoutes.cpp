#include "Server/PictureRoutes.h"

#include "Server/Community.h"
#include "Server/RouteSupport.h"

#include <httplib.h>

namespace mirel::server {

void registerPictureRoutes(httplib::Server& http, Community& community)
{
    http.Get(pictureRoute("(.+)"), [&community](const httplib::Request& req, httplib::Response& res) {
        auto picture = community.picture(req.matches[1]);
        if (!picture) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.set_content(picture->bytes, picture->contentType);
    });
}

} // namespace mirel::server
