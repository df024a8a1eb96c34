#include "Server/PictureRoutes.h"

#include "Server/Community.h"
#include "Server/PictureArt.h"
#include "Server/PictureCaching.h"
#include "Server/RouteSupport.h"

#include <httplib.h>

namespace mirel::server {

void registerPictureRoutes(httplib::Server& http, Community& community)
{
    http.Get(pictureRoute("(.+)"), [&community](const httplib::Request& req, httplib::Response& res) {
        std::string path = req.matches[1];
        auto picture = community.picture(path);
        // The seed data's pictures are drawn when asked for.
        if (!picture) {
            if (auto art = PictureArt::cachedRender(path))
                picture = StoredPicture{art->bytes, art->contentType};
        }
        if (!picture) {
            res.status = 404;
            res.set_header("Cache-Control", "no-store");
            res.set_content("not found", "text/plain");
            return;
        }
        if (answerWithPictureCacheHeaders(req, res, picture->bytes))
            return;
        res.set_content(picture->bytes, picture->contentType);
    });
}

} // namespace mirel::server
