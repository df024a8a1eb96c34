#include "Server/PictureRoutes.h"

#include "Server/Community.h"
#include "Server/PictureArt.h"
#include "Server/PictureCaching.h"
#include "Server/PictureVariants.h"
#include "Server/RouteSupport.h"

#include <httplib.h>

namespace mirel::server {

void registerPictureRoutes(httplib::Server& http, Community& community)
{
    http.Get(pictureRoute("(.+)"), [&community](const httplib::Request& req, httplib::Response& res) {
        const std::string asked = req.matches[1];
        // A server started to answer every picture with one file does so for the small copies too.
        auto picture = community.everyPicture();
        // "<path>@<size suffix>": a small copy of the picture at <path>, for lists.
        const std::optional<std::string> variantOf = picture ? std::nullopt : PictureVariants::basePathOf(asked);
        const std::string path = variantOf.value_or(asked);
        if (!picture)
            picture = community.picture(path);
        // The seed data's pictures are drawn when asked for.
        bool busy = false;
        if (!picture) {
            if (auto art = PictureArt::cachedRender(path, &busy))
                picture = StoredPicture{std::move(art->bytes), std::move(art->contentType)};
        }
        if (busy) {
            res.status = 503;
            res.set_header("Retry-After", "1");
            res.set_content("busy drawing pictures", "text/plain");
            return;
        }
        if (!picture) {
            res.status = 404;
            res.set_header("Cache-Control", "no-store");
            res.set_content("图片不存在", "text/plain; charset=utf-8");
            return;
        }
        if (variantOf) {
            // An upload's copies are paid from its sender's share; others from the asker's.
            DecodeAllowance::Asker payer{picture->senderAddress, picture->sender};
            if (payer.address.empty())
                payer = {req.remote_addr, 0};
            auto square = PictureVariants::square(asked, picture->bytes, payer);
            if (square.outcome == PictureVariants::Outcome::Busy) {
                res.status = 503;
                res.set_header("Retry-After", "1");
                res.set_content("busy making pictures", "text/plain");
                return;
            }
            if (square.outcome != PictureVariants::Outcome::Made) {
                res.status = 404;
                res.set_header("Cache-Control", "no-store");
                res.set_content("图片不存在", "text/plain; charset=utf-8");
                return;
            }
            picture = StoredPicture {std::move(square.bytes), "image/jpeg"};
        }
        if (answerWithPictureCacheHeaders(req, res, picture->bytes))
            return;
        res.set_content(picture->bytes, picture->contentType);
    });
}

} // namespace mirel::server
